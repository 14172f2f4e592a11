#pragma once

#include "bytefile.h"
#include "ioerror.h"
#include "romvalues.h"

#include <functional>
#include <string>
#include <vector>

namespace skyreef {

/// The path no longer names the file written: it was renamed over or
/// deleted meanwhile, and the edits went to the file that was there.
class ImageReplaced : public IoError {
public:
    ImageReplaced(const std::string& path, bool deleted)
        : IoError(deleted ? iocode::FileNotFound : iocode::NotRegularFile,
                  path + (deleted ? " was deleted" : " was replaced") +
                      " while it was being written") {}
};

/// How WriteImage writes.
struct ImageWriteSteps {
    /// Under the lock, with the image open: the runs to write (it may read
    /// through the handle). No runs: nothing is written or kept.
    std::function<std::vector<ByteRun>(ByteFile& image)> runs;
    /// Through the roll-back journal, all or nothing even across a kill
    /// (set, Save all); else byte by byte in order, each byte a seek and a
    /// write, the bytes written staying written when a later write fails
    /// (Save level, Save palette).
    bool journal = true;
    /// Once the runs are checked against the file's end and before the
    /// original is kept (set's backup); raising writes nothing.
    std::function<void(ByteFile& image)> beforeWrite;
};

/// What a write has to tell besides the command's own report: a journal
/// kept aside when the lock was taken, the clean original not made.
struct ImageWritten {
    std::vector<ByteRun> runs;
    std::vector<std::string> notices;
};

/// The one write every save of the window and the tool's set go through.
/// Takes the image's lock, opens image (bound to the image's path) once and
/// makes sure the lock holds that very file, refuses a file too short for
/// any run before anything is written, runs beforeWrite, keeps the clean
/// original once, writes, and checks that the path still names the file
/// written (else ImageReplaced, after the write). The handle stays open.
/// Raises IoError (RollBackPending, JournalInTheWay, JournalNotMade among
/// them, see journal.h).
ImageWritten WriteImage(ByteFile& image, const ImageWriteSteps& steps);

} // namespace skyreef
