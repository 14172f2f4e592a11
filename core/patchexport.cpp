#include "patchexport.h"

#include "outputfiles.h"

#include <optional>

namespace skyreef {

std::vector<PatchWritten> ExportPatches(const std::string& image, const std::string& base,
                                        const std::vector<PatchOutput>& outputs, bool replace) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& out = outputs[i].path;
        for (const std::string& input : {image, base}) {
            if (out == input || SameFile(out, input)) {
                throw FileError("Refusing to write over an input file", out);
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (SameDestination(out, outputs[j].path)) {
                throw FileError("Two patches would be written to one file", out);
            }
        }
        CheckOutput(out, replace);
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
    std::vector<PatchWritten> written;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        WriteNewFile(outputs[i].path, patches[i], replace);
        written.push_back({outputs[i], patches[i].size()});
    }
    return written;
}

} // namespace skyreef
