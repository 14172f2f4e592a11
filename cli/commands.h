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

/// Runs one command line (without the program name), writing results to out
/// and messages to err; returns the exit status.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace skyreef::cli
