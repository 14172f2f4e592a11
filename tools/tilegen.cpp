// Draws the tile pictures the editor loads into the given folder, under the names in
// core/rom/picturenames.h: the title screen, and a big picture and a thumbnail for every tile code.
#include "tileart.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "tilegen") << " OUTPUT_FOLDER\n";
        return 2;
    }
    try {
        tileart::writeAll(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "tilegen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
