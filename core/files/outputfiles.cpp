#include "outputfiles.h"

#include "backup.h"
#include "fileops.h"
#include "journal.h"

#include <optional>

namespace skyreef {

namespace {

/// What stands at an output path: nothing (a new file), or a regular file
/// whose information is returned. Anything else is refused here.
std::optional<FileStat> LookAtOutput(const std::string& path, bool replace) {
    ForPath(path, [&] { RequireNoNul(path); });
    const PathLook look = LookAtPath(path);
    if (look.what == PathLook::What::Nothing) {
        return std::nullopt; // nothing there; making it reports any other problem
    }
    const FileStat& info = look.info;
    if (look.what == PathLook::What::LinkToNothing) {
        throw IoError(iocode::Refused,
                      "Refusing to write over a link to nothing (only a regular file is replaced)")
            .About(path);
    }
    if (!S_ISREG(info.st_mode)) {
        // Replacing a device node or FIFO by a file would break what uses it.
        throw IoError(iocode::NotRegularFile, "Refusing to write over " + KindOf(info) +
                                                  " (only a regular file is replaced)")
            .About(path);
    }
    if (!replace) {
        throw IoError(iocode::Refused, "File exists (add --force to replace it)").About(path);
    }
    return info;
}

/// Where a path would write: the file it names once links, "." and ".."
/// are resolved, or for a new file its resolved folder and its name.
std::string Destination(const std::string& path) {
    FileStat info {};
    if (Calls().stat(path.c_str(), &info) == 0) {
        return ResolvedPath(path);
    }
    return ResolvedPath(FolderOf(path)) + "/" + FileNameOf(path);
}

} // namespace

std::vector<std::uint8_t> ReadWholeFileOf(const std::string& path) {
    return ForPath(path, [&] { return ReadWholeFile(path); });
}

void CheckOutput(const std::string& path, bool replace) {
    LookAtOutput(path, replace);
}

void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& content, bool replace) {
    // Looked at again, though the command checked before its work, so the
    // check is as fresh as it can be.
    LookAtOutput(path, replace);
    ForPath(path, [&] { WriteWholeFile(path, content); });
}

bool SameFile(const std::string& a, const std::string& b) {
    FileStat sa {};
    FileStat sb {};
    return Calls().stat(a.c_str(), &sa) == 0 && Calls().stat(b.c_str(), &sb) == 0 &&
           SameFile(sa, sb);
}

bool SameDestination(const std::string& a, const std::string& b) {
    return SameFile(a, b) || SamePathText(Destination(a), Destination(b));
}

void RefuseInputAsOutput(const std::string& output, const std::string& image,
                         const std::vector<std::string>& otherInputs) {
    std::vector<std::string> inputs = otherInputs;
    inputs.push_back(image);
    for (const std::string& input : inputs) {
        if (output == input || SameFile(output, input)) {
            throw IoError(iocode::Refused, "Refusing to write over an input file").About(output);
        }
    }
    // The image's own companions: what set and the window keep beside it,
    // by the real file's name and by what stands there (device and inode).
    const std::pair<std::string, const char*> kept[] = {
        {BackupPath(image), "the image's backup"},
        {BackupPath(CompanionBase(image)), "the image's backup"},
        {OriginalPath(image), "the image's clean original"},
        {OriginalMissingPath(image), "the image's clean original"},
        {JournalPath(image), "the image's roll-back journal"},
        {UnmatchedJournalPath(image), "the image's roll-back journal"},
    };
    for (const auto& [path, what] : kept) {
        if (SameDestination(output, path)) {
            throw IoError(iocode::Refused, std::string("Refusing to write over ") + what)
                .About(output);
        }
    }
}

} // namespace skyreef
