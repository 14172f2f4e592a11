/*
 * Models the editor window's commands against an in-memory Disk of nodes keyed by path. Commands
 * run inside Run, which turns a thrown Failure into an entry in errors, and ArmFaults makes the
 * nth open, read or write fail with a chosen errno. The Document is made of the on-screen slot
 * codes for slotsLevel laid over strips_ for the other levels, with counters, lives and rolls.
 * base_ holds the values last read or saved, and diskRead_ holds the image as last read; Unsaved
 * compares against both. A single-value edit goes through Remember, which can merge it into the
 * last Change step, while whole commands push before and after snapshots that Undo and Redo
 * replay; Restore ROM also swaps the image's bytes.
 */
#include "model_editor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace model {

namespace {

// A Failure carries the message from any command step up to Run or Undo, which append it to
// errors.
struct Failure {
    std::string message;
};

// Returns the text before the last '/', or an empty string when there is none.
std::string ParentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Expects digits 0-9 and uppercase A-F, as CodeOf writes them: for example, "16" gives 1 * 16 + 6
// = 22.
int HexValue(const std::string& code) {
    int value = 0;
    for (char c : code) {
        value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return value;
}


} // namespace

// True for the level's eight strip bytes, the 64 palette bytes, lives and rolls.
bool IsLayoutOffset(std::int64_t offset, int level) {
    return (offset >= StripAt(level) && offset < StripAt(level) + 8) ||
           (offset >= kPalette && offset < kPalette + 64) || offset == kLives || offset == kRolls;
}

// Writes two uppercase hex digits; three chars hold them and the terminator.
std::string CodeOf(std::uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Codes 00 to 16 step around a ring of 0x17 codes: "16" is 22, (22 + 1) % 23 is 0, giving "00". A
// code above 16 is returned unchanged.
std::string NextCode(const std::string& code) {
    int value = HexValue(code);
    return value <= 0x16 ? CodeOf(static_cast<std::uint8_t>((value + 1) % 0x17)) : code;
}

// Levels 29 to 31 are checked against one list and all other levels against the other. For
// example, "0D" warns in level 5 but not in level 30, and an unlisted code gives an empty string.
std::string Warning(int level, const std::string& code) {
    static const std::vector<std::string> lateLevels = {"05", "09", "10", "11", "14", "15", "16"};
    static const std::vector<std::string> otherLevels = {"0D", "0E", "0F", "08"};
    const auto& list = (level >= 29 && level <= 31) ? lateLevels : otherLevels;
    if (std::find(list.begin(), list.end(), code) == list.end()) {
        return {};
    }
    return " This tile would not work correctly in level " + std::to_string(level) + "!";
}

// Follows NextCode from "00" until it comes back to "00", which collects the 23 codes 00 to 16 in
// order.
std::vector<std::string> TileRing() {
    std::vector<std::string> ring{"00"};
    for (std::string code = NextCode("00"); code != "00"; code = NextCode(code)) {
        ring.push_back(code);
    }
    return ring;
}

// Any arrow other than L, R or U moves down. Left and right step through the flat index, so left
// from a row's first item lands on the end of the row above; a target outside 0..count-1 keeps the
// index.
int GridStep(int index, char arrow, int count, int columns) {
    const int to = arrow == 'L'   ? index - 1
                   : arrow == 'R' ? index + 1
                   : arrow == 'U' ? index - columns
                                  : index + columns;
    return to >= 0 && to < count ? to : index;
}

std::string FileNameOnly(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// EDQUOT is handled only on platforms that define it, and then it shares "Disk full" with ENOSPC.
std::string MessageForErrno(int err) {
    switch (err) {
    case ENOENT:
        return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
        return "File access denied";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "Disk full";
    default:
        return "I/O error " + std::to_string(err);
    }
}

// A path with no node gives nullptr, which differs from a node of kind Missing.
Node* Disk::Find(const std::string& path) {
    auto it = nodes.find(path);
    return it == nodes.end() ? nullptr : &it->second;
}

// An empty result means the open would succeed. A known node is judged by its kind; an unknown
// path is judged by a name over 255 chars, then by a parent that is a file (ENOTDIR), and
// otherwise ENOENT.
std::string Disk::OpenFailure(const std::string& path) {
    if (Node* node = Find(path)) {
        switch (node->kind) {
        case Node::Kind::Missing:
            return MessageForErrno(ENOENT);
        case Node::Kind::Folder:
            return "Not a regular file (a folder)";
        case Node::Kind::File:
            // A file opens only if it is both readable and writable; otherwise access is denied.
            return node->readable && node->writable ? "" : MessageForErrno(EACCES);
        }
    }
    if (FileNameOnly(path).size() > 255) {
        return MessageForErrno(ENAMETOOLONG);
    }
    Node* parent = Find(ParentOf(path));
    if (parent && parent->kind == Node::Kind::File) {
        return MessageForErrno(ENOTDIR);
    }
    return MessageForErrno(ENOENT);
}

// Both paths need a node, and the target needs at least a Missing one. A refused copy leaves the
// target untouched.
bool Disk::Copy(const std::string& source, const std::string& target) {
    Node* from = Find(source);
    Node* to = Find(target);
    if (!from || !to || from->kind != Node::Kind::File || !from->readable) {
        return false;
    }
    if (to->kind == Node::Kind::Folder || (to->kind == Node::Kind::File && !to->writable)) {
        return false;
    }
    if (to->kind == Node::Kind::Missing) {
        // A new file takes the source's permissions.
        to->readable = from->readable;
        to->writable = from->writable;
    }
    to->kind = Node::Kind::File;
    // The target takes the source's bytes whole, and with them its size.
    to->bytes = from->bytes;
    return true;
}

// Brings back the state of a fresh window: the default strip, level 1, no image and every control
// off. The history is cleared and no faults are armed.
void Editor::Reset() {
    codes = {"00", "10", "11", "06", "07", "09", "04", "02"};
    level = 1;
    life = 2;
    roll = 3;
    warning.clear();
    enabled = {};
    log = {"Please open file: Skyreef (JU) [!].nes"};
    marker = 0;
    levelReaderOpen = paletteReaderOpen = false;
    counters.fill(0);
    romPath.clear();
    launches = 0;
    errors.clear();
    slotsLevel = 1;
    strips_ = {};
    diskRead_.clear();
    base_ = Document();
    ForgetAll();
    ArmFaults({});
}

// The call counters restart here, so a plan's positions count from this point.
void Editor::ArmFaults(const faults::Plan& plan) {
    plan_ = plan;
    opens_ = reads_ = writes_ = 0;
}

// errors is cleared first, so it holds only this command's failure. Only Failure is caught; any
// other exception passes through.
template <typename F> void Editor::Run(F&& command) {
    errors.clear();
    try {
        command();
    } catch (const Failure& failure) {
        errors.push_back(failure.message);
    }
}

// A folder is refused before it is counted, so it does not use up an armed fault. An armed open
// fault fires before the node's own check.
void Editor::OpenFile(const std::string& path) {
    // A folder is refused on sight, before any open call.
    if (Node* node = disk_.Find(path); node && node->kind == Node::Kind::Folder) {
        throw Failure{disk_.OpenFailure(path)};
    }
    if (++opens_ == plan_.open.at) {
        throw Failure{MessageForErrno(plan_.open.err)};
    }
    std::string failure = disk_.OpenFailure(path);
    if (!failure.empty()) {
        throw Failure{failure};
    }
}

// The read is counted before the bounds check, so a read past the end still uses up a fault
// position. The node for path must exist.
std::uint8_t Editor::ReadAt(const std::string& path, std::int64_t offset) {
    if (++reads_ == plan_.read.at) {
        throw Failure{MessageForErrno(plan_.read.err)};
    }
    const Bytes& bytes = disk_.Find(path)->bytes;
    if (offset >= static_cast<std::int64_t>(bytes.size())) {
        throw Failure{"Read beyond end of file"};
    }
    return bytes[offset];
}

void Editor::WriteAt(const std::string& path, std::int64_t offset, std::uint8_t value) {
    if (++writes_ == plan_.write.at) {
        // A write fault armed with errno 0 still reports "Disk full".
        throw Failure{plan_.write.err == 0 ? "Disk full" : MessageForErrno(plan_.write.err)};
    }
    Bytes& bytes = disk_.Find(path)->bytes;
    RequireWithin(path, offset);
    bytes[offset] = value;
}

// An offset at or past the file's size is refused, so a file is never grown.
void Editor::RequireWithin(const std::string& path, std::int64_t offset) {
    if (offset >= static_cast<std::int64_t>(disk_.Find(path)->bytes.size())) {
        throw Failure{"Write beyond end of file"}; // a file is never grown
    }
}

// A throw part-way leaves the earlier slots already updated. fromFile also records each byte as
// the level's base value.
void Editor::ReadStrip(const std::string& path, int stripLevel, bool fromFile) {
    slotsLevel = stripLevel;
    for (int k = 0; k < 8; ++k) {
        const std::uint8_t byte = ReadAt(path, StripAt(stripLevel) + k);
        codes[k] = CodeOf(byte);
        if (fromFile) {
            base_.strips[stripLevel - 1][k] = byte;
        }
    }
}

// The on-screen codes are first stored into strips_ for the level they belong to. When fromFile is
// set and the level changes, the new level's base becomes those carried codes, so they do not
// count as unsaved.
void Editor::MoveSlotsTo(int lvl, bool fromFile) {
    for (int k = 0; k < 8; ++k) {
        strips_[slotsLevel - 1][k] = HexValue(codes[k]);
    }
    if (lvl != slotsLevel && fromFile) {
        // What stays in the slots was not read for this level: no edit of it.
        base_.strips[lvl - 1] = strips_[slotsLevel - 1];
    }
    slotsLevel = lvl;
}

// strips_ can be stale for slotsLevel, because its live values are the on-screen codes; they are
// laid over it here.
Doc Editor::Document() const {
    Doc doc;
    doc.strips = strips_;
    for (int k = 0; k < 8; ++k) {
        doc.strips[slotsLevel - 1][k] = HexValue(codes[k]);
    }
    doc.counters = counters;
    doc.life = life;
    doc.roll = roll;
    return doc;
}

// The inverse of Document: the on-screen codes are refilled from slotsLevel's strip.
void Editor::SetDocument(const Doc& doc) {
    strips_ = doc.strips;
    for (int k = 0; k < 8; ++k) {
        codes[k] = CodeOf(static_cast<std::uint8_t>(doc.strips[slotsLevel - 1][k]));
    }
    counters = doc.counters;
    life = doc.life;
    roll = doc.roll;
}

// Gives nullopt for a missing path, a folder or an unreadable file.
std::optional<Bytes> Editor::ReadWhole(const std::string& path) {
    Node* node = disk_.Find(path);
    if (!node || node->kind != Node::Kind::File || !node->readable) {
        return std::nullopt;
    }
    return node->bytes;
}

// Stores an empty byte list when the image cannot be read, and returns whether it could.
bool Editor::ReadDisk() {
    const std::optional<Bytes> bytes = ReadWhole(romPath);
    diskRead_ = bytes ? *bytes : Bytes();
    return bytes.has_value();
}

// Every level except the one on screen takes its strip from diskRead_, and offsets past its end
// keep their current values. base_ is set to the result either way, so none of it shows as
// unsaved.
void Editor::TakeStripsFromDisk() {
    for (int lvl = 1; lvl <= 32; ++lvl) {
        if (lvl == slotsLevel) {
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            const auto at = static_cast<std::size_t>(StripAt(lvl) + k);
            if (at < diskRead_.size()) {
                strips_[lvl - 1][k] = diskRead_[at];
            }
            base_.strips[lvl - 1][k] = strips_[lvl - 1][k];
        }
    }
}

namespace {

// Kind 0 is a strip cell (level, slot 1 to 8), 1 is a palette counter (1 to 64), 2 is lives, and 3
// or any other kind is rolls.
int& ValueIn(Doc& doc, int kind, int level, int index) {
    switch (kind) {
    case 0:
        return doc.strips[level - 1][index - 1];
    case 1:
        return doc.counters[index - 1];
    case 2:
        return doc.life;
    default:
        return doc.roll;
    }
}

// The const_cast lets this share ValueIn; the value is only read.
int ValueOf(const Doc& doc, int kind, int level, int index) {
    return ValueIn(const_cast<Doc&>(doc), kind, level, index);
}

std::int64_t OffsetOf(int kind, int level, int index) {
    switch (kind) {
    case 0:
        return StripAt(level) + index - 1;
    case 1:
        return kPalette + index - 1;
    case 2:
        return kLives;
    default:
        return kRolls;
    }
}

// Visits 32 * 8 strip cells, 64 counters, lives and rolls: 322 calls, in that order.
template <typename F> void ForEachValue(F&& f) {
    for (int level = 1; level <= 32; ++level) {
        for (int k = 1; k <= 8; ++k) {
            f(0, level, k);
        }
    }
    for (int i = 1; i <= 64; ++i) {
        f(1, 0, i);
    }
    f(2, 0, 0);
    f(3, 0, 0);
}

} // namespace

// Palette counters hold the byte + 1, and 0 means the entry was never loaded, so a disk byte 0x0F
// matches counter 16. A value equal to base_ counts as saved. An offset past diskRead_ counts as
// unsaved.
bool Editor::Unsaved(int kind, int lvl, int index) const {
    if (!enabled.restoreRom || (kind == 1 && !enabled.savePalette)) {
        return false;
    }
    const int value = ValueOf(Document(), kind, lvl, index);
    if ((kind == 1 && value == 0) || value == ValueOf(base_, kind, lvl, index)) {
        return false;
    }
    const auto at = static_cast<std::size_t>(OffsetOf(kind, lvl, index));
    if (at >= diskRead_.size()) {
        return true; // not known on disk: the edit counts
    }
    return value != (kind == 1 ? diskRead_[at] + 1 : diskRead_[at]);
}

// No step is made when the Document did not change. With an unsaved list, a step is made only if
// one of those indexes changed. For example, an unsaved slot 3 of 0x05 reloaded from disk as 0x02
// makes a step, while a load that replaced no unsaved value is not undoable.
void Editor::PushCommandStep(Step::Kind kind, int lvl, const Doc& before,
                             const std::optional<std::vector<int>>& unsavedBefore) {
    const Doc after = Document();
    if (after == before) {
        return;
    }
    if (unsavedBefore) {
        // Only over unsaved edits: indexes of the level's slots or swatches.
        const bool replaced = std::any_of(unsavedBefore->begin(), unsavedBefore->end(), [&](int i) {
            return kind == Step::Kind::LoadLevel
                       ? before.strips[lvl - 1][i - 1] != after.strips[lvl - 1][i - 1]
                       : before.counters[i - 1] != after.counters[i - 1];
        });
        if (!replaced) {
            return;
        }
    }
    Step step;
    step.kind = kind;
    step.level = lvl;
    step.before = before;
    step.after = after;
    PushStep(step);
}

// A new step clears the redo stack, so steps undone before it can no longer be redone.
void Editor::PushStep(const Step& step) {
    redoable_.clear();
    undoable_.push_back(step);
    Seal();
}

// Seal runs even when the open is cancelled. "Loaded file" is logged and Load level enabled before
// OpenFile can fail. The backup is made only where a node exists at its name, and the original
// only where that node is Missing.
void Editor::Open(const std::optional<std::string>& path) {
    Seal();
    Run([&] {
        if (!path) {
            return;
        }
        enabled.loadLevel = true;
        romPath = *path;
        ForgetAll(); // the steps belong to the image they were made on
        log.push_back("Loaded file: " + FileNameOnly(romPath));
        MoveSlotsTo(1, true);
        OpenFile(romPath);
        ReadStrip(romPath, 1);
        ReadDisk();
        TakeStripsFromDisk();
        base_.counters = counters;
        enabled.loadPalette = enabled.saveLevel = enabled.restoreRom = enabled.restoreLevel = true;
        level = 1;
        warning.clear();
        const std::string backupName = FileNameOnly(romPath) + "_backup";
        if (disk_.Copy(romPath, romPath + "_backup")) {
            log.push_back("Reserve copy of the file is created: " + backupName);
        } else {
            log.push_back("Reserve copy of the file \"" + backupName + "\" is not created!");
        }
        // The clean original, made once where nothing stands at its name.
        const std::string original = romPath + "_original";
        if (Node* node = disk_.Find(original); node && node->kind == Node::Kind::Missing) {
            disk_.Copy(romPath, original);
        }
        // Lives and rolls are read last, after the controls are enabled and the copies made, so a
        // file without them fails at this point.
        life = base_.life = ReadAt(romPath, kLives);
        roll = base_.roll = ReadAt(romPath, kRolls);
    });
}

void Editor::LevelDown() {
    Seal();
    // Stops at level 1, and Save level stays off until Load level reads the new level.
    level = std::max(1, level - 1);
    enabled.saveLevel = false;
}

void Editor::LevelUp() {
    Seal();
    level = std::min(32, level + 1);
    enabled.saveLevel = false;
}

void Editor::LoadLevel() {
    Run([&] {
        if (!enabled.loadLevel) {
            return; // a greyed-out control does nothing, not even end a run of clicks
        }
        Seal();
        const Doc before = Document();
        // The unsaved slots are collected before MoveSlotsTo changes what the screen holds.
        std::vector<int> unsaved;
        for (int k = 1; k <= 8; ++k) {
            if (Unsaved(0, level, k)) {
                unsaved.push_back(k);
            }
        }
        MoveSlotsTo(level, true);
        OpenFile(romPath);
        ReadStrip(romPath, level);
        PushCommandStep(Step::Kind::LoadLevel, level, before, unsaved);
        enabled.saveLevel = true;
        log.push_back("Level " + std::to_string(level) + " loaded!");
    });
}

void Editor::SaveLevel() {
    Run([&] {
        if (!enabled.saveLevel) {
            return; // a greyed-out control does nothing, not even end a run of clicks
        }
        Seal();
        try {
            OpenFile(romPath);
            // Whichever lies further, the strip's last byte or rolls, is checked before any write,
            // so a short file is refused with nothing written.
            RequireWithin(romPath, std::max<std::int64_t>(StripAt(level) + 7, kRolls));
            for (int k = 0; k < 8; ++k) {
                WriteAt(romPath, StripAt(level) + k,
                        static_cast<std::uint8_t>(HexValue(codes[k])));
            }
            WriteAt(romPath, kLives, static_cast<std::uint8_t>(life));
            WriteAt(romPath, kRolls, static_cast<std::uint8_t>(roll));
            base_.strips[level - 1] = Document().strips[level - 1];
            base_.life = life;
            base_.roll = roll;
        } catch (const Failure&) {
            // A fault part-way leaves earlier bytes written; diskRead_ is refreshed so Unsaved
            // sees them before the error is passed on.
            ReadDisk();
            throw;
        }
        ReadDisk();
        log.push_back("Level " + std::to_string(level) + " saved! L=" + std::to_string(life) +
                      "; R=" + std::to_string(roll) + ".");
    });
}

void Editor::StepLife(int by) {
    const int was = life;
    // The value is clamped to 0..255. At a bound was equals now, and Remember drops the change.
    // The direction keeps up and down clicks in separate steps.
    life = std::clamp(life + by, 0, 255);
    Remember({Change::Of::Lives, 0, was, life, 0, by < 0 ? Change::By::Down : Change::By::Up});
}
void Editor::StepRoll(int by) {
    const int was = roll;
    roll = std::clamp(roll + by, 0, 255);
    Remember({Change::Of::Rolls, 0, was, roll, 0, by < 0 ? Change::By::Down : Change::By::Up});
}

void Editor::TileClick(int slot) {
    warning = Warning(level, codes[slot - 1]);
}

// A double-click advances one step around the ring, recorded as a Step change.
void Editor::TileDoubleClick(int slot) {
    SetTile(slot, NextCode(codes[slot - 1]), Change::By::Step);
}

void Editor::ChooseTile(int slot, const std::string& code) {
    SetTile(slot, code, Change::By::Picker);
}

void Editor::SetTile(int slot, const std::string& code, Change::By by) {
    const int was = HexValue(codes[slot - 1]);
    codes[slot - 1] = code;
    warning = Warning(level, code);
    // The change records slotsLevel as its level, so undoing it later reaches that level's strip
    // even after the screen moves on.
    Remember({Change::Of::Slot, slot, was, HexValue(code), slotsLevel, by});
}

void Editor::LoadPalette() {
    Run([&] {
        if (!enabled.loadPalette) {
            return; // a greyed-out control does nothing, not even end a run of clicks
        }
        Seal();
        const Doc before = Document();
        std::vector<int> unsaved;
        for (int i = 1; i <= 64; ++i) {
            if (Unsaved(1, 0, i)) {
                unsaved.push_back(i);
            }
        }
        // Save and Restore palette are enabled before the open, so they stay on even if the read
        // fails.
        enabled.savePalette = enabled.restorePalette = true;
        OpenFile(romPath);
        for (int k = 0; k < 64; ++k) {
            // Each byte is stored + 1, so a loaded 0x00 becomes 1 and stays distinct from never
            // loaded (0).
            counters[k] = base_.counters[k] = ReadAt(romPath, kPalette + k) + 1;
        }
        PushCommandStep(Step::Kind::LoadPalette, 0, before, unsaved);
        log.push_back("Palette loaded!");
    });
}

void Editor::SavePalette() {
    Run([&] {
        if (!enabled.savePalette) {
            return; // a greyed-out control does nothing, not even end a run of clicks
        }
        Seal();
        bool wrote = false;
        try {
            OpenFile(romPath);
            // The highest loaded entry is found and checked against the file's size before the
            // first write. Only loaded entries are then written back as counter - 1.
            for (int k = 63; k >= 0; --k) {
                if (counters[k] != 0) { // the last entry written
                    RequireWithin(romPath, kPalette + k);
                    break;
                }
            }
            for (int k = 0; k < 64; ++k) {
                if (counters[k] != 0) {
                    WriteAt(romPath, kPalette + k,
                            static_cast<std::uint8_t>((counters[k] - 1) & 0xFF));
                    wrote = true;
                }
            }
        } catch (const Failure&) {
            ReadDisk();
            throw;
        }
        ReadDisk();
        base_.counters = counters;
        // With no entry loaded nothing is written, yet base_ still takes the counters and the save
        // reports it.
        log.push_back(wrote ? "Palette saved!" : "Palette not saved: no colour has been loaded.");
    });
}

void Editor::RestorePalette() {
    Run([&] {
        if (!enabled.restorePalette) {
            return; // a greyed-out control does nothing, not even end a run of clicks
        }
        Seal();
        const std::string backup = romPath + "_backup";
        const Doc before = Document();
        paletteReaderOpen = false;
        OpenFile(backup);
        paletteReaderOpen = true;
        // Colours are read from the backup into the counters only, and base_ keeps its values, so
        // the restored colours count as unsaved.
        for (int k = 0; k < 64; ++k) {
            counters[k] = ReadAt(backup, kPalette + k) + 1;
        }
        PushCommandStep(Step::Kind::RestorePalette, 0, before, std::nullopt);
        log.push_back("Palette restored!");
        marker = 2;
    });
}

void Editor::SwatchClick(int swatch) {
    const std::int32_t c = counters[swatch - 1];
    // The stored counter, code + 1, is passed as the code, which advances the colour by one:
    // counter 5 (code 4) becomes code 5. Counters outside 1..63 give code 0, so code 63 wraps to
    // 0.
    SetColour(swatch, (c < 1 || c >= 64) ? 0 : c, Change::By::Step);
}

void Editor::ChooseColour(int swatch, int code) {
    SetColour(swatch, code, Change::By::Picker);
}

void Editor::SetColour(int swatch, int code, Change::By by) {
    const int was = counters[swatch - 1];
    counters[swatch - 1] = code + 1;
    Remember({Change::Of::Swatch, swatch, was, code + 1, 0, by});
}

void Editor::Remember(const Change& change) {
    // A change that keeps the value makes no step. Any real change clears the redo stack.
    if (change.was == change.now) {
        return;
    }
    redoable_.clear();
    Change* latest = undoable_.empty() || undoable_.back().kind != Step::Kind::Change
                         ? nullptr
                         : &undoable_.back().change;
    // While a merge is open, a change to the same item, level and direction updates the last
    // step's now value. For example, lives going 2 to 3 to 4 make one step from 2 to 4; if the
    // value returns to was, the step is removed.
    if (mergeOpen_ && latest && latest->of == change.of && latest->index == change.index &&
        latest->level == change.level && latest->by == change.by) {
        latest->now = change.now;
        if (latest->now == latest->was) {
            undoable_.pop_back();
        }
    } else {
        Step step;
        step.change = change;
        undoable_.push_back(step);
    }
    mergeOpen_ = true;
}

// Matching steps are removed from both stacks.
template <typename Pred> void Editor::Forget(Pred replaced) {
    std::erase_if(undoable_, replaced);
    std::erase_if(redoable_, replaced);
    Seal();
}

void Editor::ForgetAll() {
    undoable_.clear();
    redoable_.clear();
    Seal();
}

// The label describes the top step. A slot change names its level only when that level is not on
// screen now.
std::string Editor::ItemText(const char* verb, const std::vector<Step>& steps) const {
    if (steps.empty()) {
        return verb;
    }
    const Step& step = steps.back();
    switch (step.kind) {
    case Step::Kind::Change:
        break;
    case Step::Kind::LoadLevel:
        return std::string(verb) + " Load level " + std::to_string(step.level);
    case Step::Kind::RestoreLevel:
        return std::string(verb) + " Restore level " + std::to_string(step.level);
    case Step::Kind::LoadPalette:
        return std::string(verb) + " Load palette";
    case Step::Kind::RestorePalette:
        return std::string(verb) + " Restore palette";
    case Step::Kind::RestoreRom:
        return std::string(verb) + " Restore ROM";
    }
    const Change& latest = step.change;
    switch (latest.of) {
    case Change::Of::Slot:
        if (latest.level != slotsLevel) {
            return std::string(verb) + " tile in level " + std::to_string(latest.level) +
                   " slot " + std::to_string(latest.index);
        }
        return std::string(verb) + " tile in slot " + std::to_string(latest.index);
    case Change::Of::Swatch:
        return std::string(verb) + " colour " + std::to_string(latest.index);
    case Change::Of::Lives:
        return std::string(verb) + " lives";
    case Change::Of::Rolls:
        return std::string(verb) + " rolls";
    }
    return verb;
}

void Editor::SetValue(const Change& change, int value) {
    switch (change.of) {
    case Change::Of::Slot:
        if (change.level != slotsLevel) {
            // Another level's strip: nothing of it is on screen.
            strips_[change.level - 1][change.index - 1] = value;
            break;
        }
        codes[change.index - 1] = CodeOf(static_cast<std::uint8_t>(value));
        // Judged for the level in the box now, not the one it was made at.
        warning = Warning(level, codes[change.index - 1]);
        break;
    case Change::Of::Swatch:
        counters[change.index - 1] = value;
        break;
    case Change::Of::Lives:
        life = value;
        break;
    case Change::Of::Rolls:
        roll = value;
        break;
    }
}

// True when the next undo or redo would write the image, which only a Restore ROM step does.
bool Editor::NextStepWritesImage(bool undo) const {
    const auto& steps = undo ? undoable_ : redoable_;
    return !steps.empty() && steps.back().kind == Step::Kind::RestoreRom;
}

void Editor::TakeStep(const Step& step, bool undo) {
    if (step.kind == Step::Kind::Change) {
        SetValue(step.change, undo ? step.change.was : step.change.now);
        return;
    }
    // Only the values that differ between the step's before and after are set, so later edits to
    // other values survive.
    if (step.kind != Step::Kind::RestoreRom) {
        // The values it changed, back or again; nothing else.
        Doc doc = Document();
        ForEachValue([&](int kind, int lvl, int index) {
            const int was = ValueOf(step.before, kind, lvl, index);
            const int now = ValueOf(step.after, kind, lvl, index);
            if (was != now) {
                ValueIn(doc, kind, lvl, index) = undo ? was : now;
            }
        });
        SetDocument(doc);
        return;
    }
    // Undone or redone on the image, only over what the other side left.
    const std::string failure = disk_.OpenFailure(romPath);
    if (!failure.empty()) {
        throw Failure{failure};
    }
    Node* image = disk_.Find(romPath);
    // Undo needs the image to still equal the restored bytes, and redo needs it to equal the bytes
    // before the restore. Otherwise diskRead_ is refreshed and the step is refused.
    if (image->bytes != (undo ? step.imageAfter : step.imageBefore)) {
        ReadDisk();
        throw Failure{FileNameOnly(romPath) +
                      (undo ? " has changed since Restore ROM; it was not undone"
                            : " has changed since Restore ROM was undone; it was not redone")};
    }
    image->bytes = undo ? step.imageBefore : step.imageAfter;
    ReadDisk();
    SetDocument(undo ? step.before : step.after);
    base_ = undo ? step.baseBefore : step.baseAfter;
    log.push_back(undo ? "Restore ROM undone." : "Restore ROM redone.");
}

std::optional<Step> Editor::Undo() {
    Seal();
    if (undoable_.empty()) {
        return std::nullopt;
    }
    Step step = undoable_.back();
    try {
        TakeStep(step, true);
    } catch (const Failure& failure) {
        // Undo is not run through Run, so errors is not cleared; the message is appended and the
        // failed step stays on its stack.
        errors.push_back(failure.message); // the step stays
        return std::nullopt;
    }
    undoable_.pop_back();
    redoable_.push_back(step);
    return step;
}

std::optional<Step> Editor::Redo() {
    Seal();
    if (redoable_.empty()) {
        return std::nullopt;
    }
    Step step = redoable_.back();
    try {
        TakeStep(step, false);
    } catch (const Failure& failure) {
        errors.push_back(failure.message);
        return std::nullopt;
    }
    redoable_.pop_back();
    undoable_.push_back(step);
    return step;
}

std::string Editor::UndoText() const {
    return ItemText("Undo", undoable_);
}

std::string Editor::RedoText() const {
    return ItemText("Redo", redoable_);
}

void Editor::RestoreRom() {
    Run([&] {
        if (!enabled.restoreRom) {
            return; // a greyed-out control does nothing, not even end a run of clicks
        }
        Seal();
        // The image as the copy finds it: the way back.
        const std::optional<Bytes> imageBefore = ReadWhole(romPath);
        Step step;
        step.kind = Step::Kind::RestoreRom;
        step.before = Document();
        step.baseBefore = base_;
        const bool restored = disk_.Copy(romPath + "_backup", romPath);
        log.push_back(restored ? "Original ROM is restored!" : "Original ROM is not restored!");
        const bool undoable = ReadDisk() && imageBefore;
        if (undoable) {
            step.imageBefore = *imageBefore;
            step.imageAfter = diskRead_;
            // The step is pushed before any further read, so a later failure still leaves it;
            // keepAfter fills in its after state on both paths.
            PushStep(step);
        }
        // What it leaves, also when it stops part-way; a restore that
        // changed nothing is no step.
        auto keepAfter = [&] {
            if (!undoable) {
                return;
            }
            Step& kept = undoable_.back();
            kept.after = Document();
            kept.baseAfter = base_;
            if (kept.imageAfter == kept.imageBefore && kept.after == kept.before &&
                kept.baseAfter == kept.baseBefore) {
                undoable_.pop_back();
            }
        };
        try {
            if (restored) {
                // After a restore that succeeded, the on-screen lives, rolls and colours become
                // the base, so they stop counting as unsaved.
                base_.life = life;
                base_.roll = roll;
                base_.counters = counters;
            }
            MoveSlotsTo(level, true);
            OpenFile(romPath);
            ReadStrip(romPath, level);
            if (restored) {
                TakeStripsFromDisk();
            }
            if (!undoable) {
                // No way back: the steps of what it replaced go, as they
                // could only put back values of an image that is gone.
                Forget([&](const Step& s) {
                    switch (s.kind) {
                    case Step::Kind::Change:
                        return s.change.of == Change::Of::Slot &&
                               (restored || s.change.level == level);
                    case Step::Kind::LoadLevel:
                    case Step::Kind::RestoreLevel:
                        return restored || s.level == level;
                    case Step::Kind::RestoreRom:
                        return true;
                    default:
                        return false;
                    }
                });
            }
            warning.clear();
        } catch (...) {
            keepAfter();
            throw;
        }
        keepAfter();
    });
}

void Editor::RestoreLevel() {
    Run([&] {
        if (!enabled.restoreLevel) {
            return; // a greyed-out control does nothing, not even end a run of clicks
        }
        Seal();
        const std::string backup = romPath + "_backup";
        const Doc before = Document();
        // fromFile is false here, so base_ keeps its values: the codes read from the backup count
        // as unsaved against the image, and the step is pushed without the unsaved filter.
        MoveSlotsTo(level, false);
        levelReaderOpen = false;
        OpenFile(backup);
        levelReaderOpen = true;
        marker = 3;
        ReadStrip(backup, level, false);
        PushCommandStep(Step::Kind::RestoreLevel, level, before, std::nullopt);
        warning.clear();
        log.push_back("Level " + std::to_string(level) + " is restored!");
    });
}

} // namespace model
