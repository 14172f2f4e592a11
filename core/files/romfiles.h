#pragma once

#include "bytefile.h"
#include "imagewrite.h"
#include "levelstrip.h"
#include "palette.h"
#include "romvalues.h"

#include <functional>
#include <string>
#include <vector>

namespace skyreef {

/// The whole content of a file as it is on disk now (the image, its clean
/// original), read only. Raises IoError with the window's own words.
std::vector<std::uint8_t> FileContent(const std::string& path);

/// What stands at an image's path now, for telling another program's
/// change: its whole content (Read); no regular file (Gone); a write under
/// way or killed, whose journal stands, that its lock's next holder finishes
/// (Busy); or a file that cannot be read now (Unreadable). Never throws.
struct ImageLook {
    enum class State : std::uint8_t { Read, Gone, Busy, Unreadable };
    State state = State::Unreadable;
    std::vector<std::uint8_t> bytes;
};
ImageLook LookAtImage(const std::string& path) noexcept;

/// The file's own name, without its folder, as messages name it.
std::string NameOf(const std::string& path);

/// The editor's file side: the ROM handle, the two backup readers and the
/// restore marker that tells shut-down which reader to close. Each method is
/// one file step of a window command; failures raise IoError and leave done
/// what was done before them.
class RomFiles {
public:
    /// Which backup reader was used last (0: neither yet).
    enum Marker { NoRestore = 0, PaletteRestored = 2, LevelRestored = 3 };

    /// Binds the ROM handle to a newly chosen ROM image.
    void BindRom(const std::string& path);
    /// Opens the ROM handle anew and reads a level's strip through it.
    void LoadLevel(int level, const StripSlotSink& sink);
    /// Opens the ROM handle anew; writes the strip, then lives and rolls
    /// (see WriteImage). Returns what the user is told besides.
    std::vector<std::string> SaveLevel(int level, const Strip& codes, std::uint8_t lives,
                                       std::uint8_t rolls);
    /// Opens the ROM handle anew and writes the runs runs() gives under the
    /// lock, all or nothing, through the roll-back journal (see journal.h).
    ImageWritten WriteAllOrNothing(const std::function<std::vector<ByteRun>()>& runs);
    /// Keeps the clean original from the open ROM handle (see KeepOriginal).
    void KeepOriginal();
    /// Reads the lives and rolls through the already open ROM handle.
    void ReadLivesAndRolls(const std::function<void(std::uint8_t)>& onLives,
                           const std::function<void(std::uint8_t)>& onRolls);

    /// Copies the ROM image over its backup; false if the copy failed.
    bool MakeBackup();
    /// Copies the backup over the ROM image; false if the copy failed.
    bool RestoreRomFile();
    /// Reads a level's strip from the backup through the level reader.
    void RestoreLevel(int level, const StripSlotSink& sink);

    void LoadPalette(const SwatchSink& sink);
    /// Writes every square that has a colour; a square never loaded keeps
    /// the file's byte.
    std::vector<std::string> SavePalette(const PaletteSquares& squares);
    /// Reads the backup's palette block; the caller marks it done with
    /// MarkPaletteRestored once it has reported the outcome.
    void RestorePalette(const SwatchSink& sink);
    void MarkPaletteRestored() { marker_ = PaletteRestored; }

    /// Closes the ROM handle and the reader the marker names, where open.
    /// Never throws: it runs while the program ends.
    void Shutdown() noexcept;

    const std::string& RomPath() const { return romPath_; }

private:
    std::string romPath_;
    ByteFile rom_;
    ByteFile levelReader_;
    ByteFile paletteReader_;
    int marker_ = NoRestore;
};

} // namespace skyreef
