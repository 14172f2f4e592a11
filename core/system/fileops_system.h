#pragma once

// The parts of the file layer that differ by system, for the layer's own
// sources: fileops.cpp holds what both systems share and calls these;
// fileops_posix.cpp and fileops_win.cpp each define them once.
#include "fileops.h"

#include <cstddef>
#include <string>
#include <vector>

namespace skyreef {

[[noreturn]] void ThrowErrno(int err);

namespace native {

/// Where path's last separator stands ('/', and on Windows '\\' too);
/// npos when it has none.
std::size_t LastSeparator(const std::string& path);

/// name in folder: a separator between them unless the folder ends in one
/// (a root such as "/" or "C:\\") or, on Windows, names a drive's current
/// folder ("C:").
std::string InFolder(const std::string& folder, const std::string& name);

long ProcessId();

/// The names in folder; empty when it cannot be listed.
std::vector<std::string> NamesIn(const std::string& folder);

/// True when the temporary file at path, named after process pid, is a
/// leftover of a killed command and may be removed.
bool TempIsStale(const std::string& path, long pid);

/// Marks a temporary file on fd as in use for as long as it is open.
void HoldTemp(int fd);

/// The plain rename: over whatever stands at to. from is removed when it
/// fails. Raises IoError.
void PlainRenameOver(const std::string& from, const std::string& to);

/// The handle CreateWholeFile returns for the file it made on made and
/// gave target's name.
FileDescriptor HandleAfterNaming(const std::string& target, FileDescriptor made);

} // namespace native
} // namespace skyreef
