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

} // namespace clitest
