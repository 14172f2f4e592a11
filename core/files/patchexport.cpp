#include "patchexport.h"

#include "backup.h"
#include "outputfiles.h"

#include "fileops.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0 // Windows: the checks by lstat stand alone
#endif

namespace skyreef {

namespace {

// The record of an export's renames: the mark, the count, for each output
// its new file's size and CRC-32 and the two paths, then a CRC-32 of all
// that, so a torn or changed record is never obeyed.
constexpr char kRecordMark[] = "SKYREEF-PATCHING 1\n";
constexpr std::size_t kRecordLimit = 1 << 20;
// The new files' names; the stale-temporary sweep leaves them to the record.
constexpr char kNewFilePrefix[] = ".skyreef-out-";

struct RecordEntry {
    std::string temp;   // the complete new file, beside the output
    std::string target; // the output, links resolved
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void Put64(Bytes& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}

void PutText(Bytes& out, const std::string& text) {
    Put32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

Bytes EncodeRecord(const std::vector<RecordEntry>& entries) {
    Bytes out(kRecordMark, kRecordMark + std::strlen(kRecordMark));
    Put32(out, static_cast<std::uint32_t>(entries.size()));
    for (const RecordEntry& e : entries) {
        Put64(out, e.size);
        Put32(out, e.crc);
        PutText(out, e.temp);
        PutText(out, e.target);
    }
    Put32(out, Crc32(out));
    return out;
}

/// Reads what EncodeRecord wrote; nothing when anything is off.
class RecordReader {
public:
    explicit RecordReader(const Bytes& bytes) : bytes_(bytes) {}

    std::optional<std::vector<RecordEntry>> Read() {
        const std::size_t mark = std::strlen(kRecordMark);
        if (bytes_.size() < mark + 8 || std::memcmp(bytes_.data(), kRecordMark, mark) != 0) {
            return std::nullopt;
        }
        // The entries end where the record's own CRC-32 starts.
        end_ = bytes_.size() - 4;
        std::uint32_t stored = 0;
        for (int i = 0; i < 4; ++i) {
            stored |= std::uint32_t{bytes_[end_ + i]} << (8 * i);
        }
        if (stored != Crc32(bytes_.data(), end_)) {
            return std::nullopt;
        }
        pos_ = mark;
        std::uint32_t count = 0;
        if (!Get32(count) || count < 2 || count > 16) {
            return std::nullopt;
        }
        std::vector<RecordEntry> entries(count);
        for (RecordEntry& e : entries) {
            std::uint32_t low = 0, high = 0;
            if (!Get32(low) || !Get32(high) || !Get32(e.crc) || !GetText(e.temp) ||
                !GetText(e.target)) {
                return std::nullopt;
            }
            e.size = (std::uint64_t{high} << 32) | low;
        }
        if (pos_ != end_) {
            return std::nullopt;
        }
        return entries;
    }

private:
    bool Get32(std::uint32_t& v) {
        if (end_ - pos_ < 4) {
            return false;
        }
        v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= std::uint32_t{bytes_[pos_++]} << (8 * i);
        }
        return true;
    }

    bool GetText(std::string& text) {
        std::uint32_t n = 0;
        if (!Get32(n) || n == 0 || n > end_ - pos_) {
            return false;
        }
        text.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                    bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return text.find('\0') == std::string::npos;
    }

    const Bytes& bytes_;
    std::size_t pos_ = 0, end_ = 0;
};

/// True when path itself (no link followed) is a regular file of the
/// current user's (or of owner, a replaced output's owner that a new file
/// takes) with no other name: one this program may have made.
bool OursAt(const std::string& path, FileStat* info = nullptr, const FileStat* owner = nullptr) {
    FileStat st {};
    if (Calls().lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        return false;
    }
#ifndef _WIN32
    if (st.st_uid != ::geteuid() && !(owner && st.st_uid == owner->st_uid)) {
        return false;
    }
#else
    (void)owner;
#endif
    if (info) {
        *info = st;
    }
    return true;
}

/// The whole content of a file this program may have made, read without
/// following a link; nothing when it is not such a file or is over limit.
std::optional<Bytes> ReadOurs(const std::string& path, std::uint64_t limit,
                             const FileStat* owner = nullptr) {
    FileStat named {};
    if (!OursAt(path, &named, owner) || static_cast<std::uint64_t>(named.st_size) > limit) {
        return std::nullopt;
    }
    try {
        FileDescriptor in = OpenPath(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const FileStat open = StatOf(in.Get());
        // The file opened is the file looked at, not one put there since.
        if (!SameFile(open, named)) {
            return std::nullopt;
        }
        Bytes content(static_cast<std::size_t>(open.st_size) + 1);
        content.resize(ReadFully(in.Get(), content.data(), content.size()));
        if (content.size() != static_cast<std::size_t>(open.st_size)) {
            return std::nullopt;
        }
        return content;
    } catch (const IoError&) {
        return std::nullopt;
    }
}

/// True when the file at path holds size bytes with the CRC-32 crc.
bool Holds(const std::optional<Bytes>& content, std::uint64_t size, std::uint32_t crc) {
    return content && content->size() == size && Crc32(*content) == crc;
}

bool IsNewFileName(const std::string& path) {
    return FileNameOf(path).rfind(kNewFilePrefix, 0) == 0;
}

std::string NewFileBeside(const std::string& target) {
    static std::mt19937_64 rng(std::random_device{}());
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = kNewFilePrefix;
    for (int i = 0; i < 12; ++i) {
        name += kLetters[rng() % (sizeof kLetters - 1)];
    }
    const std::string folder = FolderOf(target);
    const char last = folder.back();
    const bool joined = last == '/' || last == '\\' || last == ':';
    return joined ? folder + name : folder + "/" + name;
}

/// Fills an output's new file made beside it, and syncs it.
void FillNewFile(FileDescriptor out, mode_t mode, const FileStat* owner, const Bytes& content) {
    if (owner) {
        // The replaced file's owner where we may, as ReplaceFile keeps it.
        [[maybe_unused]] int ignored = Calls().fchown(out.Get(), owner->st_uid, owner->st_gid);
    }
    if (Calls().fchmod(out.Get(), mode) != 0) {
        throw IoError::FromErrno(errno);
    }
    WriteAll(out.Get(), content.data(), content.size());
    if (Calls().fsync(out.Get()) != 0) {
        throw IoError::FromErrno(errno);
    }
    out.Close();
}

void RemoveRecord(const std::string& record) {
    Calls().unlink(record.c_str());
    SyncFolderOf(record);
}

/// Writes two or more outputs: each made beside its output, all listed in
/// the record, then renamed into place one by one, the record going last.
std::vector<PatchWritten> WriteOutputsTogether(const std::string& image,
                                               const std::vector<PatchOutput>& outputs,
                                               const std::vector<Bytes>& patches,
                                               const std::vector<std::optional<Bytes>>& before,
                                               bool replace) {
    const std::string record = PatchRecordPath(image);
    if (SomethingAt(record)) {
        // What FinishInterruptedExport left alone: not ours to write over.
        throw IoError(iocode::Refused,
                      "Not this editor's record of unfinished patches (move it away)")
            .About(record);
    }
    std::vector<RecordEntry> entries;
    std::vector<ReplaceTarget> targets;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& out = outputs[i].path;
        CheckOutput(out, replace); // as fresh as it can be
        targets.push_back(ForPath(out, [&] { return LookAtReplaceTarget(out); }));
        entries.push_back({NewFileBeside(targets.back().path), targets.back().path,
                           patches[i].size(), Crc32(patches[i])});
    }
    ForPath(record, [&] {
        WriteWholeFile(record, EncodeRecord(entries));
        SyncFolderOf(record);
    });
    std::size_t made = 0; // the new files made so far
    try {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ReplaceTarget& t = targets[i];
            ForPath(outputs[i].path, [&] {
                // Only a name nothing stands at is taken.
                FileDescriptor out = OpenPath(
                    entries[i].temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                ++made;
                FillNewFile(std::move(out), t.exists ? t.info.st_mode & 07777 : NewFileMode(),
                            t.exists ? &t.info : nullptr, patches[i]);
            });
        }
    } catch (...) {
        for (std::size_t k = 0; k < made; ++k) {
            Calls().unlink(entries[k].temp.c_str());
        }
        RemoveRecord(record);
        throw;
    }
    std::vector<PatchWritten> written;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        try {
            const ReplaceTarget& t = targets[i];
            ForPath(outputs[i].path, [&] {
                RenameIntoPlace(entries[i].temp, t.path, t.exists ? &t.info : nullptr);
            });
        } catch (...) {
            // Those renamed before it get their old content back.
            for (std::size_t j = 0; j < i; ++j) {
                try {
                    if (before[j]) {
                        WriteWholeFile(outputs[j].path, *before[j]);
                    } else {
                        Calls().unlink(outputs[j].path.c_str());
                    }
                } catch (const IoError&) {
                    // The failure that stopped the export is the one to report.
                }
            }
            for (std::size_t k = i + 1; k < entries.size(); ++k) {
                Calls().unlink(entries[k].temp.c_str());
            }
            RemoveRecord(record);
            throw;
        }
        written.push_back({outputs[i], patches[i].size()});
    }
    for (const RecordEntry& e : entries) {
        SyncFolderOf(e.target); // the new names last before the record goes
    }
    RemoveRecord(record);
    return written;
}

} // namespace

std::string PatchRecordPath(const std::string& image) {
    return ResolvedPath(image) + "_patching";
}

PatchRecovery FinishInterruptedExport(const std::string& image) {
    PatchRecovery result;
    const std::string record = PatchRecordPath(image);
    result.record = record;
    if (!SomethingAt(record)) {
        return result;
    }
    std::optional<std::vector<RecordEntry>> entries;
    if (const auto bytes = ReadOurs(record, kRecordLimit)) {
        entries = RecordReader(*bytes).Read();
    }
    // Only our own new files, beside the outputs they were made for.
    for (const RecordEntry& e : entries ? *entries : std::vector<RecordEntry>{}) {
        if (!IsNewFileName(e.temp) || !SamePathText(FolderOf(e.temp), FolderOf(e.target))) {
            entries.reset();
            break;
        }
    }
    if (!entries) {
        result.outcome = PatchRecovery::Outcome::LeftAlone;
        return result;
    }
    struct State {
        bool temp = false;     // our new file is there
        bool complete = false; // and holds the whole new patch
        bool done = false;     // the output holds the new patch already
    };
    std::vector<State> states;
    bool forward = true;
    bool anyDone = false;
    for (const RecordEntry& e : *entries) {
        State s;
        FileStat target {};
        const bool targetThere = Calls().stat(e.target.c_str(), &target) == 0;
        const FileStat* owner = targetThere ? &target : nullptr;
        s.temp = OursAt(e.temp, nullptr, owner);
        s.complete = s.temp && Holds(ReadOurs(e.temp, std::min<std::uint64_t>(e.size, WholeFileLimit), owner),
                                     e.size, e.crc);
        if (targetThere && S_ISREG(target.st_mode) &&
            static_cast<std::uint64_t>(target.st_size) == e.size) {
            try {
                s.done = Holds(ReadWholeFile(e.target), e.size, e.crc);
            } catch (const IoError&) {
                s.done = false;
            }
        }
        forward = forward && (s.complete || s.done);
        anyDone = anyDone || s.done;
        states.push_back(s);
        result.outputs.push_back(e.target);
    }
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const RecordEntry& e = (*entries)[i];
        const State& s = states[i];
        if (forward && s.complete && !s.done) {
            FileStat target {};
            const bool exists = Calls().stat(e.target.c_str(), &target) == 0;
            ForPath(e.target, [&] { RenameIntoPlace(e.temp, e.target, exists ? &target : nullptr); });
            SyncFolderOf(e.target);
        } else if (s.temp) {
            // A new file not to be used, or the old output a swap left
            // under the new file's name.
            Calls().unlink(e.temp.c_str());
        }
    }
    RemoveRecord(record);
    result.outcome = forward   ? PatchRecovery::Outcome::Finished
                     : anyDone ? PatchRecovery::Outcome::Unfinishable
                               : PatchRecovery::Outcome::TakenBack;
    return result;
}

