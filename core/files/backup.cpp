#include "backup.h"

#include "fileops.h"
#include "ioerror.h"
#include "journal.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <vector>

namespace skyreef {

namespace {

constexpr std::size_t kChunk = 65536;

/// Copies everything from in (from its start) to out (at its position).
void CopyAll(int in, int out) {
    SeekTo(in, 0);
    std::vector<std::uint8_t> buf(kChunk);
    while (std::size_t n = ReadFully(in, buf.data(), buf.size())) {
        WriteAll(out, buf.data(), n);
    }
}

/// True when both files hold the same bytes.
bool SameContent(int a, int b) {
    SeekTo(a, 0);
    SeekTo(b, 0);
    std::vector<std::uint8_t> bufA(kChunk), bufB(kChunk);
    for (;;) {
        std::size_t na = ReadFully(a, bufA.data(), bufA.size());
        std::size_t nb = ReadFully(b, bufB.data(), bufB.size());
        if (na != nb || !std::equal(bufA.begin(), bufA.begin() + na, bufB.begin())) {
            return false;
        }
        if (na == 0) {
            return true;
        }
    }
}

/// Where a copy is going: a regular file the user may write, or nothing.
ReplaceTarget LookAtTarget(const std::string& target) {
    ReplaceTarget t = LookAtReplaceTarget(target);
    if (t.exists && Calls().access(t.path.c_str(), W_OK) != 0) {
        throw IoError::FromErrno(errno);
    }
    return t;
}

void CopyFileOver(int in, const std::string& targetPath) {
    const FileStat sourceInfo = StatOf(in);
    RequireRegular(sourceInfo);
    const ReplaceTarget target = LookAtTarget(targetPath);

    // A target that already holds these bytes needs no copy: skipping it
    // spares the disk a sync and a rename on every reopen of an unchanged ROM.
    if (target.exists && target.info.st_size == sourceInfo.st_size) {
        try {
            if (SameContent(in, OpenRegular(target.path, O_RDONLY).Get())) {
                return;
            }
        } catch (const IoError&) {
            // Unreadable: copy it anew.
        }
    }
    // A folder we may not create files in, holding a target we may write:
    // the only way left is to overwrite it in place.
    if (target.exists && Calls().access(FolderOf(target.path).c_str(), W_OK | X_OK) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS)) {
        OverwriteInPlace(target.path, sourceInfo.st_size, [in](int out) { CopyAll(in, out); });
        return;
    }
    const mode_t mode = (target.exists ? target.info.st_mode : sourceInfo.st_mode) & 07777;
    ReplaceFile(target.path, mode, target.exists ? &target.info : nullptr,
                [in](int out) { CopyAll(in, out); });
}

CopyOutcome Outcome(const std::function<void()>& copy) {
    try {
        copy();
        return {true, {}};
    } catch (const IoError& e) {
        return {false, e.what()};
    } catch (const std::bad_alloc&) {
        return {false, "Out of memory"};
    }
}

} // namespace

std::string BackupPath(const std::string& romPath) {
    return romPath + "_backup";
}

std::string OriginalPath(const std::string& romPath) {
    return CompanionBase(romPath) + "_original";
}

std::string OriginalMissingPath(const std::string& romPath) {
    return OriginalPath(romPath) + ".missing";
}

OriginalState StateOfOriginal(const std::string& romPath) {
    const std::string original = OriginalPath(romPath);
    FileStat info{};
    if (Calls().stat(original.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return OriginalState::Kept;
    }
    return SomethingAt(original) ? OriginalState::Blocked : OriginalState::None;
}

std::string DefaultPatchBase(const std::string& romPath) {
    return StateOfOriginal(romPath) == OriginalState::Kept ? OriginalPath(romPath)
                                                           : BackupPath(romPath);
}

std::string KeepOriginal(int sourceFd, const std::string& romPath, bool beforeChange) {
    const std::string original = OriginalPath(romPath);
    if (SomethingAt(original) || SomethingAt(OriginalMissingPath(romPath))) {
        return {};
    }
    if (ImageMayBeHalfWritten(romPath)) {
        return beforeChange ? "The clean original was not made: " + romPath +
                                  " may be half-written (a journal of it is beside it)"
                            : std::string();
    }
    const CopyOutcome copy = CopyOpenFile(sourceFd, original);
    if (copy.done || !beforeChange) {
        return {};
    }
    // The image is about to change: without a mark, a later command would
    // take the original from the changed image.
    static const std::string kMark =
        "SKYREEF NO ORIGINAL\nThe clean original could not be made before the image was first "
        "changed; patches start from the backup. Remove this file once you put an original "
        "in its place.\n";
    std::string notice =
        "The clean original could not be made (" + copy.reason + "): " + original;
    try {
        CreateWholeFile(OriginalMissingPath(romPath),
                        [](int fd) { WriteAll(fd, kMark.data(), kMark.size()); });
        notice += "; patch and diff start from the backup";
    } catch (const IoError& e) {
        notice += "; nor could the mark " + OriginalMissingPath(romPath) + " be made (" +
                  e.what() + ")";
    }
    return notice;
}

bool BackupIsACompanion(const std::string& romPath) {
    FileStat backup {};
    if (Calls().stat(BackupPath(romPath).c_str(), &backup) != 0) {
        return false;
    }
    for (const std::string& companion : {OriginalPath(romPath), JournalPath(romPath)}) {
        FileStat info {};
        if (Calls().stat(companion.c_str(), &info) == 0 && SameFile(info, backup)) {
            return true;
        }
    }
    return false;
}

bool CreateBackup(const std::string& romPath) {
    if (ImageMayBeHalfWritten(romPath) || BackupIsACompanion(romPath)) {
        return false;
    }
    return CopyWholeFile(romPath, BackupPath(romPath)).done;
}

bool RestoreRomImage(const std::string& romPath) {
    return CopyWholeFile(BackupPath(romPath), romPath).done;
}

CopyOutcome CopyWholeFile(const std::string& source, const std::string& target) {
    return Outcome([&] {
        RequireNoNul(target);
        FileDescriptor in = OpenRegular(source, O_RDONLY);
        CopyFileOver(in.Get(), target);
    });
}

CopyOutcome CopyOpenFile(int sourceFd, const std::string& target) {
    return Outcome([&] {
        RequireNoNul(target);
        // The caller goes on with the file: it gets its position back.
        const std::int64_t position = Calls().lseek(sourceFd, 0, SEEK_CUR);
        CopyFileOver(sourceFd, target);
        if (position >= 0) {
            SeekTo(sourceFd, position);
        }
    });
}

} // namespace skyreef
