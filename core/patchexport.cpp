#include "patchexport.h"

#include "outputfiles.h"

#include "fileops.h"

#include <cerrno>

#include <optional>

namespace skyreef {

std::vector<PatchWritten> ExportPatches(const std::string& image, const std::string& base,
                                        const std::vector<PatchOutput>& outputs, bool replace) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& out = outputs[i].path;
        RefuseInputAsOutput(out, image, {base});
        for (std::size_t j = 0; j < i; ++j) {
            if (SameDestination(out, outputs[j].path)) {
                throw FileError("Two patches would be written to one file", out);
            }
        }
        CheckOutput(out, replace);
        // A folder that is not there fails every output alike: before any.
        FileStat folder {};
        if (Calls().stat(FolderOf(out).c_str(), &folder) != 0) {
            throw FileError(IoError::FromErrno(errno).what(), out);
        }
        if (!S_ISDIR(folder.st_mode)) {
            throw FileError(IoErrorMessage(iocode::InvalidFilename), out);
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
    std::vector<PatchWritten> written;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        try {
            WriteNewFile(outputs[i].path, patches[i], replace);
        } catch (...) {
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
            throw;
        }
        written.push_back({outputs[i], patches[i].size()});
    }
    return written;
}

} // namespace skyreef
