// The command-line tool's commands, run in-process on ROM images made here.
#include "backup.h"
#include "clitestprocess.h"
#include "clitestutil.h"
#include "commands.h"
#include "palette.h"
#include "patchdecoders.h"
#include "romfiles.h"
#include "romlayout.h"
#include "testutil.h"

#include <gtest/gtest.h>

#ifdef SKYREEF_TEST_WITH_QT
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;

using clitest::Cli;
using clitest::kLives;
using clitest::kRolls;
using clitest::PaletteAt;
using clitest::Result;
using clitest::TileAt;

namespace {

#ifndef SKYREEF_TEST_WITH_QT
// The reason given when a check that needs Qt's JSON parser is skipped; the tests still check the
// exit status before skipping.
constexpr const char* kNoJsonParser =
    "no Qt in the Windows build; the cross-system check compares this output with the Linux "
    "build's byte for byte";
#endif

// Splits text at each newline. A trailing newline adds no empty last line, "a\n\nb" gives three
// lines with an empty middle one, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Gives two upper-case hex digits, as the tool prints codes: 10 gives "0A". Callers pass byte
// values, 0 to 255.
std::string Hex(int value) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", value);
    return buf;
}

class CliCommandsTest : public clitest::RomTest {
protected:
    CliCommandsTest() : RomTest("skyreef-cli", "Skyreef (JU) [!].nes", 7) {}

    // Lists the names in the test's folder without recursing, so a test can prove that no backup,
    // original, journal or temporary file was left beside the image.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
};

} // namespace

// The text form has lives and rolls lines, level strips of eight hex codes and palette rows of
// sixteen. The JSON form carries the same values in arrays.
TEST_F(CliCommandsTest, InfoShowsTheLayoutAsTextAndJson) {
    Result text = Cli({"info", rom});
    ASSERT_EQ(text.code, 0) << text.err;
    auto lines = Lines(text.out);
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("Lives: " + std::to_string(original[kLives])));
    EXPECT_TRUE(has("Rolls: " + std::to_string(original[kRolls])));
    for (int level : {1, 9, 10, 32}) {
        // Levels below 10 get an extra space so the numbers line up: "  Level  9:" but "  Level
        // 10:".
        std::string line =
            std::string("  Level ") + (level < 10 ? " " : "") + std::to_string(level) + ":";
        for (int slot = 1; slot <= 8; ++slot) {
            line += ' ';
            line += Hex(original[TileAt(level, slot)]);
        }
        EXPECT_TRUE(has(line)) << line;
    }
    // Palette rows hold sixteen entries each and are labelled by their range; the last is 49-64.
    std::string lastPalette = "  49-64:";
    for (int entry = 49; entry <= 64; ++entry) {
        lastPalette += ' ';
        lastPalette += Hex(original[PaletteAt(entry)]);
    }
    EXPECT_TRUE(has(lastPalette)) << text.out;

    Result json = Cli({"info", rom, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
#ifdef SKYREEF_TEST_WITH_QT
    QJsonParseError error{};
    QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
    // The image's path is echoed as it was given on the command line.
    EXPECT_EQ(root["rom"].toString().toStdString(), rom);
    EXPECT_EQ(root["lives"].toInt(), original[kLives]);
    EXPECT_EQ(root["rolls"].toInt(), original[kRolls]);
    QJsonArray levels = root["levels"].toArray();
    // There are 32 levels in order, each with its level number and 8 slots as two-digit hex
    // strings. The palette has 64 such strings, entry 1 first.
    ASSERT_EQ(levels.size(), 32);
    for (int level = 1; level <= 32; ++level) {
        QJsonObject entry = levels[level - 1].toObject();
        EXPECT_EQ(entry["level"].toInt(), level);
        QJsonArray strip = entry["slots"].toArray();
        ASSERT_EQ(strip.size(), 8);
        for (int slot = 1; slot <= 8; ++slot) {
            EXPECT_EQ(strip[slot - 1].toString().toStdString(), Hex(original[TileAt(level, slot)]));
        }
    }
    QJsonArray palette = root["palette"].toArray();
    ASSERT_EQ(palette.size(), 64);
    for (int entry = 1; entry <= 64; ++entry) {
        EXPECT_EQ(palette[entry - 1].toString().toStdString(), Hex(original[PaletteAt(entry)]));
    }
#else
    GTEST_SKIP() << kNoJsonParser;
#endif
}

TEST_F(CliCommandsTest, SetWritesOnlyTheNamedBytesAndInfoShowsThem) {
    // Codes are hex in any case and length: "a" is 0x0A and "Fe" is 0xFE. Rolls take the top of
    // their range, 255.
    Result set = Cli({"set", rom, "lives=7", "rolls=255", "level=1:slot=1:code=a",
                      "level=32:slot=8:code=Fe", "palette=64:code=3F", "palette=1:code=00"});
    ASSERT_EQ(set.code, 0) << set.err;

    auto now = ReadFile(rom);
    // Only offsets whose value really changes are expected, since writing a value equal to the old
    // one leaves the byte as it was. DiffOffsets must then list exactly these.
    std::vector<std::size_t> expectedChanges;
    for (auto [offset, value] :
         std::initializer_list<std::pair<std::size_t, int>>{{TileAt(1, 1), 0x0A},
                                                            {TileAt(32, 8), 0xFE},
                                                            {PaletteAt(1), 0x00},
                                                            {PaletteAt(64), 0x3F},
                                                            {kLives, 7},
                                                            {kRolls, 255}}) {
        EXPECT_EQ(now[offset], value) << offset;
        if (original[offset] != value) {
            expectedChanges.push_back(offset);
        }
    }
    // Sorted, as the comparison with DiffOffsets expects.
    std::sort(expectedChanges.begin(), expectedChanges.end());
    EXPECT_EQ(testutil::DiffOffsets(original, now), expectedChanges);

    Result info = Cli({"info", rom, "--json"});
#ifdef SKYREEF_TEST_WITH_QT
    QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(info.out)).object();
    EXPECT_EQ(root["lives"].toInt(), 7);
    EXPECT_EQ(root["rolls"].toInt(), 255);
    EXPECT_EQ(root["levels"].toArray()[0].toObject()["slots"].toArray()[0].toString(), "0A");
    EXPECT_EQ(root["levels"].toArray()[31].toObject()["slots"].toArray()[7].toString(), "FE");
    EXPECT_EQ(root["palette"].toArray()[63].toString(), "3F");
    EXPECT_EQ(root["palette"].toArray()[0].toString(), "00");
#else
    EXPECT_EQ(info.code, 0) << info.err;
    GTEST_SKIP() << kNoJsonParser;
#endif
}

