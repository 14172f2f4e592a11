#pragma once

#include "fileops.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

/// The editor's own folder of copies made for playing: made on first use
/// under the system's temporary folder with a name of its own, its owner's
/// only. Each copy gets a fresh subfolder, so an emulator still running an
/// earlier copy never has its file written over. Remove takes the folder
/// away with what is in it; a folder left by a killed editor stays where
/// it is (nothing tells it apart from a running one's for sure).
class PlayFolder {
public:
    PlayFolder() = default;
    PlayFolder(const PlayFolder&) = delete;
    PlayFolder& operator=(const PlayFolder&) = delete;

    /// Writes content as a new file named name in a new subfolder, whole
    /// or not at all; returns its path. A folder of ours that is gone or
    /// was replaced meanwhile is left to whoever did it and a new one is
    /// made. Raises IoError.
    std::string WriteCopy(const std::string& name, const std::vector<std::uint8_t>& content);

    /// Removes the folder and everything in it, following no link and
    /// leaving what is not ours (see RemoveFolderTree). True when it is
    /// gone or was never made. Never throws.
    bool Remove() noexcept;

    /// The folder; empty before the first copy.
    const std::string& Path() const { return root_; }

private:
    /// True while root_ still names the folder made, itself and not a link.
    bool StillOurs() const;

    std::string root_;
    FileStat made_{};
    unsigned copies_ = 0;
};

/// Whether saving a copy of image's document at output would replace a
/// file there. Refuses, even with leave to replace, the image itself (by
/// any name) and its companions: the backup, the clean original, the
/// roll-back journal and the record of unfinished patches; and anything
/// but a regular file or nothing at output. Raises IoError about output.
bool CopyOutputStands(const std::string& image, const std::string& output);

/// Writes content at output, refused as CopyOutputStands refuses, whole or
/// not at all: an existing file is replaced only with replace (a link to
/// one stays a link; the file it names gets the content and keeps its
/// mode). Raises IoError about output.
void WriteDocumentCopy(const std::string& image, const std::string& output,
                       const std::vector<std::uint8_t>& content, bool replace);

} // namespace skyreef
