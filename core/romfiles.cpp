/*
 * Binds the ROM image file and drives level, palette, lives-and-rolls, backup and whole-image
 * commands through it and through two readers of its backup. BindRom has to come first: every
 * other call works on the bound path, and the restore calls bind their reader to the backup path
 * derived from it. RestoreLevel sets marker_, which Shutdown reads to decide which backup reader
 * it closes besides the image.
 */
#include "romfiles.h"

#include "backup.h"
#include "ioerror.h"
#include "journal.h"
#include "livesrolls.h"
#include "romlayout.h"

#include <algorithm>

namespace skyreef {

void RomFiles::BindRom(const std::string& path) {
    romPath_ = path;
    rom_.Bind(path);
}

void RomFiles::LoadLevel(int level, const StripSlotSink& sink) {
    rom_.Open();
    ReadLevelStrip(rom_, StripOffset(level), sink);
}

void RomFiles::SaveLevel(int level, const StripCodes& codes, int lives, int rolls) {
    rom_.Open();
    // A short file is refused whole, before its first byte changes.
    rom_.RequireWithin(std::max(StripOffset(level) + StripLength - 1, RollsOffset));
    WriteLevelStrip(rom_, StripOffset(level), codes);
    WriteLivesAndRolls(rom_, lives, rolls);
}

void RomFiles::WriteAllOrNothing(const std::vector<ByteRun>& runs) {
    rom_.Open();
    // Through the roll-back journal, so even a kill leaves all or nothing.
    WriteRunsThroughJournal(rom_, runs);
}

void RomFiles::ReadLivesAndRolls(const std::function<void(int)>& onLives,
                                 const std::function<void(int)>& onRolls) {
    skyreef::ReadLivesAndRolls(rom_, onLives, onRolls);
}

bool RomFiles::MakeBackup() {
    return CreateBackup(romPath_);
}

bool RomFiles::RestoreRomFile() {
    return RestoreRomImage(romPath_);
}

void RomFiles::RestoreLevel(int level, const StripSlotSink& sink) {
    levelReader_.Bind(BackupPath(romPath_));
    levelReader_.Open();
    // Set before the read, so a read that throws still leaves Shutdown closing this reader.
    marker_ = LevelRestored;
    ReadLevelStrip(levelReader_, StripOffset(level), sink);
}

void RomFiles::LoadPalette(SwatchCounters& counters, const SwatchSink& sink) {
    rom_.Open();
    LoadPaletteBlock(rom_, counters, sink);
}

void RomFiles::SavePalette(const SwatchCounters& counters) {
    rom_.Open();
    // Going from the last entry down, the first non-zero counter is the highest entry that will be
    // written, and only its offset needs checking; with every counter zero nothing is checked.
    for (int swatch = PaletteLength; swatch >= 1; --swatch) {
        if (counters[swatch - 1] != 0) { // the last entry written
            rom_.RequireWithin(PaletteEntryOffset(swatch));
            break;
        }
    }
    SavePaletteBlock(rom_, counters);
}

void RomFiles::RestorePalette(SwatchCounters& counters, const SwatchSink& sink) {
    paletteReader_.Bind(BackupPath(romPath_));
    paletteReader_.Open();
    LoadPaletteBlock(paletteReader_, counters, sink);
}

void RomFiles::Shutdown() noexcept {
    // Close can raise IoError; catching it here keeps Shutdown noexcept.
    auto closeIfOpen = [](ByteFile& f) {
        try {
            if (f.IsOpen()) {
                f.Close();
            }
        } catch (const IoError&) {
            // Nothing is left to tell at exit; the descriptor is released either way.
        }
    };
    // An empty path means BindRom never ran, so the image handle is left alone.
    if (!romPath_.empty()) {
        closeIfOpen(rom_);
    }
    if (marker_ == PaletteRestored) {
        closeIfOpen(paletteReader_);
    } else if (marker_ == LevelRestored) {
        closeIfOpen(levelReader_);
    }
}

} // namespace skyreef
