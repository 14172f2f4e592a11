/*
 * Reads BMP pictures from disk and finds which of several folders holds a given picture or
 * subfolder, checking the folders in order through stat, which follows links.
 */
#include "picturefile.h"

#include "fileops.h"
#include "picturenames.h"

namespace skyreef {

RgbImage ReadBmpFile(const std::string& path) {
    return DecodeBmp(ReadWholeFile(path));
}

std::optional<std::string> FindPicturesFolder(const std::vector<std::string>& folders,
                                              const std::string& sign) {
    // A trailing '/' asks for a folder: "small/" is looked up as "small" and must stat as a
    // directory, while any other sign only has to exist.
    const bool wantsFolder = !sign.empty() && sign.back() == '/';
    const std::string name = wantsFolder ? sign.substr(0, sign.size() - 1) : sign;
    for (const std::string& folder : folders) {
        FileStat info{};
        if (Calls().stat(PicturePath(folder, name).c_str(), &info) == 0 &&
            (!wantsFolder || S_ISDIR(info.st_mode))) {
            return folder;
        }
    }
    return std::nullopt;
}

} // namespace skyreef
