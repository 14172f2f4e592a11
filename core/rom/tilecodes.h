#pragma once

#include <cstdint>
#include <string>

namespace skyreef {

// A tile code is one byte of a level strip. Where it is shown or names a
// picture file it is written as two uppercase hex digits ("0A").

/// Uppercase hex digits without leading zeros ("0" for 0), as a palette
/// square shows its code.
std::string ByteToHexText(std::uint8_t value);

/// The code as the window shows it and as its pictures are named: two
/// uppercase hex digits ("00" .. "FF"). Inline: the picture generator
/// names its files with it and links none of the core.
inline std::string TileCodeText(std::uint8_t code) {
    constexpr char digits[] = "0123456789ABCDEF";
    return {digits[code >> 4], digits[code & 0xF]};
}

/// True for the game's own tile codes, 00 .. 16: the ones it has pictures
/// and behaviour for.
bool IsGameTileCode(std::uint8_t code);

/// The code a double-click puts in place: the next of the ring 00 .. 16;
/// codes outside the ring come back unchanged.
std::uint8_t NextTileCode(std::uint8_t code);

/// The warning for a tile that does not work in a level, or "".
std::string TileWarning(int level, std::uint8_t code);

} // namespace skyreef
