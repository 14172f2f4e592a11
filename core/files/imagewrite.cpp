#include "imagewrite.h"

#include "backup.h"
#include "fileops.h"
#include "journal.h"
#include "romlock.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace skyreef {

namespace {

/// The lock on the file the handle has open: the path is opened after the
/// lock is taken, so a file renamed over it in between is locked anew.
std::unique_ptr<RomLock> LockOpened(ByteFile& image) {
    for (int attempt = 0;; ++attempt) {
        auto lock = std::make_unique<RomLock>(image.Path());
        image.Open();
        if (lock->Locks(image.Descriptor()) || attempt >= 8) {
            if (!lock->Locks(image.Descriptor())) {
                throw ImageReplaced(image.Path(), false);
            }
            return lock;
        }
    }
}

void WriteByteByByte(ByteFile& image, const std::vector<ByteRun>& runs) {
    for (const ByteRun& run : runs) {
        for (std::size_t i = 0; i < run.bytes.size(); ++i) {
            image.Seek(run.offset + static_cast<std::int64_t>(i));
            image.WriteByte(run.bytes[i]);
        }
    }
}

} // namespace

ImageWritten WriteImage(ByteFile& image, const ImageWriteSteps& steps) {
    const std::unique_ptr<RomLock> lock = LockOpened(image);
    ImageWritten written;
    written.notices = lock->Notices();
    written.runs = steps.runs(image);
    std::int64_t last = -1;
    for (const ByteRun& run : written.runs) {
        if (!run.bytes.empty()) {
            last = std::max(last, run.offset + static_cast<std::int64_t>(run.bytes.size()) - 1);
        }
    }
    if (last < 0) {
        return written;
    }
    // A short file is refused whole, before its first byte changes.
    image.RequireWithin(last);
    if (steps.journal) {
        // Whatever stands at the journal's name is refused before the
        // backup or the original is touched.
        if (SomethingAt(JournalPath(image.Path()))) {
            throw JournalInTheWay(JournalPath(image.Path()));
        }
    }
    if (steps.beforeWrite) {
        steps.beforeWrite(image);
    }
    // The image as it was before this editor first changed it.
    const std::string mark = OriginalMissingPath(image.Path());
    FileStat markInfo {};
    const bool markedBefore = Calls().lstat(mark.c_str(), &markInfo) == 0;
    const std::string kept = KeepOriginal(image.Descriptor(), image.Path(), true);
    if (!kept.empty()) {
        written.notices.push_back(kept);
    }
    const bool markedNow = !markedBefore && Calls().lstat(mark.c_str(), &markInfo) == 0;
    try {
        if (steps.journal) {
            WriteRunsThroughJournal(image, written.runs);
        } else {
            WriteByteByByte(image, written.runs);
        }
    } catch (const IoError&) {
        // Nothing changed after all (a journal that could not be made, a
        // first write refused): the mark made a moment ago would keep the
        // original from ever being taken from this unchanged image.
        FileStat now {};
        if (markedNow && steps.journal && Calls().lstat(mark.c_str(), &now) == 0 &&
            SameFile(now, markInfo)) {
            Calls().unlink(mark.c_str());
        }
        throw;
    }
    // Edits that went into a file no longer at the path are not the image's.
    // A look that fails for another reason says nothing of that: after a
    // journaled write the bytes and the journal's removal are synced, so it
    // is only told.
    FileStat byPath {};
    if (Calls().stat(image.Path().c_str(), &byPath) != 0) {
        const int err = errno;
        if (err == ENOENT) {
            throw ImageReplaced(image.Path(), !SomethingAt(image.Path()));
        }
        if (!steps.journal) {
            throw IoError::FromErrno(err);
        }
        written.notices.push_back("warning: " + image.Path() + " was written, but looking at it "
                                  "afterwards failed: " + IoError::FromErrno(err).what());
        return written;
    }
    FileStat open {};
    if (Calls().fstat(image.Descriptor(), &open) != 0) {
        if (!steps.journal) {
            throw IoError::FromErrno(errno);
        }
        written.notices.push_back("warning: " + image.Path() + " was written, but looking at it "
                                  "afterwards failed: " + IoError::FromErrno(errno).what());
        return written;
    }
    if (!SameFile(byPath, open)) {
        throw ImageReplaced(image.Path(), false);
    }
    return written;
}

} // namespace skyreef
