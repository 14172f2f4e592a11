/*
 * Keeps the editor's document in memory and runs every command on the ROM image against it.
 * values_ holds what the window shows, base_ what the last load, save or reload made of each
 * value, and disk_ the image's bytes as last read; a value is unsaved when it differs from both
 * base_ and disk_. seen_ holds the bytes this session knows the image to hold, so a later look at
 * the file can tell another program's changes. Edits become steps in history_, done_ counting
 * those applied; Change, ChangeTiles and PushCommandStep add them and ApplyStep replays them for
 * undo and redo. Most commands call Seal first, and file commands take a RomLock before reading or
 * writing through RomFiles.
 */
#include "editsession.h"

#include "backup.h"
#include "imagerewrite.h"
#include "ioerror.h"
#include "journal.h"
#include "levelmapimage.h"
#include "livesrolls.h"
#include "patchexport.h"
#include "picturefile.h"
#include "picturenames.h"
#include "playcopy.h"
#include "romfiles.h"
#include "romidentity.h"
#include "romlayout.h"
#include "romlock.h"
#include "tilecodes.h"
#include "valuesfile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

namespace skyreef {

namespace {

/// Whether a folder is there to be entered; the name is UTF-8 on every system.
bool IsEnterableFolder(const std::string& folder) {
    // The error_code keeps a failing check from throwing; is_directory then answers false.
    std::error_code error;
    // The bytes go through u8string so the path reads them as UTF-8, not in the system's narrow
    // encoding.
    const std::u8string name(folder.begin(), folder.end());
    return std::filesystem::is_directory(std::filesystem::path(name), error);
}

/// Runs read, then after, also when read fails part-way.
template <typename Read, typename After> void ReadThen(Read&& read, After&& after) {
    // after runs exactly once either way, and the read's exception still reaches the caller.
    try {
        read();
    } catch (...) {
        after();
        throw;
    }
    after();
}

bool IsTile(ValueId id) {
    return id.kind == ValueId::Kind::Tile;
}
bool IsColour(ValueId id) {
    return id.kind == ValueId::Kind::Colour;
}

/// "a", "a and b", "a, b and c".
std::string JoinedList(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // For three items: i = 0 adds no separator, i = 1 adds ", ", and i = 2, the last, adds "
        // and ".
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
}

/// What the file layer has to tell besides a command's own lines (a journal
/// kept aside, the clean original not made), one log line each.
void ShowNotices(const std::vector<std::string>& notices, SessionView& view) {
    for (const std::string& notice : notices) {
        view.ShowLog(notice);
    }
}

/// For edits whose values the window draws from the session afterwards.
struct NothingDrawn : SessionView {
    // Every call is dropped, so Change can run for lives and rolls without drawing anything.
    void ShowLogo() override {}
    void ShowTile(std::uint8_t) override {}
    void ShowThumbnails() override {}
    void ShowThumbnail(int) override {}
    void ShowSwatch(int) override {}
    void ShowLog(const std::string&) override {}
};

} // namespace

namespace {

std::string TilesCount(std::size_t count) {
    // One gives "1 tile", every other count "tiles", zero included.
    return std::to_string(count) + (count == 1 ? " tile" : " tiles");
}

} // namespace

struct EditSession::PlayState {
    PlayFolder folder;
};

EditSession::EditSession(std::string startFolder)
    : files_(std::make_unique<RomFiles>()), startFolder_(std::move(startFolder)),
      dialogFolder_(startFolder_) {
    // A fresh session shows lives 2, rolls 3 and a first strip before any file is opened.
    values_.lives = 2;
    values_.rolls = 3;
    values_.strips[0] = {0x00, 0x10, 0x11, 0x06, 0x07, 0x09, 0x04, 0x02};
    // Copying values_ into base_ makes none of the starting values an edit.
    base_ = values_;
}

EditSession::~EditSession() = default;

const std::string& EditSession::RomPath() const {
    return files_->RomPath();
}

const Strip& EditSession::Slots() const {
    // slotsLevel_ is the level last read into the slots; it can differ from level_ after LevelUp
    // or LevelDown until the next load.
    return values_.strips[slotsLevel_ - 1];
}

void EditSession::EnterFolder(const std::string& folder) {
    // An empty name or a path that is no folder leaves the dialog where it was.
    if (!folder.empty() && IsEnterableFolder(folder)) {
        dialogFolder_ = folder;
    }
}

void EditSession::DrawLogo(SessionView& view) {
    // Each Draw call first enters the start folder; commands that need the ROM folder enter it
    // again afterwards.
    EnterFolder(startFolder_);
    view.ShowLogo();
}

void EditSession::DrawTile(std::uint8_t code, SessionView& view) {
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

bool EditSession::ReadDisk() {
    try {
        disk_ = FileContent(files_->RomPath());
        return true;
    } catch (const IoError&) {
        // Only what counts as unsaved and the map depend on it; the
        // commands themselves report their own file errors.
        disk_.clear();
        // With disk_ empty, ValueInBytes gives none for every value, so IsUnsaved counts each
        // value that differs from base_.
        return false;
    }
}

void EditSession::TakeStripsFromDisk() {
    for (int level = 1; level <= LevelCount; ++level) {
        for (int slot = 1; slot <= StripLength; ++slot) {
            const ValueId id = ValueId::Tile(level, slot);
            if (level == slotsLevel_) {
                continue; // the slots show what the level reader read
            }
            // Past the image's end onDisk is none and the shown value stays.
            const Value onDisk = ValueInBytes(disk_, id);
            if (onDisk) {
                Set(values_, id, onDisk);
            }
            // Values the image does not hold are no edits either.
            Set(base_, id, Get(values_, id));
        }
    }
}

namespace {

/// The runs that write the values given as values holds them.
std::vector<ByteRun> RunsOf(const RomValues& values, const std::vector<ValueId>& ids) {
    std::vector<ByteRun> runs;
    for (ValueId id : ids) {
        // A palette square with no colour yields no run.
        if (const Value value = Get(values, id)) {
            runs.push_back({OffsetOf(id), {*value}});
        }
    }
    return runs;
}

std::vector<ValueId> StripIds(int level) {
    std::vector<ValueId> ids;
    for (int slot = 1; slot <= StripLength; ++slot) {
        ids.push_back(ValueId::Tile(level, slot));
    }
    return ids;
}

std::vector<ValueId> PaletteIds() {
    std::vector<ValueId> ids;
    for (int entry = 1; entry <= PaletteLength; ++entry) {
        ids.push_back(ValueId::Colour(entry));
    }
    return ids;
}

} // namespace

void EditSession::Wrote(const std::vector<ByteRun>& runs) {
    // With nothing seen yet, as after an image that could not be read at opening, the bytes just
    // read become the seen ones whole.
    if (seen_.empty()) {
        seen_ = disk_;
        return;
    }
    // A byte that did not take the value written (a write that stopped
    // part-way) keeps what was seen: it may be another program's.
    for (const ByteRun& run : runs) {
        for (std::size_t i = 0; i < run.bytes.size(); ++i) {
            const auto offset = static_cast<std::size_t>(run.offset) + i;
            // Bytes past the end of either buffer are skipped.
            if (offset < seen_.size() && offset < disk_.size() && disk_[offset] == run.bytes[i]) {
                seen_[offset] = run.bytes[i];
            }
        }
    }
}

void EditSession::Read(const std::vector<ValueId>& ids) {
    for (ValueId id : ids) {
        const auto offset = static_cast<std::size_t>(OffsetOf(id));
        // A load makes the shown byte the image's, so it becomes the seen one; offsets past seen_
        // and squares without a colour are skipped.
        if (const Value value = Get(values_, id); value && offset < seen_.size()) {
            seen_[offset] = *value;
        }
    }
}

void EditSession::ReadIntoSlots(int level, bool userChange,
                                const std::function<void(const StripSlotSink&)>& read,
                                SessionView& view) {
    // The slots are one array on screen: a read that stops part-way leaves
    // the earlier level's codes in the places it did not reach.
    if (level != slotsLevel_) {
        // Example: going from level 1 to level 5 first copies level 1's strip into level 5, so a
        // read that stops after two slots leaves the other six showing level 1's codes.
        values_.strips[level - 1] = values_.strips[slotsLevel_ - 1];
        if (!userChange) {
            // What stays there was not read for this level: no edit of it.
            base_.strips[level - 1] = values_.strips[level - 1];
        }
    }
    // Set before the read, so Slots and the sink agree on the level even when the read throws.
    slotsLevel_ = level;
    try {
        read([&](int position, std::uint8_t code) {
            values_.strips[level - 1][position - 1] = code;
            // A load also moves base_, so loaded codes are no edits; a restore passes userChange
            // and leaves them unsaved.
            if (!userChange) {
                base_.strips[level - 1][position - 1] = code;
            }
        });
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
    ReadIntoSlots(
        level, false, [&](const auto& sink) { files_->LoadLevel(level, sink); }, view);
}

template <typename Pred> void EditSession::Forget(Pred replaced) {
    // Drops every step that touches a replaced value, and every Restore ROM step, and recounts
    // done_ as the kept steps that were applied. Example: steps A, B, C with done_ 2 and B dropped
    // leave A, C with done_ 1.
    std::vector<Step> kept;
    std::size_t done = 0;
    for (std::size_t i = 0; i < history_.size(); ++i) {
        const Step& step = history_[i];
        const bool touches = step.kind == Step::Kind::RestoreRom ||
                             std::any_of(step.edits.begin(), step.edits.end(),
                                         [&](const Edit& edit) { return replaced(edit.value); });
        if (!touches) {
            kept.push_back(step);
            done += i < done_ ? 1 : 0;
        }
    }
    history_ = std::move(kept);
    done_ = done;
    Seal();
}

std::vector<ValueId> EditSession::UnsavedOf(Step::Kind kind, int level) const {
    std::vector<ValueId> unsaved;
    ForEachValue([&](ValueId id) {
        // Palette commands look at every colour; level commands only at the tiles of the given
        // level.
        const bool ofKind = kind == Step::Kind::LoadPalette || kind == Step::Kind::RestorePalette
                                ? IsColour(id)
                                : IsTile(id) && id.level == level;
        if (ofKind && IsUnsaved(id)) {
            unsaved.push_back(id);
        }
    });
    return unsaved;
}

void EditSession::PushCommandStep(Step::Kind kind, int level, const RomValues& before,
                                  const std::optional<std::vector<ValueId>>& unsavedBefore) {
    Step step;
    step.kind = kind;
    step.level = level;
    // Each changed value becomes one edit with its old and new value, so undo and redo can set
    // either side.
    ForEachValue([&](ValueId id) {
        const Value was = Get(before, id);
        const Value now = Get(values_, id);
        if (was != now) {
            step.edits.push_back({id, Control::SlotStep, was, now});
        }
    });
    auto replaced = [&](ValueId id) { return Get(before, id) != Get(values_, id); };
    // No step when nothing changed, or, when an unsaved list is given, when the command replaced
    // none of those unsaved values: a load that overwrote no edit of the user's leaves nothing to
    // undo.
    if (step.edits.empty() ||
        (unsavedBefore && std::none_of(unsavedBefore->begin(), unsavedBefore->end(), replaced))) {
        return;
    }
    PushStep(std::move(step));
}

void EditSession::PushStep(Step step) {
    // The redo tail goes first; done_ then points past the new step.
    history_.resize(done_);
    history_.push_back(std::move(step));
    done_ = history_.size();
    Seal();
}

void EditSession::OpenRom(const std::optional<std::string>& path, SessionView& view) {
    Seal();
    // The lock lives to the end of OpenRom, over the first read, the backup, the original and
    // lives and rolls.
    std::optional<RomLock> lock;
    if (path) {
        romFolder_ = dialogFolder_;
        fileChosen_ = true;
        // The steps belong to the image they were made on: none may reach
        // the newly chosen one.
        history_.clear();
        done_ = 0;
        files_->BindRom(*path);
        seen_.clear(); // what was seen of the image before is not this one's
        ignoredBytes_.clear();
        ignoredGone_ = false;
        view.ShowLog("Loaded file: " + NameOf(*path));
        // Another program's command on this image finishes first; one that
        // keeps it too long fails the command where opening the file would.
        lock.emplace(*path);
        ShowNotices(lock->Notices(), view);
        // Level 1 comes from the level reader into the slots, then the whole image fills the other
        // strips, skipping the slots' level.
        ReadLevelFromRom(1, view);
        ReadDisk();
        seen_ = disk_;
        TakeStripsFromDisk();
        // Swatches stay on screen unread from this image: not its edits.
        base_.palette = values_.palette;
        DrawLogo(view);
    }
    DrawThumbnails(view);
    EnterFolder(romFolder_);
    // Without a path the call only redraws the thumbnails and moves the dialog to the ROM folder.
    if (!path) {
        return;
    }
    romReady_ = true;
    saveLevel_ = true;
    level_ = 1;
    warning_.clear();
    const std::string backupName = NameOf(*path) + "_backup";
    // A backup that fails is only logged; the image stays open for editing.
    if (files_->MakeBackup()) {
        view.ShowLog("Reserve copy of the file is created: " + backupName);
    } else {
        view.ShowLog("Reserve copy of the file \"" + backupName + "\" is not created!");
    }
    // The clean original is taken once and never again; a failure only
    // leaves patches to start from the backup.
    original_.clear();
    files_->KeepOriginal();
    try {
        original_ = FileContent(OriginalPath(*path));
    } catch (const IoError&) {
        // None, or not a file: only the map's marks of what the hack changed need it.
    }
    // Lives and rolls go into values_ and base_ together, so they open as no edit.
    files_->ReadLivesAndRolls(
        [this](int lives) { values_.lives = base_.lives = static_cast<std::uint8_t>(lives); },
        [this](int rolls) { values_.rolls = base_.rolls = static_cast<std::uint8_t>(rolls); });
}

void EditSession::LevelDown() {
    Seal();
    // Level 1 and LevelCount are the bounds; stepping past them leaves level_ as it is.
    if (level_ != 1) {
        --level_;
    }
    saveLevel_ = false;
}

void EditSession::LevelUp() {
    Seal();
    if (level_ != LevelCount) {
        ++level_;
    }
    saveLevel_ = false;
}

void EditSession::GoToLevel(int level, SessionView& view) {
    // Steps one level at a time, clamped: 40 stops at LevelCount and 0 at 1. Each step clears
    // saveLevel_, which LoadLevel sets again when the load succeeds.
    while (level_ < std::min(level, LevelCount)) {
        LevelUp();
    }
    while (level_ > std::max(level, 1)) {
        LevelDown();
    }
    LoadLevel(view);
}

void EditSession::LoadLevel(SessionView& view) {
    Seal();
    EnterFolder(romFolder_);
    if (!Enabled().loadLevel) {
        return;
    }
    const int level = level_;
    // An interrupted write of another command is put back first.
    RomLock lock(files_->RomPath());
    // before and unsaved are taken before the read, so PushCommandStep can see what the load
    // replaced.
    const RomValues before = values_;
    const std::vector<ValueId> unsaved = UnsavedOf(Step::Kind::LoadLevel, level);
    ShowNotices(lock.Notices(), view);
    ReadLevelFromRom(level, view);
    Read(StripIds(level));
    PushCommandStep(Step::Kind::LoadLevel, level, before, unsaved);
    DrawThumbnails(view);
    saveLevel_ = true;
    view.ShowLog("Level " + std::to_string(level_) + " loaded!");
}

void EditSession::SaveLevel(SessionView& view) {
    Seal();
    EnterFolder(romFolder_);
    if (!Enabled().saveLevel) {
        return;
    }
    // A level save writes lives and rolls too, so their bytes count as written along with the
    // strip.
    std::vector<ValueId> ids = StripIds(level_);
    ids.push_back(ValueId::Lives());
    ids.push_back(ValueId::Rolls());
    // The runs are built before the save so Wrote can compare them with the file afterwards, also
    // when the save throws part-way.
    const std::vector<ByteRun> runs = RunsOf(values_, ids);
    ReadThen(
        [&] {
            ShowNotices(files_->SaveLevel(level_, Slots(), values_.lives, values_.rolls), view);
            // base_ moves only after the save returns; a throw leaves the values unsaved.
            base_.strips[level_ - 1] = values_.strips[level_ - 1];
            base_.lives = values_.lives;
            base_.rolls = values_.rolls;
        },
        [&] {
            // disk_ has to be fresh before Wrote compares the written bytes against it.
            ReadDisk();
            Wrote(runs);
        });
    view.ShowLog("Level " + std::to_string(level_) + " saved! L=" + std::to_string(values_.lives) +
                 "; R=" + std::to_string(values_.rolls) + ".");
}

void EditSession::SaveAll(SessionView& view) {
    Seal();
    if (!AnythingUnsaved()) {
        return;
    }
    // Under the lock, against the image as it is now: what another program
    // wrote since, or what the lock put back from an interrupted write,
    // decides what is unsaved, and only the unsaved bytes are written.
    Unsaved unsaved;
    std::vector<ByteRun> written; // what is about to be written
    // Passed as a function, so the unsaved set is worked out when the write layer calls it;
    // unsaved and written are filled as it runs.
    auto runsUnsaved = [&] {
        ReadDisk();
        unsaved = UnsavedParts();
        // Every unsaved byte, neighbours joined into one run.
        std::vector<ByteRun> runs;
        ForEachValue([&](ValueId id) {
            if (!IsUnsaved(id)) {
                return;
            }
            const std::int64_t offset = OffsetOf(id);
            // IsUnsaved is false for a value with no byte, so a byte is there to take.
            const std::uint8_t byte = *Get(values_, id);
            // Example: unsaved bytes at offsets 10, 11 and 13, visited in that order, give a
            // two-byte run at 10 and a one-byte run at 13.
            if (!runs.empty() &&
                runs.back().offset + static_cast<std::int64_t>(runs.back().bytes.size()) ==
                    offset) {
                runs.back().bytes.push_back(byte);
            } else {
                runs.push_back({offset, {byte}});
            }
        });
        written = runs;
        return runs;
    };
    ImageWritten wrote;
    try {
        wrote = files_->WriteAllOrNothing(runsUnsaved);
    } catch (const RollBackPending&) {
        // The journal puts the old bytes back at the next look: the image
        // as read above is what it will hold, and the edits stay unsaved.
        throw;
    } catch (...) {
        ReadDisk();
        Wrote(written);
        throw;
    }
    ShowNotices(wrote.notices, view);
    // Nothing was unsaved once the image was read, so there is no "Saved" line.
    if (!unsaved.Any()) {
        return;
    }
    std::vector<std::string> names;
    for (int level : unsaved.levels) {
        // Slot 1 stands for the whole strip, since RegionOf names the level's region.
        names.push_back(RegionOf(ValueId::Tile(level, 1)).name);
    }
    if (unsaved.palette) {
        names.push_back(RegionOf(ValueId::Colour(1)).name);
    }
    if (unsaved.lives) {
        names.push_back(RegionOf(ValueId::Lives()).name);
    }
    if (unsaved.rolls) {
        names.push_back(RegionOf(ValueId::Rolls()).name);
    }
    ReadDisk();
    Wrote(written);
    // What is on disk now is what the user meant: later steps count from it.
    for (int level : unsaved.levels) {
        base_.strips[level - 1] = values_.strips[level - 1];
    }
    if (unsaved.palette) {
        for (int i = 0; i < PaletteLength; ++i) {
            // Squares still without a colour keep their base.
            if (values_.palette[i]) {
                base_.palette[i] = values_.palette[i];
            }
        }
    }
    base_.lives = unsaved.lives ? values_.lives : base_.lives;
    base_.rolls = unsaved.rolls ? values_.rolls : base_.rolls;
    std::string line = "Saved: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        line += (i > 0 ? ", " : "") + names[i];
    }
    view.ShowLog(line);
}

void EditSession::SetNumber(ValueId id, std::uint8_t value, Control control) {
    // An unchanged value adds no step and draws nothing.
    if (Get(values_, id) != value) {
        NothingDrawn none; // the boxes are drawn from the values afterwards
        Change(id, value, control, none);
    }
}

void EditSession::LivesDown() {
    SetNumber(ValueId::Lives(), StepDown(values_.lives), Control::LivesDown);
}
void EditSession::LivesUp() {
    SetNumber(ValueId::Lives(), StepUp(values_.lives), Control::LivesUp);
}
void EditSession::RollsDown() {
    SetNumber(ValueId::Rolls(), StepDown(values_.rolls), Control::RollsDown);
}
void EditSession::RollsUp() {
    SetNumber(ValueId::Rolls(), StepUp(values_.rolls), Control::RollsUp);
}

void EditSession::TileClick(int slot, SessionView& view) {
    const std::uint8_t code = Slots()[slot - 1];
    // Cleared first so a drawing that throws leaves no stale warning behind.
    warning_.clear();
    DrawTile(code, view);
    warning_ = TileWarning(level_, code);
}

void EditSession::TileDoubleClick(int slot, SessionView& view) {
    // The tile is the one in the slots' level, slotsLevel_, not level_.
    Change(ValueId::Tile(slotsLevel_, slot), NextTileCode(Slots()[slot - 1]), Control::SlotStep,
           view);
}

void EditSession::ChooseTile(int slot, std::uint8_t code, SessionView& view) {
    Change(ValueId::Tile(slotsLevel_, slot), code, Control::SlotPicker, view);
}

std::uint8_t EditSession::TileCode(int level, int slot) const {
    return values_.strips[level - 1][slot - 1];
}

void EditSession::MapStep(int level, int slot, SessionView& view) {
    Change(ValueId::Tile(level, slot), NextTileCode(TileCode(level, slot)), Control::MapStep, view);
}

void EditSession::MapChooseTile(int level, int slot, std::uint8_t code, SessionView& view) {
    Change(ValueId::Tile(level, slot), code, Control::MapPicker, view);
}

void EditSession::BeginStroke() {
    Seal();
}

void EditSession::StrokeCell(Cell cell, std::uint8_t code, SessionView& view) {
    const ValueId id = ValueId::Tile(cell.level, cell.slot);
    const Value before = Get(values_, id);
    if (before == code) {
        return;
    }
    // A cell joins the open Paint step only when that step is the newest and nothing has been
    // undone; otherwise a new step begins.
    const bool joins = mergeOpen_ && done_ == history_.size() && !history_.empty() &&
                       history_.back().kind == Step::Kind::Paint;
    if (joins) {
        // Added straight to the newest step; Apply then sets the value and draws it.
        history_.back().edits.push_back({id, Control::MapCells, before, code});
        Apply(id, code, view);
        return;
    }
    Step step;
    step.kind = Step::Kind::Paint;
    ChangeTiles(std::move(step), {{cell, code}}, view);
    mergeOpen_ = true; // the stroke's next cells join this step
}

MapBlock EditSession::CopyBlock(Cell corner, Cell other) const {
    const int left = std::min(corner.level, other.level);
    const int bottom = std::min(corner.slot, other.slot);
    // Example: corners (3, 2) and (5, 7) give 3 columns and 6 rows starting at level 3, slot 2.
    MapBlock block(std::abs(corner.level - other.level) + 1, std::abs(corner.slot - other.slot) + 1);
    for (int column = 0; column < block.columns; ++column) {
        for (int row = 0; row < block.rows; ++row) {
            block.At(column, row) = TileCode(left + column, bottom + row);
        }
    }
    return block;
}

int EditSession::Fill(Cell corner, Cell other, std::uint8_t code, SessionView& view) {
    std::vector<std::pair<Cell, std::uint8_t>> tiles;
    for (int level = std::min(corner.level, other.level);
         level <= std::max(corner.level, other.level); ++level) {
        for (int slot = std::min(corner.slot, other.slot);
             slot <= std::max(corner.slot, other.slot); ++slot) {
            tiles.push_back({{level, slot}, code});
        }
    }
    Step step;
    step.kind = Step::Kind::Fill;
    return ChangeTiles(std::move(step), tiles, view);
}

int EditSession::Paste(const MapBlock& block, Cell at, SessionView& view) {
    std::vector<std::pair<Cell, std::uint8_t>> tiles;
    // Cells past the last level or the last slot are cut off, not wrapped.
    for (int column = 0; column < block.columns && at.level + column <= LevelCount; ++column) {
        for (int row = 0; row < block.rows && at.slot + row <= StripLength; ++row) {
            tiles.push_back({{at.level + column, at.slot + row}, block.At(column, row)});
        }
    }
    Step step;
    step.kind = Step::Kind::Paste;
    return ChangeTiles(std::move(step), tiles, view);
}

bool EditSession::MoveLevel(int level, int direction, SessionView& view) {
    // Any negative direction means one level left, anything else one right.
    const int other = level + (direction < 0 ? -1 : 1);
    if (level < 1 || level > LevelCount || other < 1 || other > LevelCount) {
        return false;
    }
    std::vector<std::pair<Cell, std::uint8_t>> tiles;
    for (int slot = 1; slot <= StripLength; ++slot) {
        tiles.push_back({{level, slot}, TileCode(other, slot)});
        tiles.push_back({{other, slot}, TileCode(level, slot)});
    }
    Step step;
    step.kind = Step::Kind::MoveLevel;
    step.level = level;
    step.direction = other - level;
    // Two equal strips change nothing, so no step is made and the answer is false.
    return ChangeTiles(std::move(step), tiles, view) > 0;
}

int EditSession::ChangeTiles(Step step, const std::vector<std::pair<Cell, std::uint8_t>>& tiles,
                             SessionView& view) {
    Seal();
    for (const auto& [cell, code] : tiles) {
        const ValueId id = ValueId::Tile(cell.level, cell.slot);
        const Value before = Get(values_, id);
        if (before != code) {
            step.edits.push_back({id, Control::MapCells, before, code});
        }
    }
    if (step.edits.empty()) {
        return 0;
    }
    // Set first, then draw: a picture that fails to load stops the drawing,
    // not the step, which undo then takes back whole.
    for (const Edit& edit : step.edits) {
        Set(values_, edit.value, edit.after);
    }
    const int changed = static_cast<int>(step.edits.size());
    const std::vector<Edit> drawn = step.edits;
    // drawn is copied out because step is moved into the history.
    PushStep(std::move(step));
    for (const Edit& edit : drawn) {
        Apply(edit.value, edit.after, view);
    }
    return changed;
}

bool EditSession::DiffersFromOriginal(ValueId id) const {
    const Value kept = ValueInBytes(original_, id);
    // With no original, or the value past its end, no difference is reported.
    return kept && Get(values_, id) != kept;
}

void EditSession::RestoreRom(SessionView& view) {
    Seal();
    EnterFolder(romFolder_);
    if (!Enabled().restoreRom) {
        return;
    }
    RomLock lock(files_->RomPath());
    ShowNotices(lock.Notices(), view);
    // The image as the copy finds it, read under the lock: the way back.
    std::optional<std::vector<std::uint8_t>> imageBefore;
    try {
        imageBefore = FileContent(files_->RomPath());
    } catch (const IoError&) {
        // Unreadable: no way back, and the steps of what it replaces go.
    }
    Step step;
    step.kind = Step::Kind::RestoreRom;
    // The sides are shared, so copies of the step, as Forget makes, point at one record.
    step.rom = std::make_shared<Step::Sides>();
    step.rom->valuesBefore = values_;
    step.rom->baseBefore = base_;
    const bool restored = files_->RestoreRomFile();
    view.ShowLog(restored ? "Original ROM is restored!" : "Original ROM is not restored!");
    // A copy that failed may still have changed the image.
    const bool read = ReadDisk();
    if (restored) {
        seen_ = disk_; // the whole image is the backup's now
    }
    // Undoable only when the image was read both before and after the copy; the step is pushed
    // before the values are reread, and keepAfter fills its after side.
    const bool undoable = imageBefore && read;
    if (undoable) {
        step.rom->imageBefore = std::move(*imageBefore);
        step.rom->imageAfter = disk_;
        PushStep(std::move(step));
    }
    // What the command leaves, also when it stops part-way, is what redo
    // brings back; a restore that changed nothing is no step.
    auto keepAfter = [&] {
        if (!undoable) {
            return;
        }
        Step::Sides& kept = *history_.back().rom;
        kept.valuesAfter = values_;
        kept.baseAfter = base_;
        // A restore that changed neither the image, the values nor the base is popped again.
        if (kept.imageAfter == kept.imageBefore && kept.valuesAfter == kept.valuesBefore &&
            kept.baseAfter == kept.baseBefore) {
            history_.pop_back();
            done_ = history_.size();
        }
    };
    try {
        RestoreRomValues(restored, undoable, view);
    } catch (...) {
        keepAfter();
        throw;
    }
    keepAfter();
}

void EditSession::RestoreRomValues(bool restored, bool undoable, SessionView& view) {
    if (restored) {
        // Lives, rolls and swatches stay on screen unread from the restored
        // image: they are not the user's edits.
        base_.lives = values_.lives;
        base_.rolls = values_.rolls;
        base_.palette = values_.palette;
    }
    const int level = level_;
    ReadLevelFromRom(level, view);
    if (restored) {
        TakeStripsFromDisk();
    }
    if (!undoable) {
        if (restored) {
            // With no way back, steps on the tiles the restore replaced go: every tile after a
            // restore that worked, only the current level's after one that failed.
            Forget(IsTile);
        } else {
            Forget([level](ValueId id) { return IsTile(id) && id.level == level; });
        }
    }
    DrawThumbnails(view);
    warning_.clear();
    DrawLogo(view);
}

void EditSession::RestoreLevel(SessionView& view) {
    Seal();
    EnterFolder(romFolder_);
    if (!Enabled().restoreLevel) {
        return;
    }
    // The backup's strip goes into the slots, not into the ROM image: it
    // stays unsaved until saved.
    const int level = level_;
    const RomValues before = values_;
    // userChange is true, so base_ stays and the backup's strip counts as unsaved.
    ReadIntoSlots(
        level, true, [&](const auto& sink) { files_->RestoreLevel(level, sink); }, view);
    // No unsaved list: a restore that changes anything is a step.
    PushCommandStep(Step::Kind::RestoreLevel, level, before, std::nullopt);
    DrawThumbnails(view);
    warning_.clear();
    DrawLogo(view);
    view.ShowLog("Level " + std::to_string(level_) + " is restored!");
}

void EditSession::LoadPalette(SessionView& view) {
    Seal();
    EnterFolder(romFolder_);
    if (!Enabled().loadPalette) {
        return;
    }
    const RomValues before = values_;
    const std::vector<ValueId> unsaved = UnsavedOf(Step::Kind::LoadPalette, 0);
    // Set before the read, so the palette's save and restore commands are enabled even if the load
    // stops part-way.
    paletteStarted_ = true;
    RomLock lock(files_->RomPath()); // as Load level
    ShowNotices(lock.Notices(), view);
    files_->LoadPalette([&](int swatch, std::uint8_t byte) {
        values_.palette[swatch - 1] = byte;
        // base_ moves with values_, so loaded colours are no edits.
        base_.palette[swatch - 1] = byte;
        view.ShowSwatch(swatch);
    });
    Read(PaletteIds());
    PushCommandStep(Step::Kind::LoadPalette, 0, before, unsaved);
    view.ShowLog("Palette loaded!");
}

void EditSession::SavePalette(SessionView& view) {
    Seal();
    EnterFolder(romFolder_);
    if (!Enabled().savePalette) {
        return;
    }
    // The squares are copied before the save and reported on after it.
    const PaletteSquares squares = values_.palette;
    const std::vector<ByteRun> runs = RunsOf(values_, PaletteIds());
    ReadThen([&] { ShowNotices(files_->SavePalette(squares), view); },
             [&] {
                 ReadDisk();
                 Wrote(runs);
             });
    // After a save that returns, base_ takes every square, those without a colour included.
    base_.palette = values_.palette;
    const bool wrote = std::any_of(squares.begin(), squares.end(),
                                   [](const PaletteSquare& square) { return square.has_value(); });
    // Nothing written is not "saved".
    view.ShowLog(wrote ? "Palette saved!" : "Palette not saved: no colour has been loaded.");
}

void EditSession::RestorePalette(SessionView& view) {
    Seal();
    EnterFolder(romFolder_);
    if (!Enabled().restorePalette) {
        return;
    }
    const RomValues before = values_;
    files_->RestorePalette([&](int swatch, std::uint8_t byte) {
        // Only values_ changes, so the restored colours stay unsaved until saved.
        values_.palette[swatch - 1] = byte;
        view.ShowSwatch(swatch);
    });
    PushCommandStep(Step::Kind::RestorePalette, 0, before, std::nullopt);
    view.ShowLog("Palette restored!");
    files_->MarkPaletteRestored();
}

void EditSession::SwatchClick(int swatch, SessionView& view) {
    Change(ValueId::Colour(swatch), NextColour(values_.palette[swatch - 1]), Control::SwatchStep,
           view);
}

void EditSession::ChooseColour(int swatch, std::uint8_t code, SessionView& view) {
    Change(ValueId::Colour(swatch), code, Control::SwatchPicker, view);
}

void EditSession::Change(ValueId id, Value value, Control control, SessionView& view) {
    const Value before = Get(values_, id);
    if (before != value) {
        // A new edit drops the redo tail only when it changes something.
        history_.resize(done_); // a new edit drops what could have been redone
        Edit* top = history_.empty() || history_.back().kind != Step::Kind::Edit
                        ? nullptr
                        : &history_.back().edits.front();
        // A change merges into the newest Edit step when merging is open and it edits the same
        // value through the same control: two LivesUp presses make one step from the first value
        // to the last, while LivesDown starts a new one.
        const bool merge = mergeOpen_ && top && top->value == id && top->control == control;
        mergeOpen_ = true;
        if (merge) {
            top->after = value;
            if (top->after == top->before) {
                // Back where the step began: no step at all, and the step
                // below, sealed before this one began, takes no more changes.
                history_.pop_back();
                mergeOpen_ = false;
            }
        } else {
            Step step;
            step.edits.push_back({id, control, before, value});
            history_.push_back(std::move(step));
        }
        done_ = history_.size();
    }
    // Apply runs even when the value is unchanged, which draws it again.
    Apply(id, value, view);
}

void EditSession::Apply(ValueId id, Value value, SessionView& view) {
    Set(values_, id, value);
    switch (id.kind) {
    case ValueId::Kind::Tile:
        // Only the strip on screen is drawn here; tiles of other levels change without drawing.
        if (id.level == slotsLevel_) {
            const std::uint8_t code = *value;
            warning_.clear();
            DrawThumbnail(id.index, view);
            DrawTile(code, view);
            warning_ = TileWarning(level_, code);
        }
        break;
    case ValueId::Kind::Colour:
        view.ShowSwatch(id.index);
        break;
    case ValueId::Kind::Lives:
    case ValueId::Kind::Rolls:
        break;
    }
}

void EditSession::DrawValuesChanged(const RomValues& shown, SessionView& view) {
    bool slots = false;
    ForEachValue([&](ValueId id) {
        // Slots are redrawn once however many of their tiles changed; lives and rolls draw
        // nothing.
        if (Get(shown, id) == Get(values_, id)) {
            return;
        }
        if (IsTile(id)) {
            slots = slots || id.level == slotsLevel_;
        } else if (IsColour(id)) {
            view.ShowSwatch(id.index);
        }
    });
    if (slots) {
        DrawThumbnails(view);
    }
}

void EditSession::ApplyStep(const Step& step, bool undo, SessionView& view) {
    if (step.kind == Step::Kind::Edit) {
        const Edit& edit = step.edits.front();
        Apply(edit.value, undo ? edit.before : edit.after, view);
        return;
    }
    if (step.kind == Step::Kind::RestoreRom) {
        ApplyRestoreRom(step, undo, view);
        return;
    }
    // All values are set before any cell is drawn, so a drawing that throws still leaves the whole
    // step applied.
    if (IsMapStep(step.kind)) {
        // Drawn as the map's edits draw, cell by cell.
        for (const Edit& edit : step.edits) {
            Set(values_, edit.value, undo ? edit.before : edit.after);
        }
        for (const Edit& edit : step.edits) {
            Apply(edit.value, undo ? edit.before : edit.after, view);
        }
        return;
    }
    // Values only: no file, enabled state, marker or log line changes.
    const RomValues shown = values_;
    for (const Edit& edit : step.edits) {
        Set(values_, edit.value, undo ? edit.before : edit.after);
    }
    DrawValuesChanged(shown, view);
}

void EditSession::ApplyRestoreRom(const Step& step, bool undo, SessionView& view) {
    EnterFolder(romFolder_);
    const std::string& path = files_->RomPath();
    RomLock lock(path);
    ShowNotices(lock.Notices(), view);
    // Only over exactly what the other side left: anything else is a change
    // of someone's that the kept bytes would destroy.
    const Step::Sides& sides = *step.rom;
    // The image is rewritten only if it still equals what the other side of the step left.
    if (!RewriteImageIfUnchanged(lock, path, undo ? sides.imageAfter : sides.imageBefore,
                                 undo ? sides.imageBefore : sides.imageAfter)) {
        // disk_ is read again before refusing, so unsaved counts against the file as it now is.
        ReadDisk();
        throw StepRefused(NameOf(path) +
                          (undo ? " has changed since Restore ROM; it was not undone"
                                : " has changed since Restore ROM was undone; it was not redone"));
    }
    ReadDisk();
    seen_ = disk_;
    const RomValues shown = values_;
    // The values and base kept on the step replace the current ones whole.
    values_ = undo ? sides.valuesBefore : sides.valuesAfter;
    base_ = undo ? sides.baseBefore : sides.baseAfter;
    DrawValuesChanged(shown, view);
    view.ShowLog(undo ? "Restore ROM undone." : "Restore ROM redone.");
}

void EditSession::Undo(SessionView& view) {
    Seal();
    if (done_ == 0) {
        return;
    }
    // A step that cannot be undone stays where it is.
    ApplyStep(history_[done_ - 1], true, view);
    --done_;
}

void EditSession::Redo(SessionView& view) {
    Seal();
    if (done_ == history_.size()) {
        return;
    }
    ApplyStep(history_[done_], false, view);
    ++done_;
}

void EditSession::Shutdown() noexcept {
    files_->Shutdown();
    RemovePlayCopies();
}

std::pair<std::vector<std::uint8_t>, bool> EditSession::DocumentBytes(SessionView& view) {
    // Nothing is read before a ROM is ready.
    if (!romReady_) {
        throw IoError::FromCode(iocode::NotBound);
    }
    const std::string& path = files_->RomPath();
    std::vector<std::uint8_t> bytes;
    {
        // No write of another command is half in what is read.
        RomLock lock(path);
        ShowNotices(lock.Notices(), view);
        bytes = FileContent(path);
    }
    bool edits = false;
    ForEachValue([&](ValueId id) {
        if (!IsUnsaved(id)) {
            return;
        }
        const auto offset = static_cast<std::size_t>(OffsetOf(id));
        if (offset >= bytes.size()) {
            // As Save all refuses it: the game would not find the value.
            throw IoError::FromCode(iocode::WriteBeyondEnd).About(path);
        }
        // The copy is the image with each unsaved value written in; every other byte is the file's
        // own.
        bytes[offset] = *Get(values_, id);
        edits = true;
    });
    return {std::move(bytes), edits};
}

PlayCopy EditSession::WritePlayCopy(SessionView& view) {
    Seal();
    EnterFolder(romFolder_);
    auto [bytes, edits] = DocumentBytes(view);
    // The play folder is made on the first copy and kept for later ones.
    if (!play_) {
        play_ = std::make_unique<PlayState>();
    }
    return {play_->folder.WriteCopy(NameOf(files_->RomPath()), bytes), edits};
}

bool EditSession::RemovePlayCopies() noexcept {
    // No play folder means nothing to remove, which counts as success.
    return !play_ || play_->folder.Remove();
}

bool EditSession::CopyWouldReplace(const std::string& path) const {
    if (!romReady_) {
        throw IoError::FromCode(iocode::NotBound);
    }
    return CopyOutputStands(files_->RomPath(), path);
}

void EditSession::SaveCopyAs(const std::string& path, bool replace, SessionView& view) {
    Seal();
    EnterFolder(romFolder_);
    if (!romReady_) {
        throw IoError::FromCode(iocode::NotBound);
    }
    const std::string& image = files_->RomPath();
    // Refused before the image is read: the image's own failures are not
    // what the user needs to hear of a name that cannot be used.
    CopyOutputStands(image, path);
    WriteDocumentCopy(image, path, DocumentBytes(view).first, replace);
}

DiskChange EditSession::ImageChangedOnDisk() const {
    if (!romReady_) {
        return DiskChange::None;
    }
    const ImageLook look = LookAtImage(files_->RomPath());
    switch (look.state) {
    case ImageLook::State::Gone:
        // A vanished image is reported unless the user already chose to ignore that.
        return ignoredGone_ ? DiskChange::None : DiskChange::Gone;
    case ImageLook::State::Read:
        // A change is reported only against a known seen_, and not for the exact bytes the user
        // chose to ignore.
        return !seen_.empty() && look.bytes != seen_ && look.bytes != ignoredBytes_
                   ? DiskChange::Changed
                   : DiskChange::None;
    case ImageLook::State::Busy:
    // A busy or unreadable image is not taken as changed.
    case ImageLook::State::Unreadable:
        break;
    }
    return DiskChange::None;
}

void EditSession::IgnoreDiskChange() {
    if (!romReady_) {
        return;
    }
    const ImageLook look = LookAtImage(files_->RomPath());
    // Remembers the image as it is now, so only a later change is reported again.
    ignoredGone_ = look.state == ImageLook::State::Gone;
    ignoredBytes_ = look.state == ImageLook::State::Read ? look.bytes : std::vector<std::uint8_t>{};
}

void EditSession::Reload(SessionView& view) {
    Seal();
    EnterFolder(romFolder_);
    if (!romReady_) {
        return;
    }
    const std::string& path = files_->RomPath();
    std::vector<std::uint8_t> now;
    {
        RomLock lock(path);
        ShowNotices(lock.Notices(), view);
        now = FileContent(path);
    }
    // disk_ stands in for seen_ when nothing was seen.
    const std::vector<std::uint8_t> before = seen_.empty() ? disk_ : seen_;
    // Taken before any value is replaced, so the kept edits are those unsaved against the old
    // image.
    const Unsaved kept = UnsavedParts();
    std::vector<ValueId> keptIds;
    ForEachValue([&](ValueId id) {
        if (IsUnsaved(id)) {
            keptIds.push_back(id);
        }
    });
    const RomValues shown = values_;
    std::vector<ValueId> replaced;
    ForEachValue([&](ValueId id) {
        const Value fresh = ValueInBytes(now, id);
        if (!fresh) {
            return; // past the image's end now: as it was
        }
        if (std::find(keptIds.begin(), keptIds.end(), id) != keptIds.end()) {
            // Still the user's edit, now of what the image holds.
            Set(base_, id, fresh);
            return;
        }
        // A square takes the file's colour only once the palette has been loaded and the square
        // holds one.
        if (IsColour(id) && (!paletteStarted_ || !Get(values_, id))) {
            return; // a square not loaded stays so
        }
        if (Get(values_, id) != fresh) {
            replaced.push_back(id);
        }
        Set(values_, id, fresh);
        Set(base_, id, fresh);
    });
    disk_ = now;
    seen_ = now;
    ignoredBytes_.clear();
    ignoredGone_ = false;
    if (!replaced.empty()) {
        // Their steps would bring back values of an image that is gone.
        Forget([&](ValueId id) {
            return std::find(replaced.begin(), replaced.end(), id) != replaced.end();
        });
    }
    std::vector<std::string> items;
    auto keep = [&](ValueId id) {
        const RomRegion& region = RegionOf(id);
        bool there = false;
        // A region counts as changed there when any byte differs, or lies in one image and not the
        // other, as in a strip past the old end; with no earlier image nothing is marked.
        for (int i = 0; i < region.length && !before.empty(); ++i) {
            const auto offset = static_cast<std::size_t>(region.offset + i);
            const bool had = offset < before.size();
            const bool has = offset < now.size();
            there = there || had != has || (had && before[offset] != now[offset]);
        }
        items.push_back(region.name + (there ? " (changed there too)" : ""));
    };
    for (int level : kept.levels) {
        keep(ValueId::Tile(level, 1));
    }
    if (kept.palette) {
        keep(ValueId::Colour(1));
    }
    if (kept.lives) {
        keep(ValueId::Lives());
    }
    if (kept.rolls) {
        keep(ValueId::Rolls());
    }
    std::string line = "Reloaded " + NameOf(path);
    for (std::size_t i = 0; i < items.size(); ++i) {
        line += (i == 0 ? "; kept your edits of: " : ", ") + items[i];
    }
    DrawValuesChanged(shown, view);
    view.ShowLog(line + ".");
}

EditSession::Commands EditSession::Enabled() const {
    Commands c;
    c.loadLevel = fileChosen_;
    c.saveLevel = saveLevel_;
    // Every command that reads the image itself waits for a ROM to be ready; Load level only for a
    // chosen file.
    c.restoreRom = c.restoreLevel = c.loadPalette = c.romCommands = romReady_;
    c.savePalette = c.restorePalette = paletteStarted_;
    c.undo = done_ > 0;
    c.redo = done_ < history_.size();
    c.saveAll = AnythingUnsaved();
    return c;
}

std::string EditSession::Describe(const Step& step) const {
    switch (step.kind) {
    case Step::Kind::Edit:
        break;
    case Step::Kind::LoadLevel:
        return "Load level " + std::to_string(step.level);
    case Step::Kind::RestoreLevel:
        return "Restore level " + std::to_string(step.level);
    case Step::Kind::LoadPalette:
        return "Load palette";
    case Step::Kind::RestorePalette:
        return "Restore palette";
    case Step::Kind::RestoreRom:
        return "Restore ROM";
    case Step::Kind::Paint:
        return "paint, " + TilesCount(step.edits.size());
    case Step::Kind::Fill:
        return "fill, " + TilesCount(step.edits.size());
    case Step::Kind::Paste:
        return "paste, " + TilesCount(step.edits.size());
    case Step::Kind::MoveLevel:
        return "move level " + std::to_string(step.level) +
               (step.direction < 0 ? " left" : " right");
    }
    const Edit& edit = step.edits.front();
    switch (edit.value.kind) {
    case ValueId::Kind::Tile:
        // The slot alone names a tile only when it lies in the slots' level and was changed
        // through the slots.
        if (edit.value.level != slotsLevel_ || edit.control == Control::MapStep ||
            edit.control == Control::MapPicker) {
            return "tile in level " + std::to_string(edit.value.level) + " slot " +
                   std::to_string(edit.value.index);
        }
        return "tile in slot " + std::to_string(edit.value.index);
    case ValueId::Kind::Colour:
        return "colour " + std::to_string(edit.value.index);
    case ValueId::Kind::Lives:
    case ValueId::Kind::Rolls:
        return RegionOf(edit.value).name;
    }
    return {};
}

std::string EditSession::UndoText() const {
    return done_ > 0 ? "Undo " + Describe(history_[done_ - 1]) : "Undo";
}

std::string EditSession::RedoText() const {
    return done_ < history_.size() ? "Redo " + Describe(history_[done_]) : "Redo";
}

bool EditSession::IsUnsaved(ValueId id) const {
    // Nothing counts before a ROM is ready, and colours only after a palette load.
    if (!romReady_ || (IsColour(id) && !paletteStarted_)) {
        return false;
    }
    const Value value = Get(values_, id);
    // A square without a colour, or a value still at its base, is no edit.
    if (!value || value == Get(base_, id)) {
        return false;
    }
    // Unknown on disk (the image could not be read): the edit counts.
    return value != ValueInBytes(disk_, id);
}

bool EditSession::LevelUnsaved(int level) const {
    for (int slot = 1; slot <= StripLength; ++slot) {
        if (IsUnsaved(ValueId::Tile(level, slot))) {
            return true;
        }
    }
    return false;
}

EditSession::Unsaved EditSession::UnsavedParts() const {
    Unsaved unsaved;
    ForEachValue([&](ValueId id) {
        if (!IsUnsaved(id)) {
            return;
        }
        switch (id.kind) {
        case ValueId::Kind::Tile:
            // ForEachValue goes level by level, so checking the last level pushed lists each level
            // once.
            if (unsaved.levels.empty() || unsaved.levels.back() != id.level) {
                unsaved.levels.push_back(id.level);
            }
            break;
        case ValueId::Kind::Colour:
            unsaved.palette = true;
            break;
        case ValueId::Kind::Lives:
            unsaved.lives = true;
            break;
        case ValueId::Kind::Rolls:
            unsaved.rolls = true;
            break;
        }
    });
    return unsaved;
}

std::string EditSession::UnsavedMessage() const {
    const Unsaved unsaved = UnsavedParts();
    std::vector<std::string> items;
    for (int level : unsaved.levels) {
        items.push_back(RegionOf(ValueId::Tile(level, 1)).name);
    }
    if (unsaved.palette) {
        items.push_back("the " + RegionOf(ValueId::Colour(1)).name);
    }
    if (unsaved.lives) {
        items.push_back("the " + RegionOf(ValueId::Lives()).name);
    }
    if (unsaved.rolls) {
        items.push_back("the " + RegionOf(ValueId::Rolls()).name);
    }
    if (items.empty()) {
        return {};
    }
    std::string text = JoinedList(items);
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // "has" only for one strip or the palette alone; lives and rolls read as plural, as in "The
    // lives have changes".
    const bool one = items.size() == 1 && !unsaved.lives && !unsaved.rolls;
    return text + (one ? " has" : " have") + " changes that are not saved.";
}

namespace {

PatchKind KindOf(PatchFormat format) {
    return format == PatchFormat::Bps ? PatchKind::Bps : PatchKind::Ips;
}

PicturePixels PixelsOf(RgbImage image) {
    return {image.width, image.height, std::move(image.pixels)};
}

} // namespace

ExportStart EditSession::ExportPrefill() const {
    PatchPrefill prefill = skyreef::ExportPrefill(files_->RomPath());
    return {std::move(prefill.base), std::move(prefill.baseNote),
            prefill.kind == PatchKind::Bps ? PatchFormat::Bps : PatchFormat::Ips,
            std::move(prefill.patch)};
}

std::string EditSession::PatchNameForFormat(const std::string& name, PatchFormat format) {
    return skyreef::PatchNameForFormat(name, KindOf(format));
}

bool EditSession::BaseNoteApplies(const std::string& prefilledBase, const std::string& base) {
    return skyreef::BaseNoteApplies(prefilledBase, base);
}

ExportPlan EditSession::PlanExport(const std::string& base, const std::string& patch) const {
    // An empty or all-space patch name is refused before any file is looked at.
    if (std::all_of(patch.begin(), patch.end(),
                    [](unsigned char c) { return std::isspace(c) != 0; })) {
        throw std::runtime_error("No patch file given");
    }
    ExportPlan plan;
    plan.base = ExportFileTyped(files_->RomPath(), base);
    plan.patch = ExportFileTyped(files_->RomPath(), patch);
    plan.replaces = OutputStands(plan.patch);
    return plan;
}

std::size_t EditSession::ExportPatch(const ExportPlan& plan, PatchFormat format) {
    RomLock lock(files_->RomPath());
    // Only one patch is asked for, so the first result is its own.
    return ExportPatches(files_->RomPath(), plan.base, {{KindOf(format), plan.patch}}, true)
        .front()
        .size;
}

std::string EditSession::ImageNotice() const {
    // With no image read there is nothing to identify, and no notice.
    if (!romReady_ || disk_.empty()) {
        return {};
    }
    return skyreef::ImageNotice(IdentifyRom(disk_), NameOf(files_->RomPath()));
}

PicturePixels EditSession::MapThumbnail(std::uint8_t code) const {
    return PixelsOf(skyreef::MapThumbnail(startFolder_, code));
}

PicturePixels EditSession::Picture(const std::string& name) const {
    const std::string path = PicturePath(startFolder_, name);
    try {
        return PixelsOf(ReadBmpFile(path));
    } catch (const IoError& e) {
        // The decoder's refusals name no file; the picture's path is what
        // the user can act on.
        if (e.HasPath()) {
            throw;
        }
        throw e.About(path);
    }
}

std::string EditSession::StartFolderAmong(const std::vector<std::string>& folders) {
    // Falls back to the last folder given when none holds the logo picture.
    return FindPicturesFolder(folders, LogoPicture()).value_or(folders.back());
}

} // namespace skyreef
