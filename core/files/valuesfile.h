#pragma once

#include "levelstrip.h"
#include "palette.h"
#include "romvalues.h"

#include <cstdint>
#include <functional>
#include <vector>

// The document's values read from and written to an open image, byte by
// byte through its handle, as the window's commands do.
namespace skyreef {

class ByteFile;

/// Reads the eight bytes of the strip at offset, one seek and one read each.
void ReadLevelStrip(ByteFile& file, std::int64_t offset, const StripSlotSink& sink);

/// Reads the lives byte, hands it over, then the rolls byte; a failed rolls
/// read leaves the lives already handed over.
void ReadLivesAndRolls(ByteFile& file, const std::function<void(std::uint8_t lives)>& onLives,
                       const std::function<void(std::uint8_t rolls)>& onRolls);

/// Reads the 64 entries through an open file, handing each byte over
/// before the next is read.
void LoadPaletteBlock(ByteFile& file, const SwatchSink& sink);

/// Reads every value through an open handle with the window's own readers,
/// one seek and one byte at a time. Raises IoError.
RomValues ReadRomValues(ByteFile& file);

/// The bytes the runs would overwrite, read through the handle, one run
/// each; a file too short for any run is refused first ("Write beyond end
/// of file"). Empty when no run has a byte. Raises IoError.
std::vector<ByteRun> ReadOldBytes(ByteFile& file, const std::vector<ByteRun>& runs);

/// Writes the runs; when a write fails, puts back what before held where
/// bytes were written, sets *putBack to whether that put-back succeeded
/// (when putBack is given) and raises the first failure again.
void WriteRunsPuttingBack(ByteFile& file, const std::vector<ByteRun>& runs,
                          const std::vector<ByteRun>& before, bool* putBack);

} // namespace skyreef
