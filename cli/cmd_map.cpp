// map: all 32 levels side by side in one PNG picture.
#include "commandtable.h"
#include "commands.h"
#include "imagefiles.h"
#include "printers.h"

#include "backup.h"
#include "fileops.h"
#include "ioerror.h"
#include "levelmap.h"
#include "levelmapimage.h"
#include "mapimage.h"
#include "outputfiles.h"
#include "patch.h"
#include "picturefile.h"
#include "picturenames.h"

#include <ostream>
#include <stdexcept>

namespace skyreef::cli {

namespace {

constexpr const char* kHelp = R"(Usage: skyreef-cli map ROM OUT.png [--pictures DIR] [--force]

Draws all 32 levels side by side into a PNG picture of 2048x496 pixels: a
16-pixel header row with the level numbers, then one 64-pixel column per
level (level 1 on the left, no gaps) of the level's eight 64x60 thumbnails,
slot 1 at the bottom as the editor shows a strip.

  --pictures DIR   the folder holding small/sNN.bmp (the editor's pictures).
                   Without it: the current folder if it holds small/ (as the
                   editor looks), else ./pictures, else the pictures folder of
                   the build tree the program was built in (../pictures
                   beside the program's folder).
  --force          replace OUT.png if it exists and is a regular file
                   (links followed); a folder, FIFO, device, socket or
                   link to nothing is never replaced, nor ROM's backup,
                   clean original or journal

ROM is read whole, up to 64 MiB.
)";

bool IsFolder(const std::string& path) {
    FileStat info{};
    return Calls().stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ProgramFolder() {
    const std::string exe = ProgramPath();
    return exe.empty() ? std::string() : FolderOf(exe);
}

std::string FindPictures() {
    std::vector<std::string> candidates = {".", "pictures"};
    if (std::string folder = ProgramFolder(); !folder.empty()) {
        candidates.push_back(folder + "/../pictures");
    }
    if (auto found = FindPicturesFolder(candidates, ThumbnailFolder() + "/")) {
        return *found;
    }
    throw std::runtime_error("no pictures found (looked for small/ in ., ./pictures and " +
                             candidates.back() + "); give the folder with --pictures DIR");
}

int RunMap(const Options& options, CommandContext& context) {
    RequirePositional(options, 2, 2, "ROM OUT.png");
    const std::string& path = options.positional[0];
    const std::string& output = options.positional[1];
    bool force = options.Has("--force");
    RefuseInputAsOutput(output, path, {});
    CheckOutput(output, force);

    std::string pictures;
    if (auto given = options.Value("--pictures")) {
        pictures = *given;
        const std::string thumbnails = PicturePath(pictures, ThumbnailFolder());
        if (!IsFolder(thumbnails)) {
            throw IoError::FromCode(iocode::FileNotFound).About(thumbnails);
        }
    } else {
        pictures = FindPictures();
    }
    const auto lock = LockImage(path);
    const RomValues layout = LookAtValues(path, ReadWholeFileOf(path));
    // A picture it cannot use is told with the reader's reason.
    const RgbImage map = RenderLevelMap(layout, pictures);
    WriteNewFile(output, EncodePng(map), force);
    context.changed = output + " was written";
    context.out << "Map: " << output << " (" << map.width << "x" << map.height
                << ", pictures from " << pictures << ")\n";
    return ExitOk;
}

} // namespace

const Command& MapCommand() {
    static const Command command{"map", "map ROM OUT.png",
                                 "all 32 levels side by side in one picture",
                                 kHelp, {"--force"}, {"--pictures"}, {"nes", "png"}, RunMap};
    return command;
}

} // namespace skyreef::cli
