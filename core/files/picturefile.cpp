#include "picturefile.h"

#include "fileops.h"

namespace skyreef {

RgbImage ReadBmpFile(const std::string& path) {
    return DecodeBmp(ReadWholeFile(path));
}

} // namespace skyreef
