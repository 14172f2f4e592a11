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

/// What a patch export killed while it wrote two or more outputs left,
/// once put right.
struct PatchRecovery {
    enum class Outcome {
        None,         // no export was interrupted
        Finished,     // every output now holds its new patch
        TakenBack,    // it stopped before any output was replaced: all are as they were
        Unfinishable, // its new files are gone: some outputs may be new, some old
        LeftAlone,    // something not of ours stands at the record's name
    };
    Outcome outcome = Outcome::None;
    std::vector<std::string> outputs; // the outputs it was writing
    std::string record;               // the record's path
};

/// Where an export of two or more outputs keeps, while it renames them
/// into place, the record of what it renames: beside the image's real
/// path, "<image>_patching".
std::string PatchRecordPath(const std::string& image);

/// Puts right an export of image's patches that was killed part-way,
/// holding the image's lock: from its record (ours by its mark and owner,
/// never read through a link), an export whose new files were all complete
/// is finished, any other is taken back (its new files removed); then the
/// record goes. A record that is not ours is left alone. Raises IoError
/// about an output that cannot be renamed (the record then stays).
PatchRecovery FinishInterruptedExport(const std::string& image);

/// ".bps" or ".ips".
std::string PatchExtension(PatchKind kind);

/// The patch file beside an image: its name with .bps or .ips in place of
/// .nes (added when the name has no .nes).
std::string PatchPathFor(const std::string& image, PatchKind kind);

/// The patch file's name once the format becomes kind: a name ending in
/// the other format's extension, as suggested, follows it; a name of the
/// user's own stays as it is.
std::string PatchNameForFormat(const std::string& name, PatchKind kind);

/// What the window's export starts from: the base when none is named (the
/// clean original, else the backup), the note said under it, the format
/// and the patch file beside the image.
struct PatchPrefill {
    std::string base;
    std::string baseNote;
    PatchKind kind = PatchKind::Bps;
    std::string patch;
};
PatchPrefill ExportPrefill(const std::string& image);

/// A file typed for an export (its base or its patch): beside the image,
/// unless the name says where it is.
std::string ExportFileTyped(const std::string& image, const std::string& typed);

/// Whether the note under the base speaks of the base given: it tells of
/// the prefilled one only.
bool BaseNoteApplies(const std::string& prefilledBase, const std::string& base);

/// Whether an output path names something that writing there would replace
/// (the regular file a link leads to counts; a link to nothing or anything
/// but a regular file is refused). Raises IoError.
bool OutputStands(const std::string& path);

/// Patch export, for the window and the tool alike: makes each patch from
/// base to the image as it is on disk, then writes them. Every output is
/// checked before anything is read or made: none may name an input (the
/// image or the base) or the image's backup, clean original or journal,
/// two may not name one file, and an existing file is
/// replaced only with replace; each output's folder must be there. They are
/// written all or none: when one fails, those written before it are taken
/// back (removed, or given their old content). Two or more are made as new
/// files beside their outputs first and listed in the image's record
/// (PatchRecordPath) before any is renamed into place, so a kill between
/// the renames is put right by FinishInterruptedExport. Raises IoError,
/// about the file at fault (Located: "<why>: <path>") or, for a patch that
/// cannot be made, about none (iocode::BadPatch).
std::vector<PatchWritten> ExportPatches(const std::string& image, const std::string& base,
                                        const std::vector<PatchOutput>& outputs, bool replace);

} // namespace skyreef
