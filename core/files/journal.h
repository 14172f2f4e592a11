#pragma once

#include "ioerror.h"
#include "romvalues.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

class ByteFile;

/// The roll-back journal of an image: the name its real file (symbolic
/// links followed) has, with "_journal" appended. It exists only while a
/// write through WriteRunsThroughJournal is under way, or after one was
/// killed.
std::string JournalPath(const std::string& romPath);

/// Where a journal that does not fit its image is kept aside: the
/// journal's name with ".unmatched", or ".unmatched.2" and on when that is
/// taken.
std::string UnmatchedJournalPath(const std::string& romPath, int number = 1);

/// A journaled write that failed and whose old bytes could not all be put
/// back: the journal stays, and the next command that locks the image puts
/// them back. what() is the first failure's message.
class RollBackPending : public IoError {
public:
    explicit RollBackPending(const IoError& cause) : IoError(cause) {}
};

/// Something other than this editor's journal stands at the journal's name:
/// a write that needs the journal refuses, naming that path. It is left as
/// it is.
class JournalInTheWay : public IoError {
public:
    explicit JournalInTheWay(const std::string& journal)
        : IoError(iocode::NotRegularFile,
                  journal + " is not this editor's journal; move it away") {}
};

/// The journal could not be made (a folder where no file can be created, a
/// full disk): what() names the journal and the reason; nothing of the
/// image changed.
class JournalNotMade : public IoError {
public:
    JournalNotMade(const IoError& cause, const std::string& journal)
        : IoError(cause.Code(),
                  "Cannot make the journal (" + std::string(cause.what()) + "): " + journal) {}
};

/// Writes the runs in place through an open handle, all or nothing, even
/// across a kill: the bytes about to be overwritten and the new ones go
/// first into the journal beside the image, with the image's size and a
/// CRC-32 of every byte outside the runs, and are synced before the first
/// byte of the image changes; the journal goes once the new bytes are
/// synced. A failure puts the old bytes back and removes the journal, or
/// raises RollBackPending when that put-back fails too. A file too short
/// for any run is refused before anything is written; anything at the
/// journal's name raises JournalInTheWay. Raises IoError.
void WriteRunsThroughJournal(ByteFile& file, const std::vector<ByteRun>& runs);
/// The same, and the file's size becomes newSize.
void WriteRunsThroughJournal(ByteFile& file, const std::vector<ByteRun>& runs, std::int64_t newSize);

/// The same, and the file's size becomes newSize (runs may reach up to
/// it): a kill leaves all the old content and size, or all the new. Runs
/// outside the editor's regions, or a new size, journal the whole image.
void WriteRunsThroughJournal(ByteFile& file, const std::vector<ByteRun>& runs,
                             std::int64_t newSize);

/// Puts back what a journal beside the image holds when it was written for
/// the content the image holds now: its size is the size before or after,
/// every byte outside the runs is as it was, and every byte of every run
/// holds its old or its new value. A journal of ours that does not fit (or
/// is torn) is renamed aside (UnmatchedJournalPath), never applied; what
/// is not ours (no mark, another user's, not a regular file) is left as it
/// is. lockedFd, when given, is the image the caller holds locked: nothing
/// is written unless the path still names it. Returns the notices to show
/// the user, once. For the holder of the image's lock. Raises IoError when
/// the image cannot be written.
std::vector<std::string> ReplayJournal(const std::string& romPath, int lockedFd = -1);

/// True when the image may be half-written: a journal of ours (anyone's)
/// stands at the journal's name, or one was kept aside as unmatched. Such
/// an image is never copied to the backup or the clean original.
bool ImageMayBeHalfWritten(const std::string& romPath);

} // namespace skyreef
