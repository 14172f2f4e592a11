/*
 * Turns a rectangle of map codes into tab-separated text and reads such text back, for copy and
 * paste. MapBlockText writes the rows from the top slot down. ReadMapBlockText drops one final
 * line end, splits lines on newlines and cells on tabs, parses each cell with CodeOf, and stores
 * the first line as the block's top row. Every rejection goes through Refused, so a failed read
 * returns no block and a message that begins "Nothing pasted: ".
 */
#include "mapblock.h"

#include "romlayout.h"
#include "tilecodes.h"

namespace skyreef {

namespace {

/// Far more than the map's text (32 x 8 cells of a few bytes each): what
/// another program left on the clipboard is not read at any length.
constexpr std::size_t MaxBlockText = 64 * 1024;

// Every separator yields a part, so "a\tb\t" gives three parts with the last one empty, and text
// with no separator gives one part, the text itself.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Only spaces are trimmed, and what is left must be one or two hex digits: "0f" gives 15, while
// "100" and "" give none.
std::optional<std::uint8_t> CodeOf(std::string_view cell) {
    while (!cell.empty() && cell.front() == ' ') {
        cell.remove_prefix(1);
    }
    while (!cell.empty() && cell.back() == ' ') {
        cell.remove_suffix(1);
    }
    if (cell.empty() || cell.size() > 2) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : cell) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

MapBlockRead Refused(std::string why) {
    return {std::nullopt, "Nothing pasted: " + std::move(why)};
}

} // namespace

std::string MapBlockText(const MapBlock& block) {
    std::string text;
    // Rows go from the highest down, so the top slot is the first line, which is the order
    // ReadMapBlockText expects.
    for (int row = block.rows - 1; row >= 0; --row) {
        for (int column = 0; column < block.columns; ++column) {
            text += (column > 0 ? "\t" : "") + TileCodeText(block.At(column, row));
        }
        text += '\n';
    }
    return text;
}

MapBlockRead ReadMapBlockText(std::string_view text) {
    // This is checked before any splitting, so an oversized clipboard is never split at all.
    if (text.size() > MaxBlockText) {
        return Refused("the clipboard holds far more than the map.");
    }
    // Only one final line end is dropped, so "01\n\n" keeps an empty second row and is refused as
    // a cell with no code.
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
    }
    if (text.empty()) {
        return Refused("the clipboard holds no tile codes.");
    }
    std::vector<std::string_view> lines = Split(text, '\n');
    if (lines.size() > static_cast<std::size_t>(StripLength)) {
        return Refused("more than " + std::to_string(StripLength) + " rows of tile codes.");
    }
    std::vector<std::vector<std::string_view>> rows;
    for (std::string_view line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        rows.push_back(Split(line, '\t'));
    }
    // The first row sets the width that every other row is held to.
    const std::size_t columns = rows.front().size();
    if (columns > static_cast<std::size_t>(LevelCount)) {
        return Refused("more than " + std::to_string(LevelCount) + " levels in a row.");
    }
    MapBlock block(static_cast<int>(columns), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() != columns) {
            return Refused("the rows do not all have " + std::to_string(columns) +
                           (columns == 1 ? " code." : " codes."));
        }
        for (std::size_t c = 0; c < columns; ++c) {
            const auto code = CodeOf(rows[r][c]);
            if (!code) {
                std::string cell(rows[r][c]);
                // The cut walks back over UTF-8 continuation bytes (10xxxxxx), so a multi-byte
                // character is never split before the ellipsis.
                if (cell.size() > 8) { // shown whole characters only
                    std::size_t cut = 8;
                    while (cut > 0 && (static_cast<unsigned char>(cell[cut]) & 0xC0) == 0x80) {
                        --cut;
                    }
                    cell = cell.substr(0, cut) + "\u2026";
                }
                // Control bytes, such as a stray carriage return, become spaces so that the shown
                // cell cannot break up the message.
                for (char& ch : cell) {
                    ch = static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
                }
                return Refused("\"" + cell + "\" in row " + std::to_string(r + 1) +
                               " is not a tile code.");
            }
            // The first line is the top row.
            block.At(static_cast<int>(c), static_cast<int>(rows.size() - 1 - r)) = *code;
        }
    }
    return {block, {}};
}

} // namespace skyreef