TEST_F(CliCommandsTest, SetBacksUpOnlyWhenThereIsNoBackup) {
    ASSERT_EQ(Cli({"set", rom, "lives=1"}).code, 0);
    // The first set copies the image as it was before its write.
    EXPECT_EQ(ReadFile(backup), original);

    auto afterFirst = ReadFile(rom);
    ASSERT_EQ(Cli({"set", rom, "lives=2"}).code, 0);
    EXPECT_EQ(ReadFile(backup), original) << "an existing backup was replaced";

    // --retake-backup replaces the backup with the image as it stood before this command, lives 2,
    // and then writes lives 3.
    Result retake = Cli({"set", rom, "lives=3", "--retake-backup"});
    ASSERT_EQ(retake.code, 0) << retake.err;
    auto beforeRetake = afterFirst;
    beforeRetake[kLives] = 2;
    EXPECT_EQ(ReadFile(backup), beforeRetake);
    EXPECT_EQ(ReadFile(rom)[kLives], 3);
}

// Each bad command line must exit 2, print nothing to standard output, print one line that names
// --help, and leave the folder holding only the untouched image. The cases cover ranges (lives
// 256, level 33, palette 65, colour 40), keys out of order, strips of 7 or 9 codes or with an
// empty one, wrong separators, and "0x" prefixes with no digit or too large a value.
TEST_F(CliCommandsTest, UsageErrorsExitTwoAndWriteNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", rom},
        {"info"},
        {"info", rom, "extra"},
        {"info", rom, "--jsn"},
        {"set", rom},
        {"set", rom, "lives=256"},
        {"set", rom, "rolls=-1"},
        {"set", rom, "lives="},
        {"set", rom, "level=0:slot=1:code=00"},
        {"set", rom, "level=33:slot=1:code=00"},
        {"set", rom, "level=1:slot=0:code=00"},
        {"set", rom, "level=1:slot=9:code=00"},
        {"set", rom, "level=1:slot=1:code=100"},
        {"set", rom, "level=1:slot=1:code=G0"},
        {"set", rom, "level=1:code=00:slot=1"},
        {"set", rom, "palette=0:code=00"},
        {"set", rom, "palette=65:code=00"},
        {"set", rom, "palette=1:code=40"},
        {"set", rom, "lives=5", "level=1:slot=1:code=0A", "palette=2"},
        {"set", rom, "lives=5", "--retake"},
        {"set", rom, "level=3:codes=09,0E,13,01,06,0B,10"},
        {"set", rom, "level=3:codes=09,0E,13,01,06,0B,10,15,16"},
        {"set", rom, "level=3:codes=09,,13,01,06,0B,10,15"},
        {"set", rom, "level=3:codes="},
        {"set", rom, "level=33:codes=09,0E,13,01,06,0B,10,15"},
        {"set", rom, "level=3:codes=09,0E,13,01,06,0B,10,100"},
        {"set", rom, "level=3:codes=09;0E;13;01;06;0B;10;15"},
        {"set", rom, "level=1:slot=1:code=0x"},
        {"set", rom, "level=1:slot=1:code=0x100"},
        {"set", rom, "level=1:slot=1:code=x0A"},
        {"set", rom, "level=1:slot=1:code=00x0A"},
        {"set", rom, "level=1:slot=1:code=0xG"},
        {"set", rom, "palette=1:code=0x40"},
        // Refused before the document is looked for.
        {"set", rom, "--from-json", dir.File("values.json"), "lives=1"},
        {"set", rom, "--from-json"},
        {"diff"},
        {"diff", rom, backup, "more"},
        {"patch", rom},
        {"patch", rom, "--ips"},
        {"apply", rom, dir.File("p.ips")},
        {"map", rom},
    };
    // The arguments are joined only to name the case in the trace.
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        Result r = Cli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.empty());
        // One line only: the complaint, with the pointer to --help.
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(rom), original);
        // No backup, clean original or other file was made, since the refusal comes before any
        // write.
        EXPECT_EQ(Entries(), std::set<std::string>{"Skyreef (JU) [!].nes"});
    }
}

TEST_F(CliCommandsTest, FileErrorsExitOneWithTheCoreMessage) {
    std::string missing = dir.File("missing.nes");
    Result r = Cli({"info", missing});
    // A missing input is a file error: exit 1 and the core's message with the path.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "skyreef-cli: File not found: " + missing + "\n");

    // diff's 1 says the images differ: it cannot compare with 2.
    r = Cli({"diff", rom});
    EXPECT_EQ(r.code, 2);
    // With neither a clean original nor a backup, diff on the image alone names the backup as the
    // missing file.
    EXPECT_EQ(r.err, "skyreef-cli: File not found: " + backup + "\n");
}

TEST_F(CliCommandsTest, SetOnAShortFileWritesNothingPastItsEnd) {
    // Only the bytes an assignment writes must be in the file; one past the
    // end refuses the whole command before any byte or backup is written.
    struct Case {
        std::size_t size;
        std::vector<std::string> assignments;
        std::vector<std::size_t> written; // empty: refused
    };
    // A file of 12000 bytes reaches the strip byte TileAt(1, 1) but not the lives byte. A file of
    // PaletteAt(64) bytes ends just before entry 64, and one more byte holds it. A file ending
    // just before the rolls byte refuses lives=5, while one byte longer takes it and changes only
    // the lives byte.
    const Case cases[] = {
        {12000, {"lives=5"}, {}},
        {12000, {"level=1:slot=1:code=0A"}, {TileAt(1, 1)}},
        {12000, {"level=32:slot=8:code=0A", "lives=5"}, {}},
        {PaletteAt(64), {"palette=64:code=01"}, {}},
        {PaletteAt(64) + 1, {"palette=64:code=01"}, {PaletteAt(64)}},
        {kRolls, {"lives=5"}, {}},
        {kRolls + 1, {"lives=5"}, {kLives}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + c.assignments[0]);
        std::string path = dir.File("short.nes");
        std::filesystem::remove(path + "_backup");
        auto bytes = testutil::PatternBytes(c.size, 3);
        for (std::size_t offset : c.written) {
            bytes[offset] = 0xEE; // unlike any value assigned
        }
        WriteFile(path, bytes);
        std::vector<std::string> args = {"set", path};
        args.insert(args.end(), c.assignments.begin(), c.assignments.end());
        Result r = Cli(args);
        if (c.written.empty()) {
            EXPECT_EQ(r.code, 1);
            // The whole command fails with the core's message; the file keeps every byte and no
            // backup appears.
            EXPECT_EQ(r.err, "skyreef-cli: Write beyond end of file: " + path + "\n");
            EXPECT_EQ(ReadFile(path), bytes);
            EXPECT_FALSE(std::filesystem::exists(path + "_backup"));
        } else {
            EXPECT_EQ(r.code, 0) << r.err;
            // Only the assigned offsets differ, and the backup holds the file as it was before the
            // command.
            EXPECT_EQ(testutil::DiffOffsets(bytes, ReadFile(path)), c.written);
            EXPECT_EQ(ReadFile(path + "_backup"), bytes);
        }
    }
}

