#pragma once

#include <string>

namespace skyreef {

/// The backup of a ROM image: its path with "_backup" appended.
std::string BackupPath(const std::string& romPath);

/// The clean original of a ROM image: its path with "_original" appended.
/// It holds the image as it was when this editor first opened or changed
/// it, and is never written again, so a patch made from it carries every
/// edit of every session.
std::string OriginalPath(const std::string& romPath);

/// What stands at the original's path: the original (a file), nothing
/// yet, or something else that is left alone and never taken as one.
enum class OriginalState { Kept, None, Blocked };
OriginalState StateOfOriginal(const std::string& romPath);

/// Where a patch starts from when none is named: the original when one is
/// kept, else the backup.
std::string DefaultPatchBase(const std::string& romPath);

/// How a whole-file copy ended: in place, or not and why not.
struct CopyOutcome {
    bool done = false;
    std::string reason; // the system's reason when not done ("Disk full", ...)
};

/// Copies the ROM image over its backup file. True when the whole copy is
/// in place; never throws.
bool CreateBackup(const std::string& romPath);

/// Makes the original from the image (or from the image open on sourceFd)
/// when nothing stands at its path; anything there is left alone. A copy
/// that fails leaves nothing; never throws.
void KeepOriginal(const std::string& romPath);
void KeepOriginalFrom(int sourceFd, const std::string& romPath);

/// Copies the backup file over the ROM image. True when the whole copy is
/// in place; on failure the ROM image is left as it was. Never throws.
bool RestoreRomImage(const std::string& romPath);

/// Whole-file copy that replaces target only once the full content has been
/// written and synced, so a failure half-way never leaves a cut-short
/// target. Only a regular file is copied, and only a regular file (or
/// nothing) at target is replaced; a folder, FIFO, device, socket or a link
/// to nothing there is left untouched. Refuses a target the user may not
/// write, as an in-place copy would. Never throws.
CopyOutcome CopyWholeFile(const std::string& source, const std::string& target);

/// The same from a file already open for reading on sourceFd, so a command
/// copies exactly the file it then works on.
CopyOutcome CopyOpenFile(int sourceFd, const std::string& target);

} // namespace skyreef
