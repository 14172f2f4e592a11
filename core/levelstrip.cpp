/*
 * Reads and writes one level's strip of eight tile codes held as text, converting each byte with
 * the tile-code functions and seeking before every single-byte access; StripOffset gives where a
 * strip starts.
 */
#include "levelstrip.h"

#include "bytefile.h"
#include "romlayout.h"
#include "tilecodes.h"

namespace skyreef {

std::int64_t StripOffset(int level) {
    return static_cast<std::int64_t>(level) * 8 + StripBase;
}

void ReadLevelStrip(ByteFile& file, std::int64_t offset, const StripSlotSink& sink) {
    for (int k = 0; k < StripLength; ++k) {
        file.Seek(offset + k);
        sink(k + 1, TileCodeFromByte(file.ReadByte()));
    }
}

void WriteLevelStrip(ByteFile& file, std::int64_t offset, const StripCodes& codes) {
    for (int k = 0; k < StripLength; ++k) {
        file.Seek(offset + k);
        file.WriteByte(TileCodeToByte(codes[k]));
    }
}

} // namespace skyreef
