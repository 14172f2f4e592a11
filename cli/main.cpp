// skyreef-cli: the editor's file operations from the command line.
#include "commands.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return skyreef::cli::Run(args, std::cout, std::cerr);
}
