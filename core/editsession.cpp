/*
 * Runs the editor's window commands against one session: each public method does a command's steps
 * in order, reading and writing the ROM image through files_ and drawing through SessionView.
 * Value changes go through Record, which drops any redoable entries, and Apply, which sets the
 * value and redraws it. Undo and Redo replay Apply with an edit's before or after text.
 * savedLevel_ and savedPalette_ track what the image is known to hold, and LevelUnsaved and
 * PaletteUnsaved compare them with the current values. Picture steps enter startFolder_ and file
 * commands enter romFolder_, but only dialogFolder_ ever changes.
 */
#include "editsession.h"

#include "fileops.h"
#include "livesrolls.h"
#include "romlayout.h"
#include "tilecodes.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace skyreef {

namespace {

/// Whether a folder is there to be entered; the name is UTF-8 on every system.
bool IsEnterableFolder(const std::string& folder) {
    // With the error_code overload, a missing or unreadable folder yields false instead of
    // throwing.
    std::error_code error;
    // Built from a u8string, the path reads the bytes as UTF-8 rather than in the native narrow
    // encoding.
    const std::u8string name(folder.begin(), folder.end());
    return std::filesystem::is_directory(std::filesystem::path(name), error);
}

/// Runs read, then after, also when read fails part-way.
template <typename Read, typename After> void ReadThen(Read&& read, After&& after) {
    // after runs once on either path, and the catch rethrows read's exception unchanged.
    try {
        read();
    } catch (...) {
        after();
        throw;
    }
    after();
}

// Supplies the text that UndoText and RedoText put after "Undo" or "Redo"; index is only
// meaningful for slots and swatches.
std::string Describe(const EditSession::Edit& edit) {
    switch (edit.kind) {
    case EditSession::Edit::Kind::Slot:
        return "tile in slot " + std::to_string(edit.index);
    case EditSession::Edit::Kind::Swatch:
        return "colour " + std::to_string(edit.index);
    case EditSession::Edit::Kind::Lives:
        return "lives";
    case EditSession::Edit::Kind::Rolls:
        return "rolls";
    }
    return {};
}

} // namespace

// These initialisers depend on declaration order: startFolder_ is filled before dialogFolder_
// copies it, and slots_, lives_ and rolls_ come before savedLevel_, so a fresh session has nothing
// unsaved.
EditSession::EditSession(std::string startFolder)
    : startFolder_(std::move(startFolder)),
      dialogFolder_(startFolder_), slots_{"00", "10", "11", "06", "07", "09", "04", "02"},
      savedLevel_{slots_, lives_, rolls_} {}

void EditSession::EnterFolder(const std::string& folder) {
    // An empty folder is rejected before any filesystem query, so a session with no ROM folder
    // keeps its dialog folder.
    if (!folder.empty() && IsEnterableFolder(folder)) {
        dialogFolder_ = folder;
    }
}

void EditSession::DrawLogo(SessionView& view) {
    EnterFolder(startFolder_);
    view.ShowLogo();
}

void EditSession::DrawTile(const std::string& code, SessionView& view) {
    EnterFolder(startFolder_);
    view.ShowTile(code);
}

void EditSession::DrawThumbnails(SessionView& view) {
    EnterFolder(startFolder_);
    view.ShowThumbnails();
}

void EditSession::DrawThumbnail(int slot, SessionView& view) {
    EnterFolder(startFolder_);
    view.ShowThumbnail(slot);
}

void EditSession::ReadIntoSlots(const std::function<void(const StripSlotSink&)>& read,
                                SessionView& view) {
    try {
        // Positions are 1-based; position 3 writes slots_[2].
        read([this](int position, const std::string& code) { slots_[position - 1] = code; });
    } catch (...) {
        // The thumbnails show what was read; the dialog folder stays where
        // the failure found it, unless a thumbnail fails too.
        const std::string kept = dialogFolder_;
        try {
            DrawThumbnails(view);
            dialogFolder_ = kept;
        } catch (...) {
            // The read's own error is the one to report.
        }
        throw;
    }
}

