// Writes a demo ROM image: a synthetic iNES file of our own content with the
// editor's layout filled in, so the editor can be tried without the game.
// It is not the game and does not run on a console.
#include "demorom.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::cerr << "usage: skyreef-demo-rom OUT.nes\n"
                     "Writes a synthetic ROM image (not the game) for trying the editor.\n";
        return argc == 2 ? 0 : 2;
    }
    const auto bytes = skyreef::MakeDemoRom();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "skyreef-demo-rom: cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "Wrote " << bytes.size() << " bytes to " << argv[1]
              << " (a demo image, not the game)\n";
    return 0;
}
