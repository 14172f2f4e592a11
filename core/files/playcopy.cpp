/*
 * Keeps a private temporary folder for play copies and guards document-copy saves against landing
 * on the image or its companions. Before each write, WriteCopy checks by file identity that the
 * folder is still the one it made, and makes a new one if not; each copy then goes in a freshly
 * numbered subfolder. Remove deletes the tree against the same recorded identity.
 */
#include "playcopy.h"

#include "ioerror.h"
#include "outputfiles.h"
#include "patchexport.h"

#include <cerrno>

namespace skyreef {

// Compares the entry at root_, looked at without following a link, with the identity made_
// recorded when the folder was made; an empty root_ means none was made yet.
bool PlayFolder::StillOurs() const {
    FileStat now{};
    return !root_.empty() && LookAtOwnEntry(root_, now) && S_ISDIR(now.st_mode) &&
           SameFile(now, made_);
}

std::string PlayFolder::WriteCopy(const std::string& name,
                                  const std::vector<std::uint8_t>& content) {
    if (!StillOurs()) {
        // Whatever stands at the old name now is not ours to use or remove.
        root_ = MakeUniqueFolder(TemporaryFolder(), "skyreef-play-");
        // made_ must hold the new folder's identity before any copy goes in, or StillOurs and
        // Remove could not recognise it later; root_ is cleared so that the next call tries a new
        // folder.
        if (!LookAtOwnEntry(root_, made_)) {
            const std::string made = root_;
            root_.clear();
            throw IoError::FromErrno(errno).About(made);
        }
        copies_ = 0;
    }
    // A name someone else took in our folder is passed over, not used.
    std::string sub;
    // copies_ keeps rising across calls, so each copy takes the next number; EEXIST moves on to
    // the next number, and after 101 tries the error is raised.
    for (int attempt = 0;; ++attempt) {
        sub = PathIn(root_, std::to_string(++copies_));
        try {
            MakeFolder(sub);
            break;
        } catch (const IoError& e) {
            if (e.SystemError() != EEXIST || attempt == 100) {
                throw;
            }
        }
    }
    const std::string copy = PathIn(sub, name);
    ForPath(copy, [&] {
        CreateWholeFile(copy, [&](int fd) {
            WriteAll(fd, content.data(), content.size());
        }).Close();
    });
    return copy;
}

bool PlayFolder::Remove() noexcept {
    if (root_.empty()) {
        return true;
    }
    if (!RemoveFolderTree(root_, made_)) {
        return false;
    }
    root_.clear();
    return true;
}

namespace {

void RefuseCompanionAsCopy(const std::string& image, const std::string& output) {
    RefuseInputAsOutput(output, image, {});
    // The record of unfinished patches is refused here on top of what RefuseInputAsOutput refuses.
    if (SameDestination(output, PatchRecordPath(image))) {
        throw IoError(iocode::Refused,
                      "Refusing to write over the image's record of unfinished patches")
            .About(output);
    }
}

} // namespace

bool CopyOutputStands(const std::string& image, const std::string& output) {
    RefuseCompanionAsCopy(image, output);
    return OutputStands(output);
}

void WriteDocumentCopy(const std::string& image, const std::string& output,
                       const std::vector<std::uint8_t>& content, bool replace) {
    RefuseCompanionAsCopy(image, output);
    WriteNewFile(output, content, replace);
}

} // namespace skyreef
