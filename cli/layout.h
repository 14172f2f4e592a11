#pragma once

#include "romlayout.h"

#include <array>
#include <cstdint>
#include <vector>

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

/// The same layout taken from a file's whole content, for commands that
/// only look and so must work on a read-only file too. Raises IoError
/// "Read beyond end of file" where the content ends before a layout byte.
RomLayout LayoutFromBytes(const std::vector<std::uint8_t>& bytes);

/// True for the file offsets the layout occupies.
bool InLayout(std::int64_t offset);

} // namespace skyreef::cli
