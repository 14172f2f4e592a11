#include "demorom.h"

namespace skyreef {

// The image ld65 linked, embedded by the build (demoimage.cpp).
extern const std::size_t DemoImageSize;
extern const unsigned char DemoImage[];

std::vector<std::uint8_t> MakeDemoRom() {
    return std::vector<std::uint8_t>(DemoImage, DemoImage + DemoImageSize);
}

} // namespace skyreef
