// Draws the tile pictures the editor loads: <out>/big/logo.bmp, <out>/big/NN.bmp and
// <out>/small/sNN.bmp for every tile code NN.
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