std::vector<PatchWritten> ExportPatches(const std::string& image, const std::string& base,
                                        const std::vector<PatchOutput>& outputs, bool replace) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& out = outputs[i].path;
        RefuseInputAsOutput(out, image, {base});
        if (SameDestination(out, PatchRecordPath(image))) {
            throw IoError(iocode::Refused,
                          "Refusing to write over the image's record of unfinished patches")
                .About(out);
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (SameDestination(out, outputs[j].path)) {
                throw IoError(iocode::Refused, "Two patches would be written to one file")
                    .About(out);
            }
        }
        CheckOutput(out, replace);
        // A folder that is not there fails every output alike: before any.
        FileStat folder {};
        if (Calls().stat(FolderOf(out).c_str(), &folder) != 0) {
            throw IoError::FromErrno(errno).About(out);
        }
        if (!S_ISDIR(folder.st_mode)) {
            throw IoError::FromCode(iocode::InvalidFilename).About(out);
        }
    }
    const Bytes target = ReadWholeFileOf(image);
    const Bytes original = ReadWholeFileOf(base);
    // Every patch is made before any is written, so one that cannot be made
    // leaves no other behind.
    std::vector<Bytes> patches;
    for (const PatchOutput& output : outputs) {
        patches.push_back(output.kind == PatchKind::Ips ? CreateIps(original, target)
                                                        : CreateBps(original, target));
    }
    // What each output held, so that a later one's failure takes the
    // earlier ones back: all are written or none.
    std::vector<std::optional<Bytes>> before;
    for (const PatchOutput& output : outputs) {
        FileStat info {};
        before.push_back(Calls().stat(output.path.c_str(), &info) == 0
                             ? std::optional<Bytes>(ReadWholeFileOf(output.path))
                             : std::nullopt);
    }
    if (outputs.size() > 1) {
        return WriteOutputsTogether(image, outputs, patches, before, replace);
    }
    std::vector<PatchWritten> written;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        WriteNewFile(outputs[i].path, patches[i], replace);
        written.push_back({outputs[i], patches[i].size()});
    }
    return written;
}

