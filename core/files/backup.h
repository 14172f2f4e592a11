#pragma once

#include <string>

namespace skyreef {

/// The backup of a ROM image: its path with "_backup" appended.
std::string BackupPath(const std::string& romPath);

/// The clean original of a ROM image: the name of its real file (symbolic
/// links followed) with "_original" appended. It holds the image as it was
/// when this editor first opened or changed it, and is never written
/// again, so a patch made from it carries every edit of every session.
std::string OriginalPath(const std::string& romPath);

/// The mark left beside the image when the original could not be made
/// before a change: the original's name with ".missing". While it stands,
/// no original is made (it would hold the changed image) and patches start
/// from the backup.
std::string OriginalMissingPath(const std::string& romPath);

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
/// in place; never throws. A half-written image (see journal.h) or a
/// backup that is a companion is never copied.
bool CreateBackup(const std::string& romPath);

/// Makes the original from the image open on sourceFd when nothing stands
/// at its path, no missing-mark stands beside it and the image is not
/// half-written; anything at its path is left alone. A copy that fails
/// leaves nothing; before a change (beforeChange) it leaves the
/// missing-mark instead, so no later command takes the original from the
/// changed image. Returns what the user is told then ("" when nothing);
/// never throws.
std::string KeepOriginal(int sourceFd, const std::string& romPath, bool beforeChange);

/// True when the image's backup is, by device and inode, the clean
/// original or the journal: copying over it would rewrite them.
bool BackupIsACompanion(const std::string& romPath);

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
