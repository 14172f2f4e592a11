#pragma once

#include <cstdint>
#include <string>

namespace skyreef {

// A tile code is one byte of a level strip, carried as two uppercase hex
// digits ("00" .. "FF"); the text is also the stem of its picture files.

/// Uppercase hex digits without leading zeros ("0" for 0).
std::string ByteToHexText(std::uint8_t value);
/// Position of c in "0123456789ABCDEF" (case-sensitive), 0 if absent.
int HexDigitValue(char c);
/// The text read as hex, any case; 0 when a character is not a hex digit.
std::int32_t HexTextToInt(const std::string& text);

std::string TileCodeFromByte(std::uint8_t value);
std::uint8_t TileCodeToByte(const std::string& code);

/// The code a double-click puts in place: the next of the ring "00" .. "16";
/// codes outside the ring come back unchanged.
std::string NextTileCode(const std::string& code);

/// The warning for a tile that does not work in a level, or "".
std::string TileWarning(int level, const std::string& code);

} // namespace skyreef
