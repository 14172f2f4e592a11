#pragma once

#include <string>

namespace skyreef {

/// The backup of a ROM image: its path with "_backup" appended.
std::string BackupPath(const std::string& romPath);

/// Copies the ROM image over its backup file. True when the whole copy is
/// in place; never throws.
bool CreateBackup(const std::string& romPath);

/// Copies the backup file over the ROM image. True when the whole copy is
/// in place; on failure the ROM image is left as it was. Never throws.
bool RestoreRomImage(const std::string& romPath);

/// Whole-file copy that replaces target only once the full content has been
/// written and synced, so a failure half-way never leaves a cut-short
/// target. Refuses a target the user may not write, as an in-place copy
/// would. Never throws.
bool CopyWholeFile(const std::string& source, const std::string& target);

} // namespace skyreef
