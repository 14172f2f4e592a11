/*
 * Collects sections, each a heading with column names and rows of text, and renders them as plain
 * text with aligned columns. Section starts a new block and Row appends to the latest block, so
 * rows land under the most recent Section. Render works out the column widths over every block
 * before it writes any line. Format builds the cell strings with printf-style formatting.
 */
#include "table.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace skyreef::bench {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The list is used up by each vsnprintf, so a copy measures the length first. The second call
    // then writes into a string of exactly that length. A format error gives an empty string.
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

void Table::Section(const std::string& heading, std::vector<std::string> columns) {
    blocks_.push_back({heading, std::move(columns), {}});
}

void Table::Row(std::vector<std::string> cells) {
    if (blocks_.empty()) {
        // A Row before any Section makes a block with no heading or columns, which renders as bare
        // rows.
        blocks_.push_back({});
    }
    blocks_.back().rows.push_back(std::move(cells));
}

std::string Table::Render() const {
    // One set of widths for the whole table keeps the sections in line.
    std::vector<std::size_t> widths;
    auto widen = [&widths](const std::vector<std::string>& cells) {
        if (widths.size() < cells.size()) {
            widths.resize(cells.size(), 0);
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            widths[i] = std::max(widths[i], cells[i].size());
        }
    };
    for (const auto& block : blocks_) {
        widen(block.columns);
        for (const auto& row : block.rows) {
            widen(row);
        }
    }
    auto line = [&widths](const std::vector<std::string>& cells) {
        std::string text = "  ";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The first column is left-aligned and the others are right-aligned after a two-space
            // gap. For example, width 6 and "1.0" give "     1.0", two spaces of gap plus three of
            // padding.
            const std::string pad(widths[i] - cells[i].size(), ' ');
            text += i == 0 ? cells[i] + pad : "  " + pad + cells[i];
        }
        // This trims the padding that an empty last cell would leave at the end of the line.
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text + "\n";
    };
    std::string out;
    for (const auto& block : blocks_) {
        if (!block.heading.empty()) {
            out += "\n" + block.heading + "\n";
        }
        if (!block.columns.empty()) {
            out += line(block.columns);
        }
        for (const auto& row : block.rows) {
            out += line(row);
        }
    }
    return out;
}

} // namespace skyreef::bench
