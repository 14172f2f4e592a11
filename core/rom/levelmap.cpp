/*
 * Compares the edited tile codes with a clean original's bytes to mark the map slots that changed,
 * and names the thumbnail folder from a thumbnail's picture path.
 */
#include "levelmap.h"

#include "picturenames.h"

namespace skyreef {

MapMarks ChangedFromOriginal(const RomValues& values, const std::vector<std::uint8_t>& original) {
    MapMarks marks{};
    for (int level = 1; level <= LevelCount; ++level) {
        for (int slot = 1; slot <= StripLength; ++slot) {
            const ValueId id = ValueId::Tile(level, slot);
            const Value kept = ValueInBytes(original, id);
            // kept is none for a tile past the original's end, which leaves that tile unmarked.
            marks[level - 1][slot - 1] = kept && Get(values, id) != kept;
        }
    }
    return marks;
}

std::string ThumbnailFolder() {
    const std::string any = ThumbnailPicture(0x00);
    return any.substr(0, any.find_last_of('/'));
}

} // namespace skyreef
