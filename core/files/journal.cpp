#include "journal.h"

#include "bytefile.h"
#include "fileops.h"
#include "patch.h"
#include "valuesfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>

namespace skyreef {

namespace {

// "SKYREEF JOURNAL" and a format number. Format 2: the kind (0: runs in the
// editor's regions, 1: the whole image), the image's size before and after,
// a CRC-32 of every byte outside the runs, the runs (offset, old and new
// lengths, old bytes, new bytes) and a CRC-32 of all before it. A file of
// just the mark is a journal retired after its write, which could not be
// removed.
constexpr std::array<std::uint8_t, 16> kMagic = {'S', 'K', 'Y', 'R', 'E', 'E', 'F', ' ',
                                                 'J', 'O', 'U', 'R', 'N', 'A', 'L', 2};
constexpr std::size_t kMarkLength = 15; // the mark without the format number
// Two whole images and the header: anything larger is not ours.
constexpr std::int64_t kLargestJournal = 2 * WholeFileLimit + 4096;

enum Kind : std::uint8_t { InRegions = 0, WholeImage = 1 };

struct Run {
    std::int64_t offset = 0;
    Bytes before; // what the image held here; none past its old end
    Bytes after;  // what it holds once written; none past its new end
    std::int64_t Span() const {
        return offset + static_cast<std::int64_t>(std::max(before.size(), after.size()));
    }
};

struct Journal {
    Kind kind = InRegions;
    std::int64_t sizeBefore = 0;
    std::int64_t sizeAfter = 0;
    std::uint32_t outside = 0;
    std::vector<Run> runs;
};

void PutNumber(Bytes& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

Bytes Encode(const Journal& journal) {
    Bytes out(kMagic.begin(), kMagic.end());
    out.push_back(journal.kind);
    PutNumber(out, static_cast<std::uint64_t>(journal.sizeBefore), 8);
    PutNumber(out, static_cast<std::uint64_t>(journal.sizeAfter), 8);
    PutNumber(out, journal.outside, 4);
    PutNumber(out, journal.runs.size(), 4);
    for (const Run& run : journal.runs) {
        PutNumber(out, static_cast<std::uint64_t>(run.offset), 8);
        PutNumber(out, run.before.size(), 4);
        PutNumber(out, run.after.size(), 4);
        out.insert(out.end(), run.before.begin(), run.before.end());
        out.insert(out.end(), run.after.begin(), run.after.end());
    }
    PutNumber(out, Crc32(out), 4);
    return out;
}

/// True when every byte of the run lies in one of the editor's regions.
bool InRegionsOnly(std::int64_t offset, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (!InLayout(offset + static_cast<std::int64_t>(i))) {
            return false;
        }
    }
    return true;
}

/// The journal in bytes, or nothing when it is not one this editor could
/// have written: cut short, grown, a wrong checksum, runs out of order,
/// outside the file or the editor's regions, lengths that overflow.
std::optional<Journal> Decode(const Bytes& bytes) {
    if (bytes.size() < kMagic.size() + 4 ||
        !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        return std::nullopt;
    }
    const std::size_t body = bytes.size() - 4;
    std::uint32_t crc = 0;
    for (int i = 0; i < 4; ++i) {
        crc |= std::uint32_t{bytes[body + i]} << (8 * i);
    }
    if (crc != Crc32(bytes.data(), body)) {
        return std::nullopt;
    }
    std::size_t at = kMagic.size();
    bool fits = true;
    auto take = [&](int size) -> std::uint64_t {
        if (!fits || body - at < static_cast<std::size_t>(size)) {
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
    auto takeBytes = [&](std::uint64_t length) -> Bytes {
        if (!fits || body - at < length) {
            fits = false;
            return {};
        }
        Bytes out(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += static_cast<std::size_t>(length);
        return out;
    };
    Journal journal;
    const std::uint64_t kind = take(1);
    const std::uint64_t sizeBefore = take(8);
    const std::uint64_t sizeAfter = take(8);
    journal.outside = static_cast<std::uint32_t>(take(4));
    const std::uint64_t count = take(4);
    // Sizes are checked before any sum, so no offset plus length overflows.
    const auto limit = static_cast<std::uint64_t>(WholeFileLimit);
    if (!fits || kind > WholeImage || sizeBefore > limit || sizeAfter > limit) {
        return std::nullopt;
    }
    journal.kind = static_cast<Kind>(kind);
    journal.sizeBefore = static_cast<std::int64_t>(sizeBefore);
    journal.sizeAfter = static_cast<std::int64_t>(sizeAfter);
    std::int64_t end = 0; // where the runs so far reach
    for (std::uint64_t r = 0; fits && r < count; ++r) {
        const std::uint64_t offset = take(8);
        const std::uint64_t oldLength = take(4);
        const std::uint64_t newLength = take(4);
        if (!fits || offset > limit || offset + oldLength > sizeBefore ||
            offset + newLength > sizeAfter) {
            return std::nullopt;
        }
        Run run;
        run.offset = static_cast<std::int64_t>(offset);
        run.before = takeBytes(oldLength);
        run.after = takeBytes(newLength);
        if (!fits || run.offset < end || run.Span() == run.offset) {
            return std::nullopt; // overlapping, out of order or empty
        }
        end = run.Span();
        journal.runs.push_back(std::move(run));
    }
    if (!fits || at != body || journal.runs.empty()) {
        return std::nullopt;
    }
    if (journal.kind == InRegions) {
        if (journal.sizeBefore != journal.sizeAfter) {
            return std::nullopt;
        }
        for (const Run& run : journal.runs) {
            if (run.before.size() != run.after.size() ||
                !InRegionsOnly(run.offset, run.before.size())) {
                return std::nullopt;
            }
        }
    } else if (journal.runs.size() != 1 || journal.runs[0].offset != 0 ||
               static_cast<std::int64_t>(journal.runs[0].before.size()) != journal.sizeBefore ||
               static_cast<std::int64_t>(journal.runs[0].after.size()) != journal.sizeAfter) {
        return std::nullopt;
    }
    return journal;
}

/// CRC-32 of the content's bytes below the smaller size that no run covers.
std::uint32_t OutsideCrc(const Bytes& content, const Journal& journal) {
    const auto common = static_cast<std::size_t>(std::min(
        {journal.sizeBefore, journal.sizeAfter, static_cast<std::int64_t>(content.size())}));
    std::uint32_t crc = 0;
    std::size_t from = 0;
    for (const Run& run : journal.runs) {
        const auto start = std::min(static_cast<std::size_t>(run.offset), common);
        if (start > from) {
            crc = Crc32(content.data() + from, start - from, crc);
        }
        from = std::max(from, std::min(static_cast<std::size_t>(run.Span()), common));
    }
    if (common > from) {
        crc = Crc32(content.data() + from, common - from, crc);
    }
    return crc;
}

/// True when content is what the journal's write left at some point: its
/// size the size before or after, the bytes outside the runs unchanged and
/// every byte of a run its old or its new value (a byte past the old end,
/// not yet written, reads zero).
bool Fits(const Journal& journal, const Bytes& content) {
    const auto size = static_cast<std::int64_t>(content.size());
    if ((size != journal.sizeBefore && size != journal.sizeAfter) ||
        OutsideCrc(content, journal) != journal.outside) {
        return false;
    }
    for (const Run& run : journal.runs) {
        for (std::int64_t at = run.offset; at < std::min(run.Span(), size); ++at) {
            const auto i = static_cast<std::size_t>(at - run.offset);
            const std::uint8_t byte = content[static_cast<std::size_t>(at)];
            const bool old = i < run.before.size() ? byte == run.before[i] : byte == 0;
            const bool fresh = i < run.after.size() && byte == run.after[i];
            if (!old && !fresh) {
                return false;
            }
        }
    }
    return true;
}

/// Whether the write the journal was kept for reached its end: the image
/// has its new size and every run its new bytes.
bool AllNew(const Journal& journal, const Bytes& content) {
    if (static_cast<std::int64_t>(content.size()) != journal.sizeAfter) {
        return false;
    }
    for (const Run& run : journal.runs) {
        const auto start = static_cast<std::size_t>(run.offset);
        if (start + run.after.size() > content.size() ||
            !std::equal(run.after.begin(), run.after.end(), content.begin() + start)) {
            return false;
        }
    }
    return true;
}

void Sync(int fd) {
    if (Calls().fsync(fd) != 0) {
        throw IoError::FromErrno(errno);
    }
}

/// The whole content of an open file, from its start.
Bytes ReadAllOf(int fd, std::int64_t limit) {
    const FileStat info = StatOf(fd);
    if (info.st_size > limit) {
        throw IoError::FromCode(iocode::FileTooLarge);
    }
    Bytes content(static_cast<std::size_t>(info.st_size));
    SeekTo(fd, 0);
    content.resize(ReadFully(fd, content.data(), content.size()));
    return content;
}

/// The content of the file open on the handle, read through a read-only
/// descriptor of its own where the path still names it, so the handle's
/// reads are only the ones its commands make.
Bytes ContentOf(ByteFile& file) {
    try {
        FileDescriptor in = OpenRegular(file.Path(), O_RDONLY);
        const FileStat a = StatOf(in.Get());
        const FileStat b = StatOf(file.Descriptor());
        if (SameFile(a, b)) {
            return ReadAllOf(in.Get(), WholeFileLimit);
        }
    } catch (const IoError&) {
        // Read through the handle below.
    }
    return ReadAllOf(file.Descriptor(), WholeFileLimit);
}

/// Removes our journal (open on fd) and makes the removal last. Should it
/// not go, it is cut to its mark alone, which reads as retired.
void RemoveJournal(const std::string& path, int fd) {
    // Only the file we made goes; whatever took its name since stays.
    if (!PathNamesFile(path, fd) || Calls().unlink(path.c_str()) != 0) {
        if (Calls().ftruncate(fd, static_cast<std::int64_t>(kMagic.size())) != 0 ||
            Calls().fsync(fd) != 0) {
            throw IoError::FromErrno(errno);
        }
    }
    SyncFolderOf(path);
}

/// The journal's path and the old content's record, made before anything
/// changes; raises JournalInTheWay when anything stands at its name.
FileDescriptor CreateJournal(const std::string& path, const Bytes& content) {
    if (SomethingAt(path)) {
        throw JournalInTheWay(path);
    }
    try {
        return CreateWholeFile(path, [&](int fd) { WriteAll(fd, content.data(), content.size()); });
    } catch (const IoError& e) {
        if (e.Code() == EEXIST) {
            throw JournalInTheWay(path);
        }
        throw JournalNotMade(e, path); // errors about the journal name the journal
    }
}

/// The runs as disjoint ones in file order, later bytes winning.
std::vector<ByteRun> Normalised(const std::vector<ByteRun>& runs) {
    std::map<std::int64_t, std::uint8_t> bytes;
    for (const ByteRun& run : runs) {
        for (std::size_t i = 0; i < run.bytes.size(); ++i) {
            bytes[run.offset + static_cast<std::int64_t>(i)] = run.bytes[i];
        }
    }
    std::vector<ByteRun> out;
    for (const auto& [offset, byte] : bytes) {
        if (out.empty() ||
            out.back().offset + static_cast<std::int64_t>(out.back().bytes.size()) != offset) {
            out.push_back({offset, {}});
        }
        out.back().bytes.push_back(byte);
    }
    return out;
}

/// Writes content at 0 and cuts the file to its size; raises IoError.
void WriteWhole(int fd, const Bytes& content) {
    SeekTo(fd, 0);
    WriteAll(fd, content.data(), content.size());
    if (Calls().ftruncate(fd, static_cast<std::int64_t>(content.size())) != 0) {
        throw IoError::FromErrno(errno);
    }
}

/// Removes the journal of a write whose new bytes are synced. When it cannot
/// be, puts the old bytes back so the image agrees with it, whatever the next
/// command replays, and fails.
void RetireOrPutBack(const std::string& path, int journalFd, const std::function<void()>& putBack) {
    try {
        RemoveJournal(path, journalFd);
    } catch (const IoError& e) {
        try {
            putBack();
        } catch (const IoError&) {
            throw RollBackPending(e);
        }
        throw;
    }
}

/// The whole-image write: any runs, any new size.
void WriteWholeThroughJournal(ByteFile& file, const std::vector<ByteRun>& given,
                              std::int64_t newSize) {
    const int fd = file.Descriptor();
    if (newSize < 0 || newSize > WholeFileLimit) {
        throw IoError::FromCode(iocode::FileTooLarge);
    }
    const std::vector<ByteRun> runs = Normalised(given);
    for (const ByteRun& run : runs) {
        if (run.offset < 0 || run.offset + static_cast<std::int64_t>(run.bytes.size()) > newSize) {
            throw IoError::FromCode(iocode::WriteBeyondEnd);
        }
    }
    const Bytes before = ContentOf(file);
    Bytes after = before;
    after.resize(static_cast<std::size_t>(newSize), 0);
    for (const ByteRun& run : runs) {
        std::copy(run.bytes.begin(), run.bytes.end(),
                  after.begin() + static_cast<std::ptrdiff_t>(run.offset));
    }
    if (after == before) {
        return;
    }
    Journal journal{WholeImage, static_cast<std::int64_t>(before.size()), newSize, 0,
                    {{0, before, after}}};
    const std::string path = JournalPath(file.Path());
    FileDescriptor out = CreateJournal(path, Encode(journal));

    try {
        if (newSize > static_cast<std::int64_t>(before.size()) &&
            Calls().ftruncate(fd, newSize) != 0) {
            throw IoError::FromErrno(errno);
        }
        for (const ByteRun& run : runs) {
            SeekTo(fd, run.offset);
            WriteAll(fd, run.bytes.data(), run.bytes.size());
        }
        if (Calls().ftruncate(fd, newSize) != 0) {
            throw IoError::FromErrno(errno);
        }
        Sync(fd);
    } catch (const IoError& e) {
        try {
            WriteWhole(fd, before);
            Sync(fd);
            RemoveJournal(path, out.Get());
        } catch (const IoError&) {
            throw RollBackPending(e);
        }
        throw;
    }
    RetireOrPutBack(path, out.Get(), [&] {
        WriteWhole(fd, before);
        Sync(fd);
    });
}

/// What stands at the journal's name, as far as this editor may act on it.
enum class Found { Nothing, NotOurs, Retired, Ours };

struct Look {
    Found found = Found::Nothing;
    FileStat info {};
};

/// Looks at the journal's name without following a link: only a regular
/// file of one name, owned by the image's owner or by us and bearing the
/// mark, can be ours.
Look LookAtJournal(const std::string& path, const FileStat* image, Bytes* content) {
    Look look;
    if (Calls().lstat(path.c_str(), &look.info) != 0) {
        return look;
    }
    look.found = Found::NotOurs;
    if (!S_ISREG(look.info.st_mode) || look.info.st_nlink != 1 ||
        (image && !OwnerTrusted(look.info, *image)) || look.info.st_size > kLargestJournal ||
        look.info.st_size < static_cast<std::int64_t>(kMarkLength)) {
        return look;
    }
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#ifdef O_NOFOLLOW
    flags |= O_NOFOLLOW;
#endif
    try {
        FileDescriptor in = OpenPath(path, flags);
        const FileStat now = StatOf(in.Get());
        if (!SameFile(now, look.info)) {
            return look; // swapped since the look: not the file looked at
        }
        Bytes bytes = ReadAllOf(in.Get(), kLargestJournal);
        if (bytes.size() < kMarkLength || !std::equal(kMagic.begin(), kMagic.begin() + kMarkLength,
                                                      bytes.begin())) {
            return look;
        }
        look.found = bytes.size() == kMagic.size() ? Found::Retired : Found::Ours;
        if (content) {
            *content = std::move(bytes);
        }
    } catch (const IoError&) {
        // Unreadable: not one we could have written.
    }
    return look;
}

/// Gives our journal a name that says it does not fit, never over anything.
std::string PutAside(const std::string& romPath, const std::string& path) {
    for (int number = 1; number < 100; ++number) {
        const std::string aside = UnmatchedJournalPath(romPath, number);
        if (SomethingAt(aside)) {
            continue;
        }
        int status = Calls().rename2(path.c_str(), aside.c_str(), RenameNoReplace);
        if (status != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ||
                            errno == EOPNOTSUPP)) {
            status = Calls().linkat(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), 0);
            if (status == 0) {
                Calls().unlink(path.c_str());
            }
        }
        if (status == 0) {
            SyncFolderOf(aside);
            return aside;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

} // namespace

std::string JournalPath(const std::string& romPath) {
    return CompanionBase(romPath) + "_journal";
}

std::string UnmatchedJournalPath(const std::string& romPath, int number) {
    return JournalPath(romPath) + ".unmatched" + (number > 1 ? "." + std::to_string(number) : "");
}

void WriteRunsThroughJournal(ByteFile& file, const std::vector<ByteRun>& runs,
                             std::int64_t newSize) {
    const FileStat image = StatOf(file.Descriptor());
    bool regions = newSize == image.st_size;
    for (const ByteRun& run : runs) {
        regions = regions && run.offset >= 0 && InRegionsOnly(run.offset, run.bytes.size());
    }
    if (!regions) {
        WriteWholeThroughJournal(file, runs, newSize);
        return;
    }
    const std::vector<ByteRun> before = ReadOldBytes(file, runs);
    if (before.empty()) {
        return;
    }
    // The journal holds each byte once, in file order; the runs are written
    // as given.
    const std::vector<ByteRun> after = Normalised(runs);
    Journal journal{InRegions, image.st_size, image.st_size, 0, {}};
    {
        const Bytes content = ContentOf(file);
        for (const ByteRun& run : after) {
            const auto from = content.begin() + static_cast<std::ptrdiff_t>(run.offset);
            journal.runs.push_back(
                {run.offset, Bytes(from, from + static_cast<std::ptrdiff_t>(run.bytes.size())),
                 run.bytes});
        }
        journal.outside = OutsideCrc(content, journal);
    }
    const std::string path = JournalPath(file.Path());
    FileDescriptor out = CreateJournal(path, Encode(journal));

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
    RetireOrPutBack(path, out.Get(), [&] {
        WriteRunsPuttingBack(file, before, before, nullptr);
        Sync(file.Descriptor());
    });
}

void WriteRunsThroughJournal(ByteFile& file, const std::vector<ByteRun>& runs) {
    WriteRunsThroughJournal(file, runs, StatOf(file.Descriptor()).st_size);
}

std::vector<std::string> ReplayJournal(const std::string& romPath, int lockedFd) {
    const std::string path = JournalPath(romPath);
    FileStat imageInfo {};
    const bool haveImage = Calls().stat(romPath.c_str(), &imageInfo) == 0;
    Bytes bytes;
    const Look look = LookAtJournal(path, haveImage ? &imageInfo : nullptr, &bytes);
    if (look.found == Found::Nothing || look.found == Found::NotOurs || !haveImage) {
        return {}; // none, or not ours to touch
    }
    if (look.found == Found::Retired) {
        Calls().unlink(path.c_str());
        SyncFolderOf(path);
        return {};
    }
    const std::optional<Journal> journal = Decode(bytes);
    FileDescriptor image;
    try {
        image = OpenRegular(romPath, O_RDWR);
    } catch (const IoError& e) {
        // A read-only medium or image: say what needs the write.
        throw IoError(e.Code(),
                      std::string(e.what()) + " (an interrupted write is to be put back from " +
                          path + ")",
                      e.SystemError());
    }
    if (lockedFd >= 0) {
        const FileStat locked = StatOf(lockedFd);
        const FileStat open = StatOf(image.Get());
        if (!SameFile(locked, open)) {
            return {}; // renamed over since the lock: the next command looks again
        }
    }
    const Bytes content = ReadAllOf(image.Get(), WholeFileLimit);
    if (!journal || !Fits(*journal, content)) {
        // Written for other content, torn or crafted: never applied, never
        // deleted, told once.
        const std::string aside = PutAside(romPath, path);
        if (aside.empty()) {
            return {path + " does not fit " + romPath +
                    " and was not put back; it could not be renamed aside"};
        }
        return {path + " does not fit " + romPath + " and was not put back; it was kept as " +
                aside};
    }
    const int fd = image.Get();
    // A write that reached its end stands: all new is as whole as all old,
    // and the same change made since through another name (a hard link the
    // journal cannot see) is then never undone.
    if (!AllNew(*journal, content)) {
        for (const Run& run : journal->runs) {
            SeekTo(fd, run.offset);
            WriteAll(fd, run.before.data(), run.before.size());
        }
        if (static_cast<std::int64_t>(content.size()) != journal->sizeBefore &&
            Calls().ftruncate(fd, journal->sizeBefore) != 0) {
            throw IoError::FromErrno(errno);
        }
    }
    Sync(fd);
    image.Close();
    Calls().unlink(path.c_str());
    SyncFolderOf(path);
    return {};
}

bool ImageMayBeHalfWritten(const std::string& romPath) {
    if (SomethingAt(UnmatchedJournalPath(romPath))) {
        return true;
    }
    // Anyone's journal: whether ours to apply or not, the image may be mid-write.
    return LookAtJournal(JournalPath(romPath), nullptr, nullptr).found == Found::Ours;
}

} // namespace skyreef
