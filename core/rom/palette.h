#pragma once

#include "romlayout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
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

/// A palette square: the byte the image stores, or none where the square
/// has not been given a colour yet (shown blank, never written).
using PaletteSquare = std::optional<std::uint8_t>;

/// The 64 squares, index 0 for entry 1.
using PaletteSquares = std::array<PaletteSquare, PaletteLength>;

/// The master colour table's row for a square: nullptr for a square with no
/// colour and for a stored byte above 0x3F, so no lookup ever reads outside
/// the table.
const ColourRow* ColourRowFor(PaletteSquare square);
inline const ColourRow* ColourRowFor(std::uint8_t code) {
    return ColourRowFor(PaletteSquare{code});
}
/// Only a byte or a square: a wider number (a row, a code + 1) must not
/// pass for one unnoticed.
template <typename T> const ColourRow* ColourRowFor(T) = delete;

/// Called after each entry is read, with the swatch number (1..64) and its
/// byte, before the next byte is read.
using SwatchSink = std::function<void(int swatch, std::uint8_t byte)>;

/// File offset of a swatch's entry (swatch 1..64).
std::int64_t PaletteEntryOffset(int swatch);

/// A click: the next colour code, 3F and anything without a colour code (no
/// colour, a byte above 3F) going to 00.
std::uint8_t NextColour(PaletteSquare square);

} // namespace skyreef
