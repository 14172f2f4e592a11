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

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace skyreef::cli {

namespace {

constexpr const char* kHelp = R"(Usage: skyreef-cli map ROM OUT.png [--pictures DIR] [--force]

Draws all 32 levels side by side into a PNG picture of 2048x496 pixels: a
16-pixel header row with the level numbers (14 pixels high), then one
64-pixel column per level (level 1 on the left, no gaps) of the level's
eight 64x60 thumbnails, slot 1 at the bottom as the editor shows a strip.
A tile that differs from ROM_original, the clean original kept beside the
image, is marked as in the editor's level map: a blue dot ringed in white
in its top right corner. Without an original nothing is marked, and the
report says so.

  --pictures DIR   the folder holding small/sNN.bmp (the editor's pictures).
                   Without it: the current folder if it holds small/ (as the
                   editor looks), else ./pictures, else the pictures folder of
                   the build tree the program was built in (../pictures
                   beside the program's folder).
  --force          replace OUT.png if it exists and is a regular file
                   (links followed); a folder, FIFO, device, socket or
                   link to nothing is never replaced, nor ROM's backup,
                   clean original or journal

ROM and its original are read whole, up to 64 MiB each. An original that
cannot be read is told on standard error, and the map is drawn unmarked.
)";

// Uses stat through Calls(), so links are followed. Any stat failure counts as not a folder.
bool IsFolder(const std::string& path) {
    FileStat info{};
    return Calls().stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Empty when ProgramPath cannot tell the program's path, which drops the build-tree candidate.
std::string ProgramFolder() {
    const std::string exe = ProgramPath();
    return exe.empty() ? std::string() : FolderOf(exe);
}

// Tries the current folder, then ./pictures, then ../pictures beside the program's folder, in that
// order. The message names candidates.back(), which is just "pictures" when no program folder is
// known.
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
    // A given --pictures folder is checked for its thumbnail folder at once. So a wrong path fails
    // with FileNotFound naming that folder, before the image is locked or read.
    if (auto given = options.Value("--pictures")) {
        pictures = *given;
        const std::string thumbnails = PicturePath(pictures, ThumbnailFolder());
        if (!IsFolder(thumbnails)) {
            throw IoError::FromCode(iocode::FileNotFound).About(thumbnails);
        }
    } else {
        pictures = FindPictures();
    }
    // The lock is taken only after the pictures are found and is held until the map is written.
    const auto lock = LockImage(path);
    const RomValues layout = LookAtValues(path, ReadWholeFileOf(path));
    std::string marked = "no original to mark changes against";
    MapMarks marks{};
    // Marks are made only when an original is kept. Otherwise marks stays all false, as
    // value-initialised, and the report says there is no original.
    if (StateOfOriginal(path) == OriginalState::Kept) {
        // The marks only add to the map: one that cannot be made is told.
        try {
            marks = ChangedFromOriginal(layout, ReadWholeFileOf(OriginalPath(path)));
            // Sums the true flags over all strips. For example, two changed tiles in level 1 and
            // one in level 5 give "3 tiles marked as changed from ...".
            int count = 0;
            for (const auto& strip : marks) {
                count += static_cast<int>(std::count(strip.begin(), strip.end(), true));
            }
            marked = std::to_string(count) + (count == 1 ? " tile" : " tiles") +
                     " marked as changed from " + OriginalPath(path);
        } catch (const IoError& e) {
            PrintNotices({"warning: no tile is marked: " + e.Located()});
            marked = "no tile marked";
        }
    }
    // A picture it cannot use is told with the reader's reason.
    const RgbImage map = RenderLevelMap(layout, pictures, marks);
    // The PNG is encoded before WriteNewFile is called, so a failed encoding leaves no OUT.
    WriteNewFile(output, EncodePng(map), force);
    context.changed = output + " was written";
    context.out << "Map: " << output << " (" << map.width << "x" << map.height << ", pictures from "
                << pictures << "; " << marked << ")\n";
    return ExitOk;
}

} // namespace

const Command& MapCommand() {
    // Built once on first call; --force is a flag and --pictures takes a value.
    static const Command command{"map", "map ROM OUT.png",
                                 "all 32 levels side by side in one picture",
                                 kHelp, {"--force"}, {"--pictures"}, {"nes", "png"}, RunMap};
    return command;
}

} // namespace skyreef::cli