void EditSession::ReadLevelFromRom(int level, SessionView& view) {
    // What was read is what the image holds, also when the read stopped.
    ReadThen([&] { ReadIntoSlots([&](const auto& sink) { files_.LoadLevel(level, sink); }, view); },
             [&] {
                 // Only the codes are marked as saved; the saved lives and rolls are left as they
                 // were.
                 slotsLevel_ = level;
                 savedLevel_.codes = slots_;
             });
}

void EditSession::OpenRom(const std::optional<std::string>& path, SessionView& view) {
    if (path) {
        // Taken before DrawLogo and DrawThumbnails enter the start folder, so it is the chosen
        // file's folder.
        romFolder_ = dialogFolder_;
        fileChosen_ = true;
        files_.BindRom(*path);
        view.ShowLog("Loaded file: " + FileNameOf(*path));
        ClearHistory();
        ReadLevelFromRom(1, view);
        DrawLogo(view);
    }
    // Also runs on cancel: the thumbnails are redrawn, and before any file is chosen romFolder_ is
    // empty, so the dialog stays in the start folder.
    DrawThumbnails(view);
    EnterFolder(romFolder_);
    if (!path) {
        return;
    }
    // Set only after the level read and logo succeed; if they throw, romReady_ stays false while
    // fileChosen_ already enables Load level.
    romReady_ = true;
    saveLevel_ = true;
    level_ = 1;
    warning_.clear();
    const std::string backupName = FileNameOf(*path) + "_backup";
    // A failed backup is only logged, and the command goes on.
    if (files_.MakeBackup()) {
        view.ShowLog("Reserve copy of the file is created: " + backupName);
    } else {
        view.ShowLog("Reserve copy of the file \"" + backupName + "\" is not created!");
    }
    files_.ReadLivesAndRolls(
        [this](int lives) {
            // Lives and rolls are stored as both current and saved values, so reading them never
            // shows as an unsaved change.
            lives_ = lives;
            savedLevel_.lives = lives;
        },
        [this](int rolls) {
            rolls_ = rolls;
            savedLevel_.rolls = rolls;
        });
}

void EditSession::LevelDown() {
    // Keeps the level between 1 and LevelCount.
    if (level_ != 1) {
        --level_;
    }
    // Once the level box moves, the slots no longer belong to the level it shows, so Save level is
    // disabled until Load level.
    saveLevel_ = false;
}

void EditSession::LevelUp() {
    if (level_ != LevelCount) {
        ++level_;
    }
    saveLevel_ = false;
}

void EditSession::LoadLevel(SessionView& view) {
    EnterFolder(romFolder_);
    // A disabled command does nothing, but the folder step before it has already happened.
    if (!Enabled().loadLevel) {
        return;
    }
    // Earlier edits refer to the slots that are about to be replaced.
    ClearHistory();
    ReadLevelFromRom(level_, view);
    DrawThumbnails(view);
    saveLevel_ = true;
    view.ShowLog("Level " + std::to_string(level_) + " loaded!");
}

void EditSession::SaveLevel(SessionView& view) {
    EnterFolder(romFolder_);
    if (!Enabled().saveLevel) {
        return;
    }
    files_.SaveLevel(level_, slots_, lives_, rolls_);
    // Updated only after files_.SaveLevel returns; if it throws, the change still counts as
    // unsaved.
    savedLevel_ = CurrentLevelValues();
    slotsLevel_ = level_;
    view.ShowLog("Level " + std::to_string(level_) + " saved! L=" + std::to_string(lives_) +
                 "; R=" + std::to_string(rolls_) + ".");
}

void EditSession::SetNumber(Edit::Kind kind, int value) {
    // Any kind other than Lives selects rolls_.
    int& number = kind == Edit::Kind::Lives ? lives_ : rolls_;
    if (number != value) {
        Record({kind, 0, std::to_string(number), std::to_string(value)});
        number = value;
    }
}

void EditSession::LivesDown() {
    // StepDown works on decimal text, and stoi turns its result back into a number.
    SetNumber(Edit::Kind::Lives, std::stoi(StepDown(std::to_string(lives_))));
}
void EditSession::LivesUp() {
    SetNumber(Edit::Kind::Lives, std::stoi(StepUp(std::to_string(lives_))));
}
void EditSession::RollsDown() {
    SetNumber(Edit::Kind::Rolls, std::stoi(StepDown(std::to_string(rolls_))));
}
void EditSession::RollsUp() {
    SetNumber(Edit::Kind::Rolls, std::stoi(StepUp(std::to_string(rolls_))));
}

