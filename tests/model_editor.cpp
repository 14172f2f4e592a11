#include "model_editor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace model {

namespace {

struct Failure {
    std::string message;
};

std::string ParentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

int HexValue(const std::string& code) {
    int value = 0;
    for (char c : code) {
        value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return value;
}


} // namespace

bool IsLayoutOffset(std::int64_t offset, int level) {
    return (offset >= StripAt(level) && offset < StripAt(level) + 8) ||
           (offset >= kPalette && offset < kPalette + 64) || offset == kLives || offset == kRolls;
}

std::string CodeOf(std::uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string NextCode(const std::string& code) {
    int value = HexValue(code);
    return value <= 0x16 ? CodeOf(static_cast<std::uint8_t>((value + 1) % 0x17)) : code;
}

std::string Warning(int level, const std::string& code) {
    static const std::vector<std::string> lateLevels = {"05", "09", "10", "11", "14", "15", "16"};
    static const std::vector<std::string> otherLevels = {"0D", "0E", "0F", "08"};
    const auto& list = (level >= 29 && level <= 31) ? lateLevels : otherLevels;
    if (std::find(list.begin(), list.end(), code) == list.end()) {
        return {};
    }
    return " This tile would not work correctly in level " + std::to_string(level) + "!";
}

std::vector<std::string> TileRing() {
    std::vector<std::string> ring{"00"};
    for (std::string code = NextCode("00"); code != "00"; code = NextCode(code)) {
        ring.push_back(code);
    }
    return ring;
}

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

Node* Disk::Find(const std::string& path) {
    auto it = nodes.find(path);
    return it == nodes.end() ? nullptr : &it->second;
}

std::string Disk::OpenFailure(const std::string& path) {
    if (Node* node = Find(path)) {
        switch (node->kind) {
        case Node::Kind::Missing:
            return MessageForErrno(ENOENT);
        case Node::Kind::Folder:
            return "Not a regular file (a folder)";
        case Node::Kind::File:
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
    to->bytes = from->bytes;
    return true;
}

void Editor::Reset() {
    codes = {"00", "10", "11", "06", "07", "09", "04", "02"};
    level = 1;
    life = 2;
    roll = 3;
    warning.clear();
    enabled = {};
    log = {"Please open file: Skyreef (JU) [!].nes"};
    marker = 0;
    counters.fill(0);
    romPath.clear();
    launches = 0;
    errors.clear();
    slotsLevel = 1;
    ForgetAll();
    ArmFaults({});
}

void Editor::ArmFaults(const faults::Plan& plan) {
    plan_ = plan;
    opens_ = reads_ = writes_ = 0;
}

template <typename F> void Editor::Run(F&& command) {
    errors.clear();
    try {
        command();
    } catch (const Failure& failure) {
        errors.push_back(failure.message);
    }
}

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
        throw Failure{plan_.write.err == 0 ? "Disk full" : MessageForErrno(plan_.write.err)};
    }
    Bytes& bytes = disk_.Find(path)->bytes;
    RequireWithin(path, offset);
    bytes[offset] = value;
}

void Editor::RequireWithin(const std::string& path, std::int64_t offset) {
    if (offset >= static_cast<std::int64_t>(disk_.Find(path)->bytes.size())) {
        throw Failure{"Write beyond end of file"}; // a file is never grown
    }
}

void Editor::ReadStrip(const std::string& path, int stripLevel) {
    slotsLevel = stripLevel;
    for (int k = 0; k < 8; ++k) {
        codes[k] = CodeOf(ReadAt(path, StripAt(stripLevel) + k));
    }
}

void Editor::Open(const std::optional<std::string>& path) {
    Seal();
    Run([&] {
        if (!path) {
            return;
        }
        enabled.loadLevel = true;
        romPath = *path;
        log.push_back("Loaded file: " + FileNameOnly(romPath));
        slotsLevel = 1;
        OpenFile(romPath);
        ReadStrip(romPath, 1);
        Forget([](const Change& c) { return c.of == Change::Of::Slot; });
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
        life = ReadAt(romPath, kLives);
        roll = ReadAt(romPath, kRolls);
        Forget([](const Change& c) {
            return c.of == Change::Of::Lives || c.of == Change::Of::Rolls;
        });
    });
}

void Editor::LevelDown() {
    Seal();
    level = std::max(1, level - 1);
    enabled.saveLevel = false;
}

void Editor::LevelUp() {
    Seal();
    level = std::min(32, level + 1);
    enabled.saveLevel = false;
}

void Editor::LoadLevel() {
    Seal();
    Run([&] {
        if (!enabled.loadLevel) {
            return;
        }
        slotsLevel = level;
        OpenFile(romPath);
        ReadStrip(romPath, level);
        Forget([this](const Change& c) { return c.of == Change::Of::Slot && c.level == level; });
        enabled.saveLevel = true;
        log.push_back("Level " + std::to_string(level) + " loaded!");
    });
}

void Editor::SaveLevel() {
    Seal();
    Run([&] {
        if (!enabled.saveLevel) {
            return;
        }
        OpenFile(romPath);
        RequireWithin(romPath, std::max<std::int64_t>(StripAt(level) + 7, kRolls));
        for (int k = 0; k < 8; ++k) {
            WriteAt(romPath, StripAt(level) + k, static_cast<std::uint8_t>(HexValue(codes[k])));
        }
        WriteAt(romPath, kLives, static_cast<std::uint8_t>(life));
        WriteAt(romPath, kRolls, static_cast<std::uint8_t>(roll));
        log.push_back("Level " + std::to_string(level) + " saved! L=" + std::to_string(life) +
                      "; R=" + std::to_string(roll) + ".");
    });
}

void Editor::StepLife(int by) {
    const int was = life;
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
    Remember({Change::Of::Slot, slot, was, HexValue(code), slotsLevel, by});
}

void Editor::LoadPalette() {
    Seal();
    Run([&] {
        if (!enabled.loadPalette) {
            return;
        }
        enabled.savePalette = enabled.restorePalette = true;
        OpenFile(romPath);
        for (int k = 0; k < 64; ++k) {
            counters[k] = ReadAt(romPath, kPalette + k) + 1;
        }
        Forget([](const Change& c) { return c.of == Change::Of::Swatch; });
        log.push_back("Palette loaded!");
    });
}

void Editor::SavePalette() {
    Seal();
    Run([&] {
        if (!enabled.savePalette) {
            return;
        }
        OpenFile(romPath);
        for (int k = 63; k >= 0; --k) {
            if (counters[k] != 0) { // the last entry written
                RequireWithin(romPath, kPalette + k);
                break;
            }
        }
        bool wrote = false;
        for (int k = 0; k < 64; ++k) {
            if (counters[k] != 0) {
                WriteAt(romPath, kPalette + k, static_cast<std::uint8_t>((counters[k] - 1) & 0xFF));
                wrote = true;
            }
        }
        log.push_back(wrote ? "Palette saved!" : "Palette not saved: no colour has been loaded.");
    });
}

void Editor::RestorePalette() {
    Seal();
    Run([&] {
        if (!enabled.restorePalette) {
            return;
        }
        const std::string backup = romPath + "_backup";
        OpenFile(backup);
        for (int k = 0; k < 64; ++k) {
            counters[k] = ReadAt(backup, kPalette + k) + 1;
        }
        Forget([](const Change& c) { return c.of == Change::Of::Swatch; });
        log.push_back("Palette restored!");
        marker = 2;
    });
}

void Editor::SwatchClick(int swatch) {
    const std::int32_t c = counters[swatch - 1];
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
    if (change.was == change.now) {
        return;
    }
    redoable_.clear();
    Change* latest = undoable_.empty() ? nullptr : &undoable_.back();
    if (mergeOpen_ && latest && latest->of == change.of && latest->index == change.index &&
        latest->level == change.level && latest->by == change.by) {
        latest->now = change.now;
        if (latest->now == latest->was) {
            undoable_.pop_back();
        }
    } else {
        undoable_.push_back(change);
    }
    mergeOpen_ = true;
}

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

std::string Editor::ItemText(const char* verb, const std::vector<Change>& changes) const {
    if (changes.empty()) {
        return verb;
    }
    const Change& latest = changes.back();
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
            break; // another level's strip: nothing of it is on screen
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

std::optional<Change> Editor::Undo() {
    Seal();
    if (undoable_.empty()) {
        return std::nullopt;
    }
    Change change = undoable_.back();
    undoable_.pop_back();
    SetValue(change, change.was);
    redoable_.push_back(change);
    return change;
}

std::optional<Change> Editor::Redo() {
    Seal();
    if (redoable_.empty()) {
        return std::nullopt;
    }
    Change change = redoable_.back();
    redoable_.pop_back();
    SetValue(change, change.now);
    undoable_.push_back(change);
    return change;
}

std::string Editor::UndoText() const {
    return ItemText("Undo", undoable_);
}

std::string Editor::RedoText() const {
    return ItemText("Redo", redoable_);
}

void Editor::RestoreRom() {
    Seal();
    Run([&] {
        if (!enabled.restoreRom) {
            return;
        }
        const bool restored = disk_.Copy(romPath + "_backup", romPath);
        log.push_back(restored ? "Original ROM is restored!" : "Original ROM is not restored!");
        slotsLevel = level;
        OpenFile(romPath);
        ReadStrip(romPath, level);
        // Restored, every level's strip is the file's; else the one read.
        Forget([&](const Change& c) {
            return c.of == Change::Of::Slot && (restored || c.level == level);
        });
        warning.clear();
    });
}

void Editor::RestoreLevel() {
    Seal();
    Run([&] {
        if (!enabled.restoreLevel) {
            return;
        }
        const std::string backup = romPath + "_backup";
        slotsLevel = level;
        OpenFile(backup);
        marker = 3;
        ReadStrip(backup, level);
        Forget([this](const Change& c) { return c.of == Change::Of::Slot && c.level == level; });
        warning.clear();
        log.push_back("Level " + std::to_string(level) + " is restored!");
    });
}

} // namespace model
