#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skyreef::cli {

inline constexpr int ExitOk = 0;
/// A file could not be read or written, or a patch does not fit the file.
inline constexpr int ExitFailure = 1;
/// The command line itself is wrong; nothing was written.
inline constexpr int ExitUsage = 2;
/// The work was done (an image changed, an output written) but its report
/// could not be written to standard output.
inline constexpr int ExitReportLost = 3;

/// diff's statuses, as other tools that compare files give them: 0 the
/// images are equal, 1 they differ, 2 they cannot be compared (its
/// failures, the command line's and a report that cannot be written).
inline constexpr int ExitDiffer = 1;
inline constexpr int ExitCannotCompare = 2;

/// Runs one command line (without the program name), writing results to out
/// and messages to err; returns the exit status. When changed is given, it
/// receives what the command changed on disk ("the image was changed"), or
/// "" when it changed nothing. System errors are named in words while it
/// runs.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        std::string* changed = nullptr);

/// The status a command line gives when it fails, its report included:
/// ExitFailure, or for diff ExitCannotCompare.
int FailureStatus(const std::vector<std::string>& args);

} // namespace skyreef::cli