void EditSession::TileClick(int slot, SessionView& view) {
    warning_.clear();
    DrawTile(slots_[slot - 1], view);
    // Set after DrawTile, so a picture that fails to load leaves the warning empty.
    warning_ = TileWarning(level_, slots_[slot - 1]);
}

void EditSession::SetSlot(int slot, const std::string& code, SessionView& view) {
    warning_.clear();
    const std::string before = slots_[slot - 1];
    // Apply always runs so the slot is redrawn, but only a real change enters the history.
    if (before != code) {
        Record({Edit::Kind::Slot, slot, before, code});
    }
    Apply({Edit::Kind::Slot, slot, before, code}, code, view);
}

void EditSession::TileDoubleClick(int slot, SessionView& view) {
    SetSlot(slot, NextTileCode(slots_[slot - 1]), view);
}

void EditSession::ChooseTile(int slot, const std::string& code, SessionView& view) {
    SetSlot(slot, code, view);
}

void EditSession::RestoreRom(SessionView& view) {
    EnterFolder(romFolder_);
    if (!Enabled().restoreRom) {
        return;
    }
    const bool restored = files_.RestoreRomFile();
    view.ShowLog(restored ? "Original ROM is restored!" : "Original ROM is not restored!");
    if (restored) {
        // The image now holds the backup's lives, rolls and palette, which
        // nothing has read: what the window shows counts as unsaved until
        // it is saved or read again, so quitting never drops it unasked.
        savedLevel_.lives = savedLevel_.rolls = -1;
        savedPalette_.fill(-1);
    }
    ClearHistory();
    // The level is read again even when the restore failed.
    ReadLevelFromRom(level_, view);
    DrawThumbnails(view);
    warning_.clear();
    DrawLogo(view);
}

void EditSession::RestoreLevel(SessionView& view) {
    EnterFolder(romFolder_);
    if (!Enabled().restoreLevel) {
        return;
    }
    // The backup's strip goes into the slots, not into the ROM image: it
    // stays unsaved until Save level.
    ClearHistory();
    // Unlike ReadLevelFromRom, this leaves slotsLevel_ and savedLevel_ untouched, so the restored
    // codes show as unsaved.
    ReadIntoSlots([&](const auto& sink) { files_.RestoreLevel(level_, sink); }, view);
    DrawThumbnails(view);
    warning_.clear();
    DrawLogo(view);
    view.ShowLog("Level " + std::to_string(level_) + " is restored!");
}

void EditSession::LoadPalette(SessionView& view) {
    EnterFolder(romFolder_);
    if (!Enabled().loadPalette) {
        return;
    }
    // Set before the read, so Save and Restore palette become available even if the load throws.
    paletteStarted_ = true;
    ClearHistory();
    ReadThen(
        [&] {
            // Each swatch is redrawn as soon as it is read; the counter argument is not used here.
            files_.LoadPalette(counters_,
                               [&](int swatch, std::int32_t) { view.ShowSwatch(swatch); });
        },
        [&] { savedPalette_ = counters_; });
    view.ShowLog("Palette loaded!");
}

void EditSession::SavePalette(SessionView& view) {
    EnterFolder(romFolder_);
    if (!Enabled().savePalette) {
        return;
    }
    files_.SavePalette(counters_);
    savedPalette_ = counters_;
    view.ShowLog("Palette saved!");
}

void EditSession::RestorePalette(SessionView& view) {
    EnterFolder(romFolder_);
    if (!Enabled().restorePalette) {
        return;
    }
    ClearHistory();
    // savedPalette_ is not updated, so restored counters count as unsaved until Save palette.
    files_.RestorePalette(counters_, [&](int swatch, std::int32_t) { view.ShowSwatch(swatch); });
    view.ShowLog("Palette restored!");
    // Reached only if the restore did not throw.
    files_.MarkPaletteRestored();
}

