#include "imagerewrite.h"

#include "bytefile.h"
#include "fileops.h"
#include "journal.h"
#include "romlock.h"

#include <algorithm>

namespace skyreef {

namespace {

/// Whether the open file holds exactly bytes, read through its descriptor.
bool Holds(int fd, const std::vector<std::uint8_t>& bytes) {
    if (StatOf(fd).st_size != static_cast<std::int64_t>(bytes.size())) {
        return false;
    }
    SeekTo(fd, 0);
    std::vector<std::uint8_t> now(bytes.size() + 1); // one more shows growth since the stat
    return ReadFully(fd, now.data(), now.size()) == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), now.begin());
}

/// The runs that turn from into to: the bytes that differ, and every byte
/// past from's end.
std::vector<ByteRun> RunsBetween(const std::vector<std::uint8_t>& from,
                                 const std::vector<std::uint8_t>& to) {
    std::vector<ByteRun> runs;
    for (std::size_t i = 0; i < to.size(); ++i) {
        if (i < from.size() && from[i] == to[i]) {
            continue;
        }
        const auto offset = static_cast<std::int64_t>(i);
        if (!runs.empty() &&
            runs.back().offset + static_cast<std::int64_t>(runs.back().bytes.size()) == offset) {
            runs.back().bytes.push_back(to[i]);
        } else {
            runs.push_back({offset, {to[i]}});
        }
    }
    return runs;
}

} // namespace

bool RewriteImageIfUnchanged(const RomLock& lock, const std::string& romPath,
                             const std::vector<std::uint8_t>& expected,
                             const std::vector<std::uint8_t>& wanted) {
    ByteFile image;
    image.Bind(romPath);
    image.Open();
    // A file renamed over the image since the lock was taken is not locked:
    // another command may be writing it.
    if (!lock.Locks(image.Descriptor()) || !Holds(image.Descriptor(), expected)) {
        image.Close();
        return false;
    }
    WriteRunsThroughJournal(image, RunsBetween(expected, wanted),
                            static_cast<std::int64_t>(wanted.size()));
    image.Close();
    return true;
}

} // namespace skyreef