TEST_F(CliCommandsTest, SetTakesWholeStripsAndCodesWithOrWithoutTheirPrefix) {
    struct Case {
        std::vector<std::string> assignments;
        std::vector<std::pair<std::size_t, int>> bytes; // every byte it may change
    };
    // Builds the eight (offset, value) pairs of one level's strip, slot 1 first, with codes[slot -
    // 1] for each slot.
    auto strip = [](int level, std::vector<int> codes) {
        std::vector<std::pair<std::size_t, int>> bytes;
        for (int slot = 1; slot <= 8; ++slot) {
            bytes.emplace_back(TileAt(level, slot), codes[static_cast<std::size_t>(slot - 1)]);
        }
        return bytes;
    };
    // Codes in a strip take the same forms as single codes. "0X16" and "16" are both 0x16, "a" and
    // "0A" are both 0x0A, and "0Xf" is 0x0F; a bare number is hex, never decimal.
    std::vector<Case> cases = {
        {{"level=3:codes=09,0E,13,01,06,0B,10,15"},
         strip(3, {0x09, 0x0E, 0x13, 0x01, 0x06, 0x0B, 0x10, 0x15})},
        {{"level=32:codes=0x00,0X16,a,0A,1,0x1,0Xf,16"},
         strip(32, {0x00, 0x16, 0x0A, 0x0A, 0x01, 0x01, 0x0F, 0x16})},
        {{"level=1:slot=1:code=0x0A", "level=1:slot=2:code=0X0a", "level=1:slot=3:code=0xF",
          "palette=2:code=0x3F"},
         {{TileAt(1, 1), 0x0A}, {TileAt(1, 2), 0x0A}, {TileAt(1, 3), 0x0F}, {PaletteAt(2), 0x3F}}},
    };
    // A strip beside slots of other levels, and lives in the same command.
    cases.push_back({{"level=2:slot=8:code=02", "level=5:codes=1,2,3,4,5,6,7,8", "lives=4"},
                     strip(5, {1, 2, 3, 4, 5, 6, 7, 8})});
    // The strip's pairs do not include the separate slot or the lives byte, so these are added to
    // be checked and counted as changes too.
    cases.back().bytes.push_back({TileAt(2, 8), 0x02});
    cases.back().bytes.push_back({kLives, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignments[0]);
        // Each case starts from the untouched image, so the changes of one case do not carry into
        // the next.
        WriteFile(rom, original);
        std::vector<std::string> args = {"set", rom};
        args.insert(args.end(), c.assignments.begin(), c.assignments.end());
        const Result r = Cli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, ""); // game codes and colours: no warning
        const auto now = ReadFile(rom);
        std::vector<std::size_t> changed;
        for (auto [offset, value] : c.bytes) {
            EXPECT_EQ(now[offset], value) << offset;
            // As before, only values that differ from the image's count as changes.
            if (original[offset] != value) {
                changed.push_back(offset);
            }
        }
        std::sort(changed.begin(), changed.end());
        EXPECT_EQ(testutil::DiffOffsets(original, now), changed);
    }
}

