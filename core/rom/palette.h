#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace skyreef {

/// A colour in the 0x00BBGGRR layout (red in the low byte).
using ColorRef = std::uint32_t;

constexpr ColorRef Rgb(int r, int g, int b) {
    return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) |
           (static_cast<ColorRef>(b) << 16);
}
constexpr int RedOf(ColorRef c) {
    return c & 0xFF;
}
constexpr int GreenOf(ColorRef c) {
    return (c >> 8) & 0xFF;
}
constexpr int BlueOf(ColorRef c) {
    return (c >> 16) & 0xFF;
}

/// One row of the master colour table: what a swatch shows for a code.
struct ColourRow {
    ColorRef display;
    ColorRef text;
    int code;
};

inline constexpr int ColourRowCount = 64;

/// Row n (1..64) of the master colour table, for colour code n - 1.
/// Returns nullptr for a counter outside 1..64 (no code, or a stored byte
/// above 0x3F), so no lookup ever reads outside the table.
const ColourRow* ColourRowFor(int counter);

/// The 64 swatch counters: 0 is "no code yet", n in 1..64 is code n - 1, and
/// 65..256 come from stored bytes 0x40..0xFF.
using SwatchCounters = std::array<std::int32_t, 64>;

/// Called after each entry is read, with the swatch number (1..64) and its
/// new counter, before the next byte is read.
using SwatchSink = std::function<void(int swatch, std::int32_t counter)>;

/// File offset of a swatch's entry (swatch 1..64).
std::int64_t PaletteEntryOffset(int swatch);

/// A click: 64 (and anything outside 1..63) goes to 1, n to n + 1.
std::int32_t StepCounter(std::int32_t counter);

/// The byte a counter is saved as: the low 8 bits of counter - 1.
std::uint8_t CounterToByte(std::int32_t counter);

} // namespace skyreef
