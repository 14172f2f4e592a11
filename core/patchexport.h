#pragma once

#include "patch.h"

#include <cstddef>
#include <string>
#include <vector>

namespace skyreef {

/// One patch file to write: IPS or BPS, and where.
struct PatchOutput {
    PatchKind kind = PatchKind::Bps;
    std::string path;
};

/// A patch that was written, and its size in bytes.
struct PatchWritten {
    PatchOutput output;
    std::size_t size = 0;
};

/// Patch export, for the window and the tool alike: makes each patch from
/// base to the image as it is on disk, then writes them. Every output is
/// checked before anything is read or made: none may name an input (the
/// image or the base) or the image's backup, clean original or journal,
/// two may not name one file, and an existing file is
/// replaced only with replace; each output's folder must be there. They are
/// written all or none: when one fails, those written before it are taken
/// back (removed, or given their old content). Raises FileError ("<why>: <path>") or a
/// PatchError.
std::vector<PatchWritten> ExportPatches(const std::string& image, const std::string& base,
                                        const std::vector<PatchOutput>& outputs, bool replace);

} // namespace skyreef