void EditSession::SetCounter(int swatch, std::int32_t counter, SessionView& view) {
    const std::int32_t before = counters_[swatch - 1];
    // Counters are kept as decimal text, and Apply parses them back with stoi.
    Edit edit{Edit::Kind::Swatch, swatch, std::to_string(before), std::to_string(counter)};
    if (before != counter) {
        Record(edit);
    }
    Apply(edit, edit.after, view);
}

void EditSession::SwatchClick(int swatch, SessionView& view) {
    SetCounter(swatch, StepCounter(counters_[swatch - 1]), view);
}

void EditSession::ChooseColour(int swatch, int code, SessionView& view) {
    // Counters are one above the colour code: code 12 becomes counter 13.
    SetCounter(swatch, code + 1, view);
}

void EditSession::Record(Edit edit) {
    // With 5 entries and done_ 3, entries 3 and 4 are dropped, the new edit becomes entry 3, and
    // done_ becomes 4.
    history_.resize(done_); // a new edit drops what could have been redone
    history_.push_back(std::move(edit));
    done_ = history_.size();
}

void EditSession::ClearHistory() {
    history_.clear();
    done_ = 0;
}

void EditSession::Apply(const Edit& edit, const std::string& value, SessionView& view) {
    switch (edit.kind) {
    case Edit::Kind::Slot:
        warning_.clear();
        slots_[edit.index - 1] = value;
        DrawThumbnail(edit.index, view);
        DrawTile(value, view);
        warning_ = TileWarning(level_, value);
        break;
    case Edit::Kind::Swatch:
        counters_[edit.index - 1] = std::stoi(value);
        view.ShowSwatch(edit.index);
        break;
    case Edit::Kind::Lives:
        lives_ = std::stoi(value);
        break;
    case Edit::Kind::Rolls:
        rolls_ = std::stoi(value);
        break;
    }
}

void EditSession::Undo(SessionView& view) {
    if (done_ == 0) {
        return;
    }
    // Predecrement: with done_ 3, history_[2] is undone and done_ becomes 2.
    const Edit& edit = history_[--done_];
    Apply(edit, edit.before, view);
}

void EditSession::Redo(SessionView& view) {
    if (done_ == history_.size()) {
        return;
    }
    // Post-increment: history_[done_] is reapplied, then done_ moves past it.
    const Edit& edit = history_[done_++];
    Apply(edit, edit.after, view);
}

void EditSession::Shutdown() noexcept {
    files_.Shutdown();
}

EditSession::Commands EditSession::Enabled() const {
    Commands c;
    c.loadLevel = fileChosen_;
    c.saveLevel = saveLevel_;
    // All four depend on Open ROM having completed.
    c.restoreRom = c.restoreLevel = c.loadPalette = c.romCommands = romReady_;
    c.savePalette = c.restorePalette = paletteStarted_;
    c.undo = done_ > 0;
    c.redo = done_ < history_.size();
    return c;
}

std::string EditSession::UndoText() const {
    // history_[done_ - 1] is the last applied edit.
    return done_ > 0 ? "Undo " + Describe(history_[done_ - 1]) : "Undo";
}

std::string EditSession::RedoText() const {
    return done_ < history_.size() ? "Redo " + Describe(history_[done_]) : "Redo";
}

bool EditSession::LevelUnsaved() const {
    // Compares all slot codes together with lives and rolls.
    return romReady_ && CurrentLevelValues() != savedLevel_;
}

bool EditSession::PaletteUnsaved() const {
    return paletteStarted_ && counters_ != savedPalette_;
}

std::string EditSession::UnsavedMessage() const {
    // Uses slotsLevel_ rather than level_, so after LevelUp the message still names the level the
    // slots came from.
    const std::string level = "Level " + std::to_string(slotsLevel_);
    if (LevelUnsaved() && PaletteUnsaved()) {
        return level + " and the palette have changes that are not saved.";
    }
    if (LevelUnsaved()) {
        return level + " has changes that are not saved.";
    }
    if (PaletteUnsaved()) {
        return "The palette has changes that are not saved.";
    }
    return {};
}

} // namespace skyreef
