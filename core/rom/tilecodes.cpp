/*
 * Turns a byte into hex text, tells the game's own tile codes from others, steps a code round the
 * ring a double-click walks, and words the warning for a tile that misbehaves in a given level.
 */
#include "tilecodes.h"

#include <algorithm>
#include <initializer_list>

namespace skyreef {

namespace {

constexpr int kTileRingLength = 23; // 00 .. 16

bool Contains(std::initializer_list<std::uint8_t> list, std::uint8_t code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

} // namespace

std::string ByteToHexText(std::uint8_t value) {
    // The two-digit text without its leading zero.
    const std::string text = TileCodeText(value);
    // For 0x0A the two-digit text is "0A" and the result "A"; from 16 up both digits stay.
    return value < 16 ? text.substr(1) : text;
}

bool IsGameTileCode(std::uint8_t code) {
    return code < kTileRingLength;
}

std::uint8_t NextTileCode(std::uint8_t code) {
    if (code >= kTileRingLength) {
        return code;
    }
    // The ring wraps: 0x16 gives (22 + 1) % 23, which is 0x00.
    return static_cast<std::uint8_t>((code + 1) % kTileRingLength);
}

std::string TileWarning(int level, std::uint8_t code) {
    // Levels 29 to 31 are checked against one list of codes, every other level against the second.
    bool warn = (level >= 29 && level <= 31)
                    ? Contains({0x05, 0x09, 0x10, 0x11, 0x14, 0x15, 0x16}, code)
                    : Contains({0x0D, 0x0E, 0x0F, 0x08}, code);
    if (!warn) {
        return {};
    }
    return " This tile would not work correctly in level " + std::to_string(level) + "!";
}

} // namespace skyreef