TEST_F(CliCommandsTest, SetWarnsOfTileCodesTheGameLacksAndWritesThemAllTheSame) {
    // Codes above 16, here 17 and FF, are warned of by level and slot, whether written "17" or
    // "0x17"; 16 and 0x16 are in range. A palette value of 20 draws no warning.
    const Result r =
        Cli({"set", rom, "level=4:codes=16,17,00,FF,0x16,0x17,01,02", "palette=5:code=20"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string tail = " is not one of the game's tile codes (00 to 16); it was written "
                             "all the same";
    // Warnings come in slot order, one per slot, and the 0x17 in slot 6 is shown as 17.
    EXPECT_EQ(Lines(r.err), (std::vector<std::string>{
                                "skyreef-cli: warning: level 4 slot 2: 17" + tail,
                                "skyreef-cli: warning: level 4 slot 4: FF" + tail,
                                "skyreef-cli: warning: level 4 slot 6: 17" + tail,
                            }));
    const auto now = ReadFile(rom);
    // Every code is written, whether it was warned of or not.
    const std::vector<int> want = {0x16, 0x17, 0x00, 0xFF, 0x16, 0x17, 0x01, 0x02};
    for (int slot = 1; slot <= 8; ++slot) {
        EXPECT_EQ(now[TileAt(4, slot)], want[static_cast<std::size_t>(slot - 1)]) << slot;
    }
    EXPECT_EQ(now[PaletteAt(5)], 0x20);
}

// The document that info prints is edited by exact text replacement, so the test relies on its
// spacing: `{"level": 3, "slots": [`, `"palette": [` and `"lives": N,`.
TEST_F(CliCommandsTest, InfoJsonEditedAndGivenBackWritesOnlyWhatChanged) {
    const Result info = Cli({"info", rom, "--json"});
    ASSERT_EQ(info.code, 0) << info.err;
    std::string document = info.out;
    // Replaces the first occurrence of from; a text that is not found fails with that text in the
    // message.
    auto replace = [&document](const std::string& from, const std::string& to) {
        const std::size_t at = document.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        document.replace(at, from.size(), to);
    };
    // Joins codes as info writes them, each in double quotes with ", " between: {"09", "0E"} gives
    // "09", "0E".
    auto quoted = [](const std::vector<std::string>& codes) {
        std::string text;
        for (const std::string& code : codes) {
            text += (text.empty() ? "\"" : ", \"") + code + "\"";
        }
        return text;
    };
    // What a script changes: the lives, slot 2 of level 3 (written "0x.."),
    // palette entry 10; and the image's name, which set passes over (here
    // with the escape info writes for a byte that is not UTF-8).
    const int lives = original[kLives] == 200 ? 201 : 200;
    // Each chosen value differs from the image's, so each one must be written: 0x15 unless the
    // slot already holds it, then 0x14.
    const int slot2 = original[TileAt(3, 2)] == 0x15 ? 0x14 : 0x15;
    const int entry10 = original[PaletteAt(10)] == 0x30 ? 0x31 : 0x30;
    std::vector<std::string> strip, palette;
    for (int slot = 1; slot <= 8; ++slot) {
        strip.push_back(Hex(original[TileAt(3, slot)]));
    }
    for (int entry = 1; entry <= 64; ++entry) {
        palette.push_back(Hex(original[PaletteAt(entry)]));
    }
    const std::string oldStrip = quoted(strip);
    const std::string oldPalette = quoted(palette);
    // strip[1] is slot 2, written in the "0x" form that set also reads; palette[9] is entry 10.
    strip[1] = "0x" + Hex(slot2);
    palette[9] = Hex(entry10);
    replace("{\"level\": 3, \"slots\": [" + oldStrip + "]}",
            "{\"level\": 3, \"slots\": [" + quoted(strip) + "]}");
    replace("\"palette\": [" + oldPalette + "]", "\"palette\": [" + quoted(palette) + "]");
    replace("\"lives\": " + std::to_string(original[kLives]) + ",",
            "\"lives\": " + std::to_string(lives) + ",");
    const std::size_t name = document.find("\"rom\": ");
    ASSERT_NE(name, std::string::npos);
    document.replace(name, document.find(",\n", name) - name, "\"rom\": \"elsewhere\\udcff.nes\"");
    const std::string values = dir.File("values.json");
    WriteFile(values, std::vector<std::uint8_t>(document.begin(), document.end()));

    Result set = Cli({"set", rom, "--from-json", values});
    ASSERT_EQ(set.code, 0) << set.err;
    // The report has the backup line, then one "old -> new" line per changed value in the order
    // level, palette, lives, and nothing for values left unchanged.
    EXPECT_EQ(Lines(set.out),
              (std::vector<std::string>{
                  "Backup made: " + backup,
                  "level 3 slot 2: " + Hex(original[TileAt(3, 2)]) + " -> " + Hex(slot2),
                  "palette 10: " + Hex(original[PaletteAt(10)]) + " -> " + Hex(entry10),
                  "lives: " + std::to_string(original[kLives]) + " -> " + std::to_string(lives),
              }));
    const auto now = ReadFile(rom);
    std::vector<std::size_t> changed = {TileAt(3, 2), PaletteAt(10), kLives};
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(testutil::DiffOffsets(original, now), changed);
    EXPECT_EQ(now[TileAt(3, 2)], slot2);
    EXPECT_EQ(now[PaletteAt(10)], entry10);
    EXPECT_EQ(now[kLives], lives);
    // Through set's one write: the backup and the clean original as before.
    EXPECT_EQ(ReadFile(backup), original);
    EXPECT_EQ(ReadFile(rom + "_original"), original);

    // Given again, nothing differs: nothing is written.
    set = Cli({"set", rom, "--from-json", values});
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(set.out,
              "Nothing to change: " + rom + " already holds the values of " + values + "\n");
    EXPECT_EQ(ReadFile(rom), now);

    // A document of one level: only it is looked at, and only the codes
    // written are warned of.
    const std::string oneLevel = dir.File("level.json");
    // Slot 2 holds 17, just past the game's last code, 16; the other seven hold 16 and draw
    // nothing.
    const std::string text = "{\"levels\": [{\"level\": 32, \"slots\": [\"16\", \"17\", \"16\", "
                             "\"16\", \"16\", \"16\", \"16\", \"16\"]}]}";
    WriteFile(oneLevel, std::vector<std::uint8_t>(text.begin(), text.end()));
    set = Cli({"set", rom, "--from-json", oneLevel});
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(set.err, "skyreef-cli: warning: level 32 slot 2: 17 is not one of the game's tile "
                       "codes (00 to 16); it was written all the same\n");
    const auto after = ReadFile(rom);
    for (int slot = 1; slot <= 8; ++slot) {
        EXPECT_EQ(after[TileAt(32, slot)], slot == 2 ? 0x17 : 0x16) << slot;
    }
    set = Cli({"set", rom, "--from-json", oneLevel});
    EXPECT_EQ(set.err, "") << "nothing written, nothing to warn of";
}

// Each bad document exits 2 with "skyreef-cli: set: <path>: <reason>" and the help hint, prints
// nothing on standard output, and leaves the folder with only the image and the document, so no
// backup or original is made.
TEST_F(CliCommandsTest, ADocumentSetCannotTakeWritesNothingAndNamesTheField) {
    const std::string values = dir.File("values.json");
    const std::string in = values + ": ";
    const std::string strip = R"(["09","0E","13","01","06","0B","10","15"])";
    // Builds a palette of 64 entries, each "0F" except entry, which takes code as raw JSON text so
    // a case can put a string, a number or anything else there.
    auto palette = [](int entry, const std::string& code) {
        std::string text = "[";
        for (int i = 1; i <= 64; ++i) {
            text += std::string(i > 1 ? ", " : "") + (i == entry ? code : "\"0F\"");
        }
        return text + "]";
    };
    const int lives = original[kLives] == 9 ? 8 : 9; // differs: would be written
    // Above 3F and unlike the image's entry 6: it would be written.
    const std::string colour = original[PaletteAt(6)] == 0x40 ? "41" : "40";
    struct Case {
        std::string document;
        std::string message;
    };
    // Not-JSON columns count bytes from 1 on their line. In {"lives": 5,} the '}' is column 13,
    // and in {"lives": 1} {} the second '{' is 14. A duplicate member is placed at its name's
    // opening quote, also 14. A colour above 3F and a code above FF get different ranges in their
    // messages. The first case holds a valid, different lives value, yet nothing is written.
    const Case cases[] = {
        {"{\"lives\": " + std::to_string(lives) + ", \"rolls\": 256}",
         "rolls: must be a whole number from 0 to 255, not 256"},
        {R"({"lives": 5.0})", "lives: must be a whole number from 0 to 255, not 5.0"},
        {R"({"lives": -1})", "lives: must be a whole number from 0 to 255, not -1"},
        {R"({"lives": "5"})", "lives: must be a whole number from 0 to 255, not \"5\""},
        {"{\"levels\": [{\"level\": 3, \"slots\": " + strip +
             R"(}, {"level": 4, "slots": ["09","0E","13","01","06","0B","10","1G"]}]})",
         "levels[1].slots[7]: must be a code from \"00\" to \"FF\", not \"1G\""},
        {R"({"levels": [{"level": 3, "slots": ["09","0E","13","01","06","0B",16,"15"]}]})",
         "levels[0].slots[6]: must be a code from \"00\" to \"FF\", not 16"},
        {R"({"levels": [{"level": 3, "slots": ["09","0E","13","01","06","0B","10"]}]})",
         "levels[0].slots: must be an array of 8 codes, slot 1 first, not an array of 7"},
        {"{\"levels\": [{\"level\": 33, \"slots\": " + strip + "}]}",
         "levels[0].level: must be a whole number from 1 to 32, not 33"},
        {"{\"levels\": [{\"slots\": " + strip + "}]}", "levels[0]: has no \"level\""},
        {"{\"levels\": [{\"level\": 3, \"slots\": " + strip + ", \"name\": \"x\"}]}",
         "levels[0].name: unknown field (a level has level and slots)"},
        {R"({"levels": {"level": 3}})", "levels: must be an array of levels, not an object"},
        {"{\"palette\": " + palette(6, "\"" + colour + "\"") + "}",
         "palette[5]: must be a code from \"00\" to \"3F\", not \"" + colour + "\""},
        {"{\"palette\": " + palette(6, "\"100\"") + "}",
         "palette[5]: must be a code from \"00\" to \"FF\", not \"100\""},
        {R"({"palette": ["00"]})",
         "palette: must be an array of 64 codes, entry 1 first, not an array of 1"},
        {R"({"live": 3})", "live: unknown field (the values are lives, rolls, levels and palette)"},
        {"{\"levels\": [{\"level\": 3, \"slots\": " + strip +
             "}, {\"level\": 3, \"slots\": " + strip + "}]}",
         "level 3 slot 1 given twice ('levels[0].slots[0]' and 'levels[1].slots[0]')"},
        {"[1, 2]", "the document must be one object, as info --json prints, not an array of 2"},
        // Not JSON at all: where the reader stopped.
        {"", "not JSON: line 1, column 1: the document ends where a value should be"},
        {R"({"lives": 5,})",
         "not JSON: line 1, column 13: expected a member's name in double quotes"},
        {"{\n  \"lives\": 05\n}", "not JSON: line 2, column 13: a number with a leading zero"},
        {R"({"lives": 1} {})", "not JSON: line 1, column 14: more after the document's value"},
        {R"({"lives": 1, "lives": 2})",
         "not JSON: line 1, column 14: \"lives\" given twice in one object"},
        {"{\"lives\": 1 // five\n}", "not JSON: line 1, column 13: expected ',' or '}'"},
        {"{'lives': 1}", "not JSON: line 1, column 2: expected a member's name in double quotes"},
        {"{\"rom\": \"\xff\"}", "not JSON: line 1, column 10: a byte that is not UTF-8"},
        {"{\"rom\": \"a\tb\"}",
         "not JSON: line 1, column 11: a control character in a string (write it as an escape)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        WriteFile(values, std::vector<std::uint8_t>(c.document.begin(), c.document.end()));
        const Result r = Cli({"set", rom, "--from-json", values});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "skyreef-cli: set: " + in + c.message + " (see 'skyreef-cli set --help')\n");
        EXPECT_EQ(ReadFile(rom), original);
        EXPECT_EQ(Entries(), (std::set<std::string>{"Skyreef (JU) [!].nes", "values.json"}));
    }

    // Past 1 MiB a file is no document of info's; up to it, white space is
    // as good as any.
    std::string big = "{}" + std::string((1u << 20) - 2, ' ');
    WriteFile(values, std::vector<std::uint8_t>(big.begin(), big.end()));
    Result r = Cli({"set", rom, "--from-json", values});
    EXPECT_EQ(r.code, 0) << r.err;
    big += ' ';
    WriteFile(values, std::vector<std::uint8_t>(big.begin(), big.end()));
    r = Cli({"set", rom, "--from-json", values});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "skyreef-cli: set: " + in +
                         "larger than 1 MiB; not a document info --json writes (see "
                         "'skyreef-cli set --help')\n");
    // A document that is not there is a file that cannot be read.
    std::filesystem::remove(values);
    r = Cli({"set", rom, "--from-json", values});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "skyreef-cli: File not found: " + values + "\n");
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_EQ(Entries(), std::set<std::string>{"Skyreef (JU) [!].nes"});
}

