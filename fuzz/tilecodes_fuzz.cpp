// Tile-code text: any input must be read without a crash, every byte must
// come back from its code, and a double-click step must stay in the ring or
// leave the code alone.

#include "tilecodes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace skyreef;

namespace {

void Require(bool ok, const char* what, const std::string& input) {
    if (!ok) {
        std::fprintf(stderr, "%s (input \"%s\")\n", what, input.c_str());
        std::abort();
    }
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool IsHex(char c) {
    return IsUpperHex(c) || (c >= 'a' && c <= 'f');
}

/// "00" .. "16": the codes a double-click steps through.
bool InRing(const std::string& code) {
    return code.size() == 2 && IsUpperHex(code[0]) && IsUpperHex(code[1]) &&
           std::strtoul(code.c_str(), nullptr, 16) <= 0x16;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Reading any text as hex.
    const std::int32_t value = HexTextToInt(text);
    bool allHex = true;
    for (char c : text) {
        allHex = allHex && IsHex(c);
        const int digit = HexDigitValue(c);
        Require(digit >= 0 && digit < 16, "digit value out of range", text);
    }
    if (!allHex) {
        Require(value == 0, "non-hex text read as a number", text);
    } else if (size >= 1 && size <= 8) {
        const auto expected = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
        Require(static_cast<std::uint32_t>(value) == expected, "hex text misread", text);
    }

    // Every byte of the input as a tile code and back.
    for (std::size_t k = 0; k < size; ++k) {
        const std::string code = TileCodeFromByte(data[k]);
        Require(code.size() == 2 && IsUpperHex(code[0]) && IsUpperHex(code[1]),
                "code is not two upper-case hex digits", code);
        Require(TileCodeToByte(code) == data[k], "code does not give its byte back", code);
        const std::string shortText = ByteToHexText(data[k]);
        Require(shortText == (code[0] == '0' ? code.substr(1) : code), "short text differs", code);
        Require(HexTextToInt(shortText) == data[k], "short text does not give its byte back", code);
    }

    // The double-click step.
    const std::string next = NextTileCode(text);
    if (InRing(text)) {
        Require(InRing(next) && next != text, "a ring code left the ring", text);
        std::string walk = text;
        for (int k = 0; k < 23; ++k) {
            walk = NextTileCode(walk);
            Require(k == 22 || walk != text, "the ring is shorter than 23 codes", text);
        }
        Require(walk == text, "23 steps do not come back", text);
    } else {
        Require(next == text, "a code outside the ring changed", text);
    }

    // Warnings name their level or say nothing.
    const int level = size > 0 ? data[0] % 40 - 4 : 1;
    const std::string warning = TileWarning(level, text);
    Require(warning.empty() || warning == " This tile would not work correctly in level " +
                                              std::to_string(level) + "!",
            "unexpected warning text", text);
    Require(warning.empty() || text.size() == 2, "a warning for a text that is no code", text);
    return 0;
}
