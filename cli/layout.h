#pragma once

#include "romlayout.h"

#include <array>
#include <cstdint>

namespace skyreef {
class ByteFile;
}

namespace skyreef::cli {

/// Everything the editor can change in a ROM image, as stored bytes.
struct RomLayout {
    int lives = 0;
    int rolls = 0;
    /// strips[L - 1][K - 1]: level L, slot K (slot 1 is the bottom tile).
    std::array<std::array<std::uint8_t, StripLength>, LevelCount> strips{};
    /// palette[I - 1]: entry I.
    std::array<std::uint8_t, PaletteLength> palette{};
};

/// Reads the whole layout through an open handle with the window's own
/// readers, one seek and one byte at a time. Raises IoError.
RomLayout ReadLayout(ByteFile& file);

/// True for the file offsets the layout occupies.
bool InLayout(std::int64_t offset);

} // namespace skyreef::cli