// Diff's status is checked through the built program in a process of its own, so each value is the
// real exit status.
TEST_F(CliCommandsTest, DiffExitsZeroWhenEqualOneWhenTheyDifferTwoWhenItCannotCompare) {
    const std::string same = dir.File("same.nes");
    WriteFile(same, original);
    const std::string outside = dir.File("outside.nes");
    auto bytes = original;
    bytes[3] ^= 0x01; // outside the layout only
    WriteFile(outside, bytes);
    const std::string longer = dir.File("longer.nes");
    bytes = original;
    // One byte longer: a difference in length alone counts as a difference.
    bytes.push_back(0);
    WriteFile(longer, bytes);
    const std::string inLayout = dir.File("layout.nes");
    bytes = original;
    // Flipping a bit of the rolls byte changes the layout itself.
    bytes[kRolls] ^= 0x01;
    WriteFile(inLayout, bytes);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"diff", rom, same}, 0},
        {{"diff", inLayout, rom}, 1},
        {{"diff", outside, rom}, 1},
        {{"diff", longer, rom}, 1},
        {{"diff", rom}, 2}, // no original, no backup
        {{"diff", rom, dir.File("none.nes")}, 2},
        {{"diff", rom, same, "--against-backup"}, 2},
        {{"diff"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "no arguments");
        EXPECT_EQ(clitest::Run({clitest::ToolPath(), c.args, "", ""}), c.status);
    }
}

