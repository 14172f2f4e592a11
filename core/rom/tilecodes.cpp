#include "tilecodes.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace skyreef {

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEF";
constexpr int kTileCycleLength = 23; // "00" .. "16"

bool IsHexChar(char c) {
    return kDigits.find(c) != std::string_view::npos;
}

bool Contains(std::initializer_list<std::string_view> list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

} // namespace

std::string ByteToHexText(std::uint8_t value) {
    if (value < 16) {
        return std::string(1, kDigits[value]);
    }
    return {kDigits[value >> 4], kDigits[value & 0xF]};
}

int HexDigitValue(char c) {
    auto pos = kDigits.find(c);
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos);
}

std::int32_t HexTextToInt(const std::string& text) {
    std::uint32_t sum = 0;
    for (char ch : text) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (!IsHexChar(c)) {
            return 0;
        }
        sum = (sum << 4) | static_cast<std::uint32_t>(HexDigitValue(c));
    }
    return static_cast<std::int32_t>(sum);
}

std::string TileCodeFromByte(std::uint8_t value) {
    std::string text = ByteToHexText(value);
    return text.size() == 1 ? "0" + text : text;
}

std::uint8_t TileCodeToByte(const std::string& code) {
    return static_cast<std::uint8_t>(HexTextToInt(code) & 0xFF);
}

std::string NextTileCode(const std::string& code) {
    // Only the exact two-digit texts of the ring step; anything else stays.
    if (code.size() != 2 || !IsHexChar(code[0]) || !IsHexChar(code[1])) {
        return code;
    }
    int value = HexTextToInt(code);
    if (value >= kTileCycleLength) {
        return code;
    }
    return TileCodeFromByte(static_cast<std::uint8_t>((value + 1) % kTileCycleLength));
}

std::string TileWarning(int level, const std::string& code) {
    bool warn = (level >= 29 && level <= 31)
                    ? Contains({"05", "09", "10", "11", "14", "15", "16"}, code)
                    : Contains({"0D", "0E", "0F", "08"}, code);
    if (!warn) {
        return {};
    }
    return " This tile would not work correctly in level " + std::to_string(level) + "!";
}

} // namespace skyreef
