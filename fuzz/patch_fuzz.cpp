// Patches and pictures from untrusted files: any patch applied to any image,
// and any bytes read as a BMP, must end in a result or in the reader's own
// error, never a crash; a patch made from two images must rebuild the second.

#include "bmpfile.h"
#include "fileops.h"
#include "ioerror.h"
#include "patch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace skyreef;

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const int mode = data[0] % 3;
    // The rest splits in two at a point the input chooses.
    const std::size_t rest = size - 2;
    const std::size_t cut = rest == 0 ? 0 : data[1] % (rest + 1);
    const Bytes first(data + 2, data + 2 + cut);
    const Bytes second(data + 2 + cut, data + size);

    switch (mode) {
    case 0: // a patch of any shape applied to an image
        try {
            ApplyPatch(first, second, skyreef::WholeFileLimit);
        } catch (const IoError& e) {
            Require(e.Code() == iocode::BadPatch, "a patch refused for no fault of its own");
        }
        break;
    case 1: // any bytes as a picture
        try {
            const RgbImage image = DecodeBmp(second);
            Require(image.pixels.size() == static_cast<std::size_t>(image.width) *
                                               static_cast<std::size_t>(image.height),
                    "a picture whose pixels do not fill it");
        } catch (const IoError& e) {
            Require(e.Code() == iocode::BadPicture, "a picture refused for no fault of its own");
        }
        break;
    default: { // made from two images, a patch rebuilds the second
        Require(ApplyBps(first, CreateBps(first, second), skyreef::WholeFileLimit) == second, "BPS did not rebuild");
        Require(ApplyBps(first, CreateBpsLinear(first, second), skyreef::WholeFileLimit) == second,
                "linear BPS did not rebuild");
        Require(ApplyIps(first, CreateIps(first, second)) == second, "IPS did not rebuild");
        break;
    }
    }
    return 0;
}
