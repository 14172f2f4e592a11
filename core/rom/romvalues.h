#pragma once

#include "levelstrip.h"
#include "palette.h"
#include "romlayout.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skyreef {

/// A value the editor holds: a stored byte, or none where a palette square
/// has not been given a colour yet.
using Value = PaletteSquare;

/// The document: everything the editor can change in a ROM image, as the
/// bytes the image stores. Text exists only where a value is shown or
/// printed.
struct RomValues {
    std::uint8_t lives = 0;
    std::uint8_t rolls = 0;
    /// strips[L - 1][K - 1]: level L, slot K (slot 1 is the bottom tile).
    std::array<Strip, LevelCount> strips{};
    /// palette[I - 1]: entry I. Values read from a file have every entry.
    PaletteSquares palette{};
    bool operator==(const RomValues&) const = default;
};

/// Names one value of the document.
struct ValueId {
    enum class Kind : std::uint8_t { Tile, Colour, Lives, Rolls };
    Kind kind = Kind::Lives;
    int level = 0; // 1..32 for a tile, else 0
    int index = 0; // slot 1..8 of a tile, entry 1..64 of a colour, else 0
    bool operator==(const ValueId&) const = default;

    static ValueId Tile(int level, int slot) { return {Kind::Tile, level, slot}; }
    static ValueId Colour(int entry) { return {Kind::Colour, 0, entry}; }
    static ValueId Lives() { return {Kind::Lives, 0, 0}; }
    static ValueId Rolls() { return {Kind::Rolls, 0, 0}; }
};

Value Get(const RomValues& values, ValueId id);
void Set(RomValues& values, ValueId id, Value value);
/// Where the value's byte is in the image.
std::int64_t OffsetOf(ValueId id);
/// Calls f with every value of the document: the strips level by level, the
/// palette, lives, rolls.
template <typename F> void ForEachValue(F&& f) {
    for (int level = 1; level <= LevelCount; ++level) {
        for (int slot = 1; slot <= StripLength; ++slot) {
            f(ValueId::Tile(level, slot));
        }
    }
    for (int entry = 1; entry <= PaletteLength; ++entry) {
        f(ValueId::Colour(entry));
    }
    f(ValueId::Lives());
    f(ValueId::Rolls());
}

/// One run of bytes the editor may change.
struct RomRegion {
    std::string name; // "level 1" .. "level 32", "palette", "lives", "rolls"
    std::int64_t offset;
    int length;
};

inline constexpr int RomRegionCount = LevelCount + 3;

/// The regions in file order within each kind: the 32 strips, the palette
/// block, lives, rolls. They never overlap.
const std::array<RomRegion, RomRegionCount>& RomRegions();

/// The region that holds a value's byte: its level's strip, the palette,
/// lives or rolls. Its name is how every message names the value's part.
const RomRegion& RegionOf(ValueId id);

/// True for the file offsets inside one of RomRegions().
bool InLayout(std::int64_t offset);

/// The same values taken from a file's whole content, for commands that
/// only look and so must work on a read-only file too. Raises IoError
/// "Read beyond end of file" where the content ends before a value's byte.
RomValues RomValuesFromBytes(const std::vector<std::uint8_t>& bytes);

/// The value's byte in a file's content; none past its end.
Value ValueInBytes(const std::vector<std::uint8_t>& bytes, ValueId id);

/// Bytes to put into an image at one offset.
struct ByteRun {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

} // namespace skyreef
