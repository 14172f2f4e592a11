/*
 * Gives the editor's window one call per file step: reading the image to check for changes,
 * loading and saving a level's strip and the palette through the ROM handle, making and restoring
 * the backup, and reading from the backup through separate readers. Saves hand WriteImage a list
 * of byte runs. Level and palette saves turn the journal off, while WriteAllOrNothing leaves it
 * on. marker_ records which backup reader was opened last, so that Shutdown knows which one to
 * close.
 */
#include "romfiles.h"

#include "backup.h"
#include "fileops.h"
#include "ioerror.h"
#include "journal.h"
#include "romlayout.h"
#include "valuesfile.h"

#include <algorithm>

namespace skyreef {

std::vector<std::uint8_t> FileContent(const std::string& path) {
    return ReadWholeFile(path);
}

ImageLook LookAtImage(const std::string& path) noexcept {
    ImageLook look;
    try {
        // A standing journal is checked first, since the image may be half-written while it is
        // there, so its bytes are not read at all.
        if (SomethingAt(JournalPath(path))) {
            look.state = ImageLook::State::Busy;
            return look;
        }
        const PathLook there = LookAtPath(path);
        // Anything but a regular file, such as a folder, counts as Gone.
        if (there.what != PathLook::What::File || !S_ISREG(there.info.st_mode)) {
            look.state = ImageLook::State::Gone;
            return look;
        }
        look.bytes = ReadWholeFile(path);
        look.state = ImageLook::State::Read;
    } catch (const IoError& e) {
        // Gone between the look and the read, or unreadable (no leave, too big).
        look.state = e.Code() == iocode::FileNotFound ? ImageLook::State::Gone
                                                      : ImageLook::State::Unreadable;
    } catch (...) {
        look.state = ImageLook::State::Unreadable; // no memory for the bytes
    }
    return look;
}

std::string NameOf(const std::string& path) {
    return FileNameOf(path);
}

void RomFiles::BindRom(const std::string& path) {
    romPath_ = path;
    rom_.Bind(path);
}

void RomFiles::LoadLevel(int level, const StripSlotSink& sink) {
    rom_.Open();
    ReadLevelStrip(rom_, StripOffset(level), sink);
}

std::vector<std::string> RomFiles::SaveLevel(int level, const Strip& codes, std::uint8_t lives,
                                             std::uint8_t rolls) {
    ImageWriteSteps steps;
    steps.journal = false; // the strip, then lives and rolls, as they come
    // Three runs: the whole strip at the level's offset, then one byte each for lives and rolls;
    // of WriteImage's result only the notices are returned.
    steps.runs = [&](ByteFile&) {
        return std::vector<ByteRun>{{StripOffset(level), {codes.begin(), codes.end()}},
                                    {LivesOffset, {lives}},
                                    {RollsOffset, {rolls}}};
    };
    return WriteImage(rom_, steps).notices;
}

ImageWritten RomFiles::WriteAllOrNothing(const std::function<std::vector<ByteRun>()>& runs) {
    ImageWriteSteps steps;
    // The ByteFile that WriteImage passes is ignored, and steps.journal is left at its default
    // rather than turned off as in SaveLevel and SavePalette.
    steps.runs = [&](ByteFile&) { return runs(); };
    return WriteImage(rom_, steps);
}

void RomFiles::KeepOriginal() {
    // Nothing has changed yet: a failure is tried again before the first save.
    skyreef::KeepOriginal(rom_.Descriptor(), romPath_, false);
}

void RomFiles::ReadLivesAndRolls(const std::function<void(std::uint8_t)>& onLives,
                                 const std::function<void(std::uint8_t)>& onRolls) {
    skyreef::ReadLivesAndRolls(rom_, onLives, onRolls);
}

bool RomFiles::MakeBackup() {
    return CreateBackup(romPath_);
}

bool RomFiles::RestoreRomFile() {
    return RestoreRomImage(romPath_);
}

void RomFiles::RestoreLevel(int level, const StripSlotSink& sink) {
    // The reader is bound to the backup again on every call, so a backup made since is the one
    // read; marker_ is set before the read, so Shutdown closes this reader even when the read
    // throws.
    levelReader_.Bind(BackupPath(romPath_));
    levelReader_.Open();
    marker_ = LevelRestored;
    ReadLevelStrip(levelReader_, StripOffset(level), sink);
}

void RomFiles::LoadPalette(const SwatchSink& sink) {
    rom_.Open();
    LoadPaletteBlock(rom_, sink);
}

std::vector<std::string> RomFiles::SavePalette(const PaletteSquares& squares) {
    ImageWriteSteps steps;
    steps.journal = false; // entry by entry, as the palette block is saved
    steps.runs = [&](ByteFile&) {
        std::vector<ByteRun> runs;
        // Swatches count from 1 while squares is indexed from 0, so swatch 1 is squares[0]. An
        // empty square adds no run and leaves that byte on disk as it was; with every square empty
        // no run is written.
        for (int swatch = 1; swatch <= PaletteLength; ++swatch) {
            if (const PaletteSquare square = squares[swatch - 1]) {
                runs.push_back({PaletteEntryOffset(swatch), {*square}});
            }
        }
        return runs;
    };
    return WriteImage(rom_, steps).notices;
}

void RomFiles::RestorePalette(const SwatchSink& sink) {
    // Unlike RestoreLevel, marker_ is not set here, so Shutdown does not close this reader until
    // MarkPaletteRestored is called.
    paletteReader_.Bind(BackupPath(romPath_));
    paletteReader_.Open();
    LoadPaletteBlock(paletteReader_, sink);
}

void RomFiles::Shutdown() noexcept {
    auto closeIfOpen = [](ByteFile& f) {
        try {
            if (f.IsOpen()) {
                f.Close();
            }
        } catch (const IoError&) {
            // Nothing is left to tell at exit; the descriptor is released either way.
        }
    };
    // The ROM handle is considered only once a ROM has been bound.
    if (!romPath_.empty()) {
        closeIfOpen(rom_);
    }
    // Only the reader the marker names is closed; with NoRestore neither reader is.
    if (marker_ == PaletteRestored) {
        closeIfOpen(paletteReader_);
    } else if (marker_ == LevelRestored) {
        closeIfOpen(levelReader_);
    }
}

} // namespace skyreef
