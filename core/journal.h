#pragma once

#include "ioerror.h"
#include "romvalues.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

class ByteFile;

/// The roll-back journal of an image: its path with "_journal" appended.
/// It exists only while a write through WriteRunsThroughJournal is under
/// way, or after one was killed.
std::string JournalPath(const std::string& romPath);

/// A journaled write that failed and whose old bytes could not all be put
/// back: the journal stays, and the next command that locks the image puts
/// them back. what() is the first failure's message.
class RollBackPending : public IoError {
public:
    explicit RollBackPending(const IoError& cause) : IoError(cause) {}
};

/// Writes the runs in place through an open handle, all or nothing, even
/// across a kill: the bytes about to be overwritten go first into the
/// journal beside the image, with a checksum, and are synced before the
/// first byte of the image changes; the journal goes once the new bytes are
/// synced. A failure puts the old bytes back and removes the journal, or
/// raises RollBackPending when that put-back fails too. A file too short
/// for any run is refused before anything is written. Raises IoError.
void WriteRunsThroughJournal(ByteFile& file, const std::vector<ByteRun>& runs);
/// The same, and the file's size becomes newSize.
void WriteRunsThroughJournal(ByteFile& file, const std::vector<ByteRun>& runs, std::int64_t newSize);

/// Puts back what a complete journal beside the image holds, then removes
/// it; a torn journal (cut short, or its checksum wrong) is removed
/// unread, as the image's first byte changes only once its journal is
/// whole. A journal of another file (replaced since) is left alone. For
/// the holder of the image's lock. Raises IoError when the image cannot be
/// written.
void ReplayJournal(const std::string& romPath);

} // namespace skyreef
