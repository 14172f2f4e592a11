// The journaled write that also sets the image's size. Stands in until the
// journal records the size itself: a kill between the runs and the size
// change can leave the runs without it.
#include "journal.h"

#include "bytefile.h"
#include "fileops.h"

#include <cerrno>

namespace skyreef {

namespace {

void Resize(int fd, std::int64_t size) {
    if (Calls().ftruncate(fd, size) != 0 || Calls().fsync(fd) != 0) {
        throw IoError::FromErrno(errno);
    }
}

} // namespace

void WriteRunsThroughJournal(ByteFile& file, const std::vector<ByteRun>& runs,
                             std::int64_t newSize) {
    const int fd = file.Descriptor();
    const std::int64_t size = StatOf(fd).st_size;
    if (newSize == size) {
        WriteRunsThroughJournal(file, runs);
        return;
    }
    if (newSize > size) {
        // Grown first, so the runs past the old end have room; a failed
        // write cuts it back, its runs already put back by the journal.
        Resize(fd, newSize);
        try {
            WriteRunsThroughJournal(file, runs);
        } catch (const RollBackPending&) {
            throw;
        } catch (const IoError&) {
            try {
                Resize(fd, size);
            } catch (const IoError&) {
                // The write's own failure is the one to report.
            }
            throw;
        }
        return;
    }
    const std::vector<ByteRun> before = ReadOldBytes(file, runs);
    WriteRunsThroughJournal(file, runs);
    try {
        Resize(fd, newSize);
    } catch (const IoError&) {
        try {
            WriteRunsThroughJournal(file, before);
        } catch (const IoError&) {
        }
        throw;
    }
}

} // namespace skyreef
