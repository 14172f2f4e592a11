// Draws the demo program's character data and the tile numbers it draws with:
// chrgen DATA_FILE INCLUDE_FILE
#include "chrart.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: chrgen DATA_FILE INCLUDE_FILE\n";
        return 2;
    }
    const auto data = chrart::characterData();
    std::ofstream chr(argv[1], std::ios::binary);
    chr.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    std::ofstream inc(argv[2], std::ios::binary);
    inc << chrart::tileNumbersSource();
    chr.close();
    inc.close();
    if (!chr || !inc) {
        std::cerr << "chrgen: cannot write " << argv[1] << " or " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