std::string PatchExtension(PatchKind kind) {
    return kind == PatchKind::Bps ? ".bps" : ".ips";
}

namespace {
/// Letter case aside (.NES is as common as .nes); the extensions are
/// plain ASCII, so only its letters fold, whatever the locale.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [&](char a, char b) { return lower(a) == lower(b); });
}
} // namespace

std::string PatchPathFor(const std::string& image, PatchKind kind) {
    std::string path = image;
    if (EndsWithNoCase(path, ".nes")) {
        path.resize(path.size() - 4);
    }
    return path + PatchExtension(kind);
}

std::string PatchNameForFormat(const std::string& name, PatchKind kind) {
    const std::string other = PatchExtension(kind == PatchKind::Bps ? PatchKind::Ips : PatchKind::Bps);
    if (!EndsWithNoCase(name, other)) {
        return name;
    }
    return name.substr(0, name.size() - other.size()) + PatchExtension(kind);
}

PatchPrefill ExportPrefill(const std::string& image) {
    PatchPrefill prefill;
    prefill.base = DefaultPatchBase(image);
    prefill.baseNote =
        prefill.base == OriginalPath(image)
            ? "From the original: the image as it was when this editor first opened it."
            : "From the backup: there is no original of this image.";
    prefill.patch = PatchPathFor(image, prefill.kind);
    return prefill;
}

std::string ExportFileTyped(const std::string& image, const std::string& typed) {
    return PathBeside(image, typed);
}

bool BaseNoteApplies(const std::string& prefilledBase, const std::string& base) {
    return base == prefilledBase;
}

bool OutputStands(const std::string& path) {
    return LookAtReplaceTarget(path).exists;
}

} // namespace skyreef
