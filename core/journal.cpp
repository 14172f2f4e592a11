#include "journal.h"

#include "bytefile.h"
#include "fileops.h"
#include "patch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

namespace skyreef {

namespace {

// "SKYREEF JOURNAL" and a format number; then the image's device, inode and
// size, the runs (offset, length, old bytes) and a CRC-32 of all before it.
constexpr std::array<std::uint8_t, 16> kMagic = {'S', 'K', 'Y', 'R', 'E', 'E', 'F', ' ',
                                                 'J', 'O', 'U', 'R', 'N', 'A', 'L', 1};
// A journal holds at most the editor's regions; anything larger is not ours.
constexpr std::size_t kLargestJournal = 1 << 16;

void PutNumber(Bytes& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

struct Journal {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::vector<ByteRun> runs;
};

Bytes Encode(const Journal& journal) {
    Bytes out(kMagic.begin(), kMagic.end());
    PutNumber(out, journal.device, 8);
    PutNumber(out, journal.inode, 8);
    PutNumber(out, static_cast<std::uint64_t>(journal.size), 8);
    PutNumber(out, journal.runs.size(), 4);
    for (const ByteRun& run : journal.runs) {
        PutNumber(out, static_cast<std::uint64_t>(run.offset), 8);
        PutNumber(out, run.bytes.size(), 4);
        out.insert(out.end(), run.bytes.begin(), run.bytes.end());
    }
    PutNumber(out, Crc32(out), 4);
    return out;
}

/// The journal in bytes, or nothing when it is torn: cut short, grown, or
/// not ours.
std::optional<Journal> Decode(const Bytes& bytes) {
    if (bytes.size() < kMagic.size() + 4 ||
        !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        return std::nullopt;
    }
    const std::size_t body = bytes.size() - 4;
    std::size_t at = kMagic.size();
    bool fits = true;
    auto take = [&](int size) -> std::uint64_t {
        if (at + static_cast<std::size_t>(size) > body) {
            fits = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            value |= std::uint64_t{bytes[at + i]} << (8 * i);
        }
        at += static_cast<std::size_t>(size);
        return value;
    };
    std::uint64_t crc = 0;
    for (int i = 0; i < 4; ++i) {
        crc |= std::uint64_t{bytes[body + i]} << (8 * i);
    }
    if (crc != Crc32(bytes.data(), body)) {
        return std::nullopt;
    }
    Journal journal;
    journal.device = take(8);
    journal.inode = take(8);
    journal.size = static_cast<std::int64_t>(take(8));
    const std::uint64_t count = take(4);
    for (std::uint64_t r = 0; fits && r < count; ++r) {
        ByteRun run;
        run.offset = static_cast<std::int64_t>(take(8));
        const std::uint64_t length = take(4);
        if (!fits || at + length > body || run.offset < 0 ||
            run.offset + static_cast<std::int64_t>(length) > journal.size) {
            return std::nullopt;
        }
        run.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        journal.runs.push_back(std::move(run));
    }
    if (!fits || at != body) {
        return std::nullopt;
    }
    return journal;
}

void Sync(int fd) {
    if (Calls().fsync(fd) != 0) {
        throw IoError::FromErrno(errno);
    }
}

/// Removes the journal and makes the removal last; a journal that cannot
/// be removed is left empty, which reads as torn.
void RemoveJournal(const std::string& path, int openFd) {
    int failure = 0;
    if (openFd >= 0 &&
        (Calls().ftruncate(openFd, 0) != 0 || Calls().fsync(openFd) != 0)) {
        failure = errno;
    }
    if (Calls().unlink(path.c_str()) != 0 && errno != ENOENT && failure == 0 && openFd < 0) {
        failure = errno;
    }
    SyncFolderOf(path);
    if (failure != 0) {
        throw IoError::FromErrno(failure);
    }
}

} // namespace

std::string JournalPath(const std::string& romPath) {
    return romPath + "_journal";
}

void WriteRunsThroughJournal(ByteFile& file, const std::vector<ByteRun>& runs) {
    const std::vector<ByteRun> before = ReadOldBytes(file, runs);
    if (before.empty()) {
        return;
    }
    const FileStat image = StatOf(file.Descriptor());
    const std::string path = JournalPath(ResolvedPath(file.Path()));
    Journal journal{static_cast<std::uint64_t>(image.st_dev),
                    static_cast<std::uint64_t>(image.st_ino), image.st_size, before};
    const Bytes content = Encode(journal);

    // Opened for writing only: a journal is no byte handle of the image.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
#ifdef O_NOFOLLOW
    flags |= O_NOFOLLOW;
#endif
    FileDescriptor out = OpenPath(path, flags, 0600);
    try {
        RequireRegular(StatOf(out.Get()));
        WriteAll(out.Get(), content.data(), content.size());
        Sync(out.Get());
        SyncFolderOf(path);
    } catch (const IoError&) {
        // Nothing of the image has changed; a part-written journal is torn
        // and would be ignored, but it goes now.
        Calls().unlink(path.c_str());
        throw;
    }

    bool putBack = true;
    bool wrote = false;
    try {
        WriteRunsPuttingBack(file, runs, before, &putBack);
        wrote = true;
        Sync(file.Descriptor());
    } catch (const IoError& e) {
        if (!putBack) {
            throw RollBackPending(e);
        }
        try {
            // A failed write was put back where it wrote; after a failed
            // sync every run goes back. Synced, the old bytes stand and
            // the journal goes.
            if (wrote) {
                WriteRunsPuttingBack(file, before, before, nullptr);
            }
            Sync(file.Descriptor());
            RemoveJournal(path, out.Get());
        } catch (const IoError&) {
            throw RollBackPending(e);
        }
        throw;
    }
    // The new bytes are synced: the journal would now put back old ones.
    try {
        RemoveJournal(path, out.Get());
    } catch (const IoError& e) {
        // The journal could not be emptied: put the old bytes back so the
        // image agrees with it, whatever the next command replays.
        try {
            WriteRunsPuttingBack(file, before, before, nullptr);
            Sync(file.Descriptor());
        } catch (const IoError&) {
            throw RollBackPending(e);
        }
        throw;
    }
}

void ReplayJournal(const std::string& romPath) {
    const std::string path = JournalPath(romPath);
    FileStat info {};
    if (Calls().lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return; // none, or not ours (nothing we write is a link or a folder)
    }
    if (static_cast<std::size_t>(info.st_size) > kLargestJournal) {
        return;
    }
    Bytes bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const IoError&) {
        return; // unreadable: not one we could have written
    }
    const std::optional<Journal> journal = Decode(bytes);
    if (!journal) {
        // Torn: the image's first byte changes only after the journal is
        // whole, so the image was not touched.
        Calls().unlink(path.c_str());
        return;
    }
    FileDescriptor image = OpenRegular(romPath, O_RDWR);
    const FileStat now = StatOf(image.Get());
    if (static_cast<std::uint64_t>(now.st_dev) != journal->device ||
        static_cast<std::uint64_t>(now.st_ino) != journal->inode || now.st_size != journal->size) {
        return; // the journal of a file no longer at this path
    }
    for (const ByteRun& run : journal->runs) {
        SeekTo(image.Get(), run.offset);
        WriteAll(image.Get(), run.bytes.data(), run.bytes.size());
    }
    Sync(image.Get());
    image.Close();
    RemoveJournal(path, -1);
}

} // namespace skyreef
