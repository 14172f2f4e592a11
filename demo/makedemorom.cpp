// Writes the demo image: a small NES program of our own with the editor's
// regions in place, so the editor can be tried without the game and its
// edits seen in any NES emulator.
#include "demorom.h"
#include "fileops.h"
#include "ioerror.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    const std::vector<std::string> args = skyreef::ProgramArguments(argc, argv);
    skyreef::UseUtf8Console();
    if (args.size() != 1 || args[0] == "--help") {
        std::cerr << "usage: skyreef-demo-rom OUT.nes\n"
                     "Writes a demo image (not the game) for trying the editor: a small NES\n"
                     "program that shows its levels, palette, lives and rolls.\n";
        return args.size() == 1 ? 0 : 2;
    }
    const auto bytes = skyreef::MakeDemoRom();
    try {
        skyreef::WriteWholeFile(args[0], bytes);
    } catch (const skyreef::IoError& e) {
        std::cerr << "skyreef-demo-rom: cannot write " << args[0] << ": " << e.what() << "\n";
        return 1;
    }
    std::cout << "Wrote " << bytes.size() << " bytes to " << args[0]
              << " (a demo image, not the game)\n";
    return 0;
}
