#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyreef {

/// A rectangle of the level map's codes, as copied and pasted: columns are
/// levels from the left, rows are slots from the lowest up.
struct MapBlock {
    int columns = 0; // levels
    int rows = 0;    // slots
    std::vector<std::uint8_t> codes; // column by column, each from its lowest slot

    MapBlock() = default;
    MapBlock(int levelCount, int slotCount)
        : columns(levelCount), rows(slotCount),
          codes(static_cast<std::size_t>(levelCount) * static_cast<std::size_t>(slotCount)) {}

    std::uint8_t& At(int column, int row) {
        return codes[static_cast<std::size_t>(column * rows + row)];
    }
    std::uint8_t At(int column, int row) const {
        return codes[static_cast<std::size_t>(column * rows + row)];
    }
    bool operator==(const MapBlock&) const = default;
};

/// The block as text laid out as the map is: one line per slot row, the top
/// one first, the levels of a row separated by tabs, each code two hex
/// digits, each line ended by "\n".
std::string MapBlockText(const MapBlock& block);

/// A block read from text in that layout, from this editor or typed
/// elsewhere: codes of one or two hex digits (either case, spaces around
/// them ignored), lines ended by "\n" or "\r\n", a final line end or none.
/// Refused, with the reason to show, when the text is empty, its rows are
/// of different lengths, it has more rows or columns than the map, or a
/// cell is no code.
struct MapBlockRead {
    std::optional<MapBlock> block;
    std::string refusal;
};
MapBlockRead ReadMapBlockText(std::string_view text);

} // namespace skyreef