TEST_F(CliCommandsTest, DiffListsExactlyAWindowStyleEdit) {
    // The backup holds the untouched image and is what diff compares with, since no set made a
    // clean original.
    ASSERT_TRUE(CreateBackup(rom));
    // What the window's Save level and Save palette write, through the core.
    RomFiles state;
    // RomFiles is bound to the image, saves one level's strip with lives and rolls and then a
    // palette, and is shut down before the tool reads the file.
    state.BindRom(rom);
    Strip codes;
    for (int slot = 1; slot <= 8; ++slot) {
        codes[slot - 1] = original[TileAt(5, slot)];
    }
    // XOR flips one bit, so each new value surely differs: the low bit of slot 2, the top bit of
    // slot 8 and bit 4 of lives.
    const std::uint8_t newSlot2 = original[TileAt(5, 2)] ^ 0x01;
    const std::uint8_t newSlot8 = original[TileAt(5, 8)] ^ 0x80;
    codes[1] = newSlot2;
    codes[7] = newSlot8;
    const std::uint8_t lives = original[kLives] ^ 0x10;
    state.SaveLevel(5, codes, lives, original[kRolls]);
    PaletteSquares squares{};
    // Adding one is kept inside the colour range by the 0x3F mask, so 0x3F becomes 0x00.
    const std::uint8_t newEntry3 = (original[PaletteAt(3)] + 1) & 0x3F;
    squares[2] = newEntry3;
    state.SavePalette(squares);
    state.Shutdown();

    Result r = Cli({"diff", rom});
    ASSERT_EQ(r.code, 1) << r.err;
    auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin()); // which files are compared
    // Offsets print as "0x", six upper-case hex digits and a space: 0x4010 gives "0x004010 ".
    auto at = [](std::size_t offset) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%06zX ", offset);
        return std::string(text);
    };
    // There is one line per changed byte, offset first, then a closing line saying nothing outside
    // the layout changed. The rolls byte, saved with its old value, has no line.
    std::vector<std::string> expected = {
        at(TileAt(5, 2)) + "level 5 slot 2: " + Hex(original[TileAt(5, 2)]) + " -> " +
            Hex(newSlot2),
        at(TileAt(5, 8)) + "level 5 slot 8: " + Hex(original[TileAt(5, 8)]) + " -> " +
            Hex(newSlot8),
        at(PaletteAt(3)) + "palette 3: " + Hex(original[PaletteAt(3)]) + " -> " + Hex(newEntry3),
        at(kLives) + "lives: " + std::to_string(original[kLives]) + " -> " + std::to_string(lives),
        "outside the layout: identical",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(CliCommandsTest, DiffTellsChangesOutsideTheLayout) {
    std::string other = dir.File("other.nes");
    auto bytes = original;
    // Two bytes outside the layout differ: offset 3 and the byte right after lives.
    bytes[3] ^= 0xFF;
    bytes[kLives + 1] ^= 0xFF; // right beside a layout byte
    bytes.push_back(0);
    WriteFile(other, bytes);

    Result r = Cli({"diff", other, rom});
    ASSERT_EQ(r.code, 1) << r.err;
    auto lines = Lines(r.out);
    // The first argument is the newer image: "before" is the ROM's 24576 bytes and "now" the other
    // file's 24577. The first differing byte outside the layout is offset 3, the lower of the two.
    std::vector<std::string> expected = {
        "layout: identical",
        "outside the layout: 2 bytes differ, the first at offset 0x000003",
        "outside the layout: the length differs: 24576 bytes before, 24577 bytes now",
    };
    // The first line, which names the files, is skipped.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST_F(CliCommandsTest, DiffAndMapOnlyReadSoReadOnlyFilesWork) {
    // A clean original kept read-only is the usual backup of a ROM hacker.
    ASSERT_TRUE(CreateBackup(rom));
    auto edited = original;
    edited[kLives] ^= 0x01;
    WriteFile(rom, edited);
    const std::string png = dir.File("map.png");
    for (const auto& p : {dir.Path().string(), rom, backup}) {
        testutil::GiveToUnprivilegedUser(p);
    }
    // Mode 0444 takes away every write permission. The commands then run through RunUnprivileged,
    // which hands back the lambda's return value as a status.
    ASSERT_EQ(chmod(rom.c_str(), 0444), 0);
    ASSERT_EQ(chmod(backup.c_str(), 0444), 0);
    int diffCode = testutil::RunUnprivileged([&] {
        Result r = Cli({"diff", rom});
        // Turns diff's expected outcome into 0: status 1 (the images differ) with the lives line
        // listed.
        return r.code == 1 && r.out.find("lives: ") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(diffCode, 0);
    int mapCode = testutil::RunUnprivileged([&] {
        return Cli({"map", rom, png, "--pictures", clitest::PicturesDir()}).code;
    });
    EXPECT_EQ(mapCode, 0);
    EXPECT_TRUE(std::filesystem::exists(png));
    // info opens the file as the editor does, for writing too.
    int infoCode = testutil::RunUnprivileged([&] { return Cli({"info", rom}).code; });
    // info refuses with 1, and the image stays as it was edited.
    EXPECT_EQ(infoCode, 1);
    EXPECT_EQ(ReadFile(rom), edited);
}

// Runs each of these tests once with --ips and once with --bps.
class CliPatchCommandTest : public CliCommandsTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(CliPatchCommandTest, PatchThenApplyRebuildsTheRom) {
    const std::string kind = GetParam();
    // The set makes the backup from the untouched image and then edits three bytes.
    ASSERT_EQ(Cli({"set", rom, "lives=9", "level=3:slot=4:code=16", "palette=7:code=21"}).code, 0);
    std::string patch = dir.File("edit.patch");
    std::string out = dir.File("rebuilt.nes");

    Result made = Cli({"patch", rom, kind, patch});
    ASSERT_EQ(made.code, 0) << made.err;
    // The patch is made from the untouched image, which the backup holds, so applying it to the
    // backup rebuilds the edited image byte for byte.
    Result applied = Cli({"apply", backup, patch, out});
    ASSERT_EQ(applied.code, 0) << applied.err;
    EXPECT_EQ(ReadFile(out), ReadFile(rom));

    // --from picks the source instead of the backup.
    std::string other = dir.File("other.nes");
    // A source of 20000 bytes, shorter than the image and with other contents. --force is needed
    // because the patch and the output already exist.
    WriteFile(other, testutil::PatternBytes(20000, 2));
    ASSERT_EQ(Cli({"patch", rom, kind, patch, "--from", other, "--force"}).code, 0);
    ASSERT_EQ(Cli({"apply", other, patch, out, "--force"}).code, 0);
    EXPECT_EQ(ReadFile(out), ReadFile(rom));
}

INSTANTIATE_TEST_SUITE_P(Formats, CliPatchCommandTest, ::testing::Values("--ips", "--bps"));

TEST_F(CliCommandsTest, ApplyKeepsOutputsSafe) {
    ASSERT_TRUE(CreateBackup(rom));
    ASSERT_EQ(Cli({"set", rom, "rolls=4"}).code, 0);
    std::string patch = dir.File("edit.bps");
    ASSERT_EQ(Cli({"patch", rom, "--bps", patch}).code, 0);
    auto edited = ReadFile(rom);

    // Never over the input, not even with --force.
    Result r = Cli({"apply", rom, patch, rom, "--force"});
    // Exit 1, and the image keeps its edited bytes.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ReadFile(rom), edited);

    std::string out = dir.File("out.nes");
    WriteFile(out, {1, 2, 3});
    // Without --force an existing output is refused, the message names --force, and the file keeps
    // its bytes.
    r = Cli({"apply", backup, patch, out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(out), (std::vector<std::uint8_t>{1, 2, 3}));
    // With --force the file is replaced by the rebuilt image.
    ASSERT_EQ(Cli({"apply", backup, patch, out, "--force"}).code, 0);
    EXPECT_EQ(ReadFile(out), edited);
}

// A BPS patch carries checksums of its source, its target and itself, and a mismatch must be
// caught before any output appears.
TEST_F(CliCommandsTest, ApplyRefusesBpsWithAWrongCrcAndLeavesNoOutput) {
    ASSERT_TRUE(CreateBackup(rom));
    ASSERT_EQ(Cli({"set", rom, "level=2:slot=2:code=01"}).code, 0);
    std::string patch = dir.File("edit.bps");
    ASSERT_EQ(Cli({"patch", rom, "--bps", patch}).code, 0);
    std::string out = dir.File("out.nes");

    // The patch is for the backup; the edited ROM is another file.
    Result r = Cli({"apply", rom, patch, out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("source CRC mismatch"), std::string::npos) << r.err;
    // The patch's name first: the reason is about its content.
    EXPECT_EQ(r.err.rfind("skyreef-cli: " + patch + ": source CRC mismatch (", 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    auto damaged = ReadFile(patch);
    // Flipping bits of the last byte spoils the patch's own checksum, which BPS stores in its
    // final four bytes.
    damaged[damaged.size() - 1] ^= 0x5A;
    WriteFile(patch, damaged);
    r = Cli({"apply", backup, patch, out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("patch CRC mismatch"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // Nothing half-written stays behind either.
    EXPECT_EQ(Entries(),
              (std::set<std::string>{"Skyreef (JU) [!].nes", "Skyreef (JU) [!].nes_original",
                                     "Skyreef (JU) [!].nes_backup", "edit.bps"}));
}

TEST_F(CliCommandsTest, HelpForTheToolAndEachCommand) {
    Result tool = Cli({"--help"});
    EXPECT_EQ(tool.code, 0);
    for (const char* command : {"info", "set", "diff", "patch", "apply", "map"}) {
        // Each command must appear in the tool's help on its own line, indented two spaces and
        // followed by a space.
        EXPECT_NE(tool.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
        // Help wins over missing arguments and writes nothing.
        Result r = Cli({command, "--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out.rfind(std::string("Usage: skyreef-cli ") + command + " ", 0), 0u) << r.out;
        EXPECT_TRUE(r.err.empty());
    }
    // The version About shows and the guide's heading carries.
    Result version = Cli({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "skyreef-cli 1.0.0\n");
}

// Through the built program, arguments reach the commands and their status comes back as the
// process's exit code: 2, 0 and 1.
TEST_F(CliCommandsTest, ProgramForwardsArgumentsAndExitStatus) {
    auto run = [&](const std::vector<std::string>& args) {
        return clitest::Run({clitest::ToolPath(), args, "", ""});
    };
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({"info", rom}), 0);
    EXPECT_EQ(run({"info", dir.File("none")}), 1);
}

TEST_F(CliCommandsTest, ProgramFailsWhenItsResultsCannotBeWritten) {
    // A listing lost to a full disk must not pass for one written.
    const std::string errFile = dir.File("err.txt");
    // Unlike the ROM everywhere: a listing larger than any output buffer.
    const std::string other = dir.File("other.nes");
    WriteFile(other, testutil::PatternBytes(original.size(), 99));
    // Commands that only look fail; those whose work is done say so with
    // their own status, so a script does not do it twice.
    struct Case {
        std::vector<std::string> args;
        std::string done; // what was changed, or "" for a command that only looks
    };
    const std::vector<Case> commands = {
        {{"--help"}, ""},
        {{"info", rom}, ""},
        {{"info", rom, "--json"}, ""},
        {{"set", rom, "lives=3", "level=1:slot=1:code=0A"}, "the image was changed"},
        {{"diff", rom}, ""},
        {{"diff", other, rom}, ""},
        {{"patch", rom, "--ips", dir.File("p.ips")}, "the patch was written"},
        {{"apply", backup, dir.File("p.ips"), dir.File("out.nes")},
         dir.File("out.nes") + " was written"},
        {{"map", rom, dir.File("map.png"), "--pictures", clitest::PicturesDir()},
         dir.File("map.png") + " was written"},
    };
    for (const auto& [args, done] : commands) {
        std::string joined;
        for (const auto& a : args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        const std::string prefix =
            done.empty() ? "skyreef-cli: cannot write standard output: "
                         : "skyreef-cli: " + done + "; the report could not be written: ";
        // diff without its list has no answer: it cannot compare.
        const int status = args[0] == "diff" ? 2 : done.empty() ? 1 : 3;
        // info warns first that the test's image is not laid out as the game.
        std::vector<std::string> expected;
        if (args[0] == "info") {
            expected.push_back("skyreef-cli: " + rom +
                               " has no iNES header: the bytes at the edited places may be "
                               "something else.");
        }
#ifdef _WIN32
        // Windows has no always-full device; a pipe whose reader has gone
        // fails every write as well, with a reason of Windows' own.
        EXPECT_EQ(clitest::Run({clitest::ToolPath(), args, "", errFile, true}), status);
        // The last line begins with the prefix followed by Windows' own reason, and the lines
        // before it are the expected warnings.
        auto lines = Lines(clitest::ReadText(errFile));
        EXPECT_TRUE(lines.size() == expected.size() + 1 && lines.back().rfind(prefix, 0) == 0 &&
                    lines.back().size() > prefix.size())
            << clitest::ReadText(errFile);
        lines.pop_back();
        EXPECT_EQ(lines, expected);
#else
        // With /dev/full as the output, every write fails for lack of space, which is reported as
        // "Disk full".
        EXPECT_EQ(clitest::Run({clitest::ToolPath(), args, "/dev/full", errFile}), status);
        expected.push_back(prefix + "Disk full");
        EXPECT_EQ(Lines(clitest::ReadText(errFile)), expected);
        // A reader that went away (| head): the same, never death by
        // SIGPIPE. The outputs written just now are made anew.
        if (args[0] == "patch") {
            // Without --force the second run would refuse the outputs the first run made, and its
            // status would not be the one expected.
            std::filesystem::remove(dir.File("p.ips"));
        }
        std::filesystem::remove(dir.File("out.nes"));
        std::filesystem::remove(dir.File("map.png"));
        EXPECT_EQ(clitest::Run({clitest::ToolPath(), args, "", errFile, true}), status);
        // Only the reason changes; any warning line before it stays the same.
        expected.back() = prefix + "The reader went away (broken pipe)";
        EXPECT_EQ(Lines(clitest::ReadText(errFile)), expected);
#endif
    }
}

TEST_F(CliCommandsTest, SetKeepsTheOriginalOnceAndPatchAndDiffStartFromIt) {
    const std::string kept = rom + "_original";
    Result info = Cli({"info", rom});
    EXPECT_NE(info.out.find("Original: none yet (set makes it)\n"), std::string::npos) << info.out;

    ASSERT_EQ(Cli({"set", rom, "lives=9"}).code, 0);
    // The first set keeps the untouched image as _original.
    EXPECT_EQ(ReadFile(kept), original);
    const auto day1 = ReadFile(rom);
    // Another day: a retaken backup holds day 1's edit, the original does not.
    ASSERT_EQ(Cli({"set", rom, "rolls=7", "--retake-backup"}).code, 0);
    // Retaking the backup leaves _original alone, while the backup now holds day 1's image.
    EXPECT_EQ(ReadFile(kept), original);
    EXPECT_EQ(ReadFile(rom + "_backup"), day1);
    const auto day2 = ReadFile(rom);
    info = Cli({"info", rom});
    EXPECT_NE(info.out.find("Original: " + kept + "\n"), std::string::npos) << info.out;

    struct Case {
        std::vector<std::string> choice;
        std::vector<std::uint8_t> base;
    };
    const std::string other = dir.File("other.nes");
    auto otherBytes = original;
    otherBytes[kLives] = 1;
    WriteFile(other, otherBytes);
    // Each choice names the base a patch starts from: none for the clean original,
    // --against-backup for the backup, and --base or --from for another file. Decoding the BPS
    // against that base must give day 2's image.
    const Case cases[] = {
        {{}, original},
        {{"--against-backup"}, day1},
        {{"--base", other}, otherBytes},
        {{"--from", other}, otherBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.empty() ? "default" : c.choice[0]);
        const std::string out = dir.File("p.bps");
        std::vector<std::string> args = {"patch", rom, "--bps", out, "--force"};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        Result r = Cli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(patchtest::DecodeBps(c.base, ReadFile(out)), day2);
        std::vector<std::string> diff = {"diff", rom};
        diff.insert(diff.end(), c.choice.begin(), c.choice.end());
        // The diff check is skipped for --from.
        if (c.choice.empty() || c.choice[0] != "--from") {
            Result d = Cli(diff);
            ASSERT_EQ(d.code, 1) << d.err; // every base differs from day 2
            // A lives line appears only when the base's lives differ from day 2's, which is 9. Day
            // 1 also had 9, so the backup's diff has no such line, while the other file's lives of
            // 1 gives one.
            EXPECT_EQ(d.out.find("lives:") != std::string::npos, c.base[kLives] != day2[kLives])
                << d.out;
        }
    }
    // --base together with --against-backup names two bases, which is a usage error with exit 2.
    EXPECT_EQ(
        Cli({"patch", rom, "--bps", dir.File("q.bps"), "--base", other, "--against-backup"}).code,
        2);
    // The base is an input: never written over.
    Result over = Cli({"patch", rom, "--bps", kept, "--force"});
    EXPECT_EQ(over.code, 1);
    EXPECT_EQ(over.err, "skyreef-cli: Refusing to write over an input file: " + kept + "\n");
    EXPECT_EQ(ReadFile(kept), original);
}

TEST_F(CliCommandsTest, AFolderAtTheOriginalsNameIsLeftAloneAndNeverTakenAsTheBase) {
    const std::string kept = rom + "_original";
    std::filesystem::create_directory(kept);
    // The set succeeds and leaves the folder where it was.
    ASSERT_EQ(Cli({"set", rom, "lives=9"}).code, 0);
    EXPECT_TRUE(std::filesystem::is_directory(kept));
    Result info = Cli({"info", rom});
    EXPECT_NE(info.out.find("Original: none (" + kept + " is not a file; it is left alone)\n"),
              std::string::npos)
        << info.out;
    info = Cli({"info", rom, "--json"});
    EXPECT_NE(info.out.find("\"original\": null,"), std::string::npos) << info.out;
    // The patch starts from the backup, which holds the image before the set.
    const std::string out = dir.File("p.bps");
    ASSERT_EQ(Cli({"patch", rom, "--bps", out}).code, 0);
    EXPECT_EQ(patchtest::DecodeBps(original, ReadFile(out)), ReadFile(rom));
}

// Each case must leave the image, backup and original byte for byte and print nothing on standard
// output. Duplicates are named by both clashing arguments, even when a whole strip and a single
// slot clash; two strips clash first at slot 1. Outputs that would be the backup, the clean
// original or the _patching record are refused with exit 1, and an empty path is shown quoted and
// labelled.
TEST_F(CliCommandsTest, RefusesWhatItCannotDoRightAndSaysWhy) {
    ASSERT_EQ(Cli({"set", rom, "lives=3"}).code, 0); // makes the backup and the original
    const std::string kept = rom + "_original";
    const std::string ips = dir.File("p.ips");
    ASSERT_EQ(Cli({"patch", rom, "--ips", ips}).code, 0);
    const auto image = ReadFile(rom);
    const auto backedUp = ReadFile(backup);
    const auto clean = ReadFile(kept);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const std::string setHelp = " (see 'skyreef-cli set --help')\n";
    const Case cases[] = {
        {{"help", "frob"}, 2, "skyreef-cli: Unknown command: frob (see 'skyreef-cli --help')\n"},
        {{"set", rom, "lives=5", "lives=6"},
         2,
         "skyreef-cli: set: lives given twice ('lives=5' and 'lives=6')" + setHelp},
        {{"set", rom, "level=2:slot=3:code=01", "rolls=1", "level=2:slot=3:code=02"},
         2,
         "skyreef-cli: set: level 2 slot 3 given twice ('level=2:slot=3:code=01' and "
         "'level=2:slot=3:code=02')" +
             setHelp},
        {{"set", rom, "level=3:codes=09,0E,13,01,06,0B,10,15", "lives=1", "level=3:slot=2:code=01"},
         2,
         "skyreef-cli: set: level 3 slot 2 given twice ('level=3:codes=09,0E,13,01,06,0B,10,15' "
         "and 'level=3:slot=2:code=01')" +
             setHelp},
        {{"set", rom, "level=4:codes=0,0,0,0,0,0,0,0", "level=4:codes=1,1,1,1,1,1,1,1"},
         2,
         "skyreef-cli: set: level 4 slot 1 given twice ('level=4:codes=0,0,0,0,0,0,0,0' and "
         "'level=4:codes=1,1,1,1,1,1,1,1')" +
             setHelp},
        {{"apply", rom, ips, backup, "--force"},
         1,
         "skyreef-cli: Refusing to write over the image's backup: " + backup + "\n"},
        {{"apply", rom, ips, kept, "--force"},
         1,
         "skyreef-cli: Refusing to write over the image's clean original: " + kept + "\n"},
        {{"patch", rom, "--against-backup", "--ips", kept, "--force"},
         1,
         "skyreef-cli: Refusing to write over the image's clean original: " + kept + "\n"},
        {{"map", rom, backup, "--force"},
         1,
         "skyreef-cli: Refusing to write over the image's backup: " + backup + "\n"},
        {{"patch", rom, "--ips", dir.File("ok.ips"), "--bps", rom + "_patching"},
         1,
         "skyreef-cli: Refusing to write over the image's record of unfinished patches: " + rom +
             "_patching\n"},
        {{"info", ""}, 1, "skyreef-cli: File not found: \"\" (an empty path)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const Result r = Cli(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(rom), image);
        EXPECT_EQ(ReadFile(backup), backedUp);
        EXPECT_EQ(ReadFile(kept), clean);
    }
}

#ifndef _WIN32
TEST_F(CliCommandsTest, JsonNamesAFileWhoseNameIsNotUtf8WithEscapes) {
    const std::string odd = dir.File("a\xff\xc3(\xe2\x82\xac.nes"); // stray bytes, then a euro sign
    WriteFile(odd, original);
    const Result r = Cli({"info", odd, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string want = "\"rom\": \"" + dir.File("a\\udcff\\udcc3(\xe2\x82\xac.nes") + "\"";
    EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
}
#endif

#ifndef _WIN32
// The child lowers its file size limit and runs the real tool. The write past the limit must end
// with exit 1 and "File too large" rather than death by signal, and must leave no output file.
TEST_F(CliCommandsTest, OverAFileSizeLimitTheToolSaysFileTooLarge) {
    const std::string ips = dir.File("p.ips");
    ASSERT_EQ(Cli({"set", rom, "lives=3"}).code, 0);
    ASSERT_EQ(Cli({"patch", rom, "--ips", ips}).code, 0);
    const std::string out = dir.File("out.nes");
    const std::string errFile = dir.File("err.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Smaller than the result: its write goes past the limit.
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The tool's standard error goes to errFile for the check below.
        dup2(err, 2);
        const std::string tool = clitest::ToolPath();
        execl(tool.c_str(), tool.c_str(), "apply", backup.c_str(), ips.c_str(), out.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails; the status 127 then marks the child's failure.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A normal exit is required: a kill by SIGXFSZ, the default outcome of a write past
    // RLIMIT_FSIZE, fails here.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(clitest::ReadText(errFile), "skyreef-cli: File too large: " + out + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}
#endif
