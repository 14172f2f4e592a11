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

/// Runs one command line (without the program name), writing results to out
/// and messages to err; returns the exit status. When changed is given, it
/// receives what the command changed on disk ("the image was changed"), or
/// "" when it changed nothing. System errors are named in words while it
/// runs.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        std::string* changed = nullptr);

} // namespace skyreef::cli
