#pragma once

#include "commands.h"

#include <sstream>
#include <string>
#include <vector>

namespace clitest {

/// What one command line of the tool gave.
struct Result {
    int code;
    std::string out;
    std::string err;
};

/// Runs a command line in this process, as main would.
inline Result Cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = skyreef::cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

/// A path the build wrote down, as this system names it: a Windows build
/// made on a POSIX host (run under Wine) reaches the host's "/" as drive Z:,
/// and Windows' own separator is the backslash.
inline std::string NativePath(const std::string& path) {
#ifdef _WIN32
    std::string native = !path.empty() && path[0] == '/' ? "Z:" + path : path;
    for (char& c : native) {
        c = c == '/' ? '\\' : c;
    }
    return native;
#else
    return path;
#endif
}

/// The tile pictures the map command draws with.
inline std::string PicturesDir() {
    return NativePath(SKYREEF_PICTURES_DIR);
}

/// The built tool, to run as a program of its own (clitestprocess.h).
inline std::string ToolPath() {
    return NativePath(SKYREEF_CLI_EXE);
}

} // namespace clitest
