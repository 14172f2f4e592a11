#include "levelmap.h"

#include "picturenames.h"

namespace skyreef {

std::string ThumbnailFolder() {
    const std::string any = ThumbnailPicture(0x00);
    return any.substr(0, any.find_last_of('/'));
}

} // namespace skyreef
