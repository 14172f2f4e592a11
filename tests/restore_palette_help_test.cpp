#include "fileops.h"
#include "helpwindow.h"
#include "imagecontrol.h"
#include "romlayout.h"
#include "tilecodes.h"
#include "uitestutil.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>

using namespace skyreef;
using testutil::OpenDescriptorsOn;
using testutil::ReadFile;
using testutil::WriteFile;
using uitest::Box;
using uitest::Button;
using uitest::Command;
using uitest::MakeRom;
using uitest::Screen;
using uitest::Slot;
using uitest::Swatch;
using uitest::WindowFixture;

namespace {

std::vector<std::uint8_t> RomWithPalette(std::uint8_t first = 0) {
    auto bytes = MakeRom();
    for (int k = 0; k < 64; ++k) {
        bytes[PaletteOffset + k] = static_cast<std::uint8_t>((first + k) & 0x3F);
    }
    return bytes;
}

QColor Pixel(ImageControl* c, int x, int y) {
    return c->picture().pixelColor(x, y);
}

bool HasPixel(ImageControl* c, const QColor& colour) {
    const QImage& img = c->picture();
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class RestoreTest : public uitest::WindowWithRom {};

TEST_F(RestoreTest, RestoreRomBringsBackTheBackupKeepingBoxesAndSwatches) {
    auto original = RomWithPalette();
    WriteFile(rom, original);
    w.OpenRom(rom);
    w.Click(Button(f, "Loadpalette"));
    w.DoubleClick(Slot(f, 1));
    w.Click(Button(f, "Button6"));
    w.Click(Button(f, "Button2")); // the ROM now differs from its backup
    ASSERT_NE(ReadFile(rom), original);
    w.Click(Slot(f, 1));
    auto counters = f.session().Squares();

    w.Click(Button(f, "Button4"));
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_EQ(w.LogLines().last(), "Original ROM is restored!");
    EXPECT_EQ(f.session().Slots()[0], 0x00);
    EXPECT_EQ(Slot(f, 1)->loadedFrom(), "small/s00.bmp");
    EXPECT_EQ(Box(f, "Warning")->text(), "");
    EXPECT_EQ(Screen(f)->loadedFrom(), "big/logo.bmp");
    EXPECT_EQ(Box(f, "life")->text(), "4"); // boxes keep what they showed
    EXPECT_EQ(f.session().Squares(), counters);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RestoreTest, RestoreRomAfterReopenBringsBackTheSavedFile) {
    WriteFile(rom, RomWithPalette());
    w.OpenRom(rom);
    w.DoubleClick(Slot(f, 1));
    w.Click(Button(f, "Button2"));
    auto saved = ReadFile(rom);
    w.OpenRom(rom); // retakes the backup from the saved file
    w.DoubleClick(Slot(f, 1));
    w.Click(Button(f, "Button2"));
    w.Click(Button(f, "Button4"));
    EXPECT_EQ(ReadFile(rom), saved);
}

TEST_F(RestoreTest, RestoreRomWithoutBackupStillRedrawsTheUnchangedStrip) {
    auto original = RomWithPalette();
    WriteFile(rom, original);
    w.OpenRom(rom);
    std::filesystem::remove(rom + "_backup");
    w.Click(Button(f, "Right"));
    w.Click(Button(f, "Button4"));
    EXPECT_TRUE(w.errors.messages.isEmpty());
    EXPECT_EQ(w.LogLines().last(), "Original ROM is not restored!");
    EXPECT_EQ(ReadFile(rom), original);
    EXPECT_EQ(f.session().Slots()[0], original[StripOffset(2)]);
}

TEST_F(RestoreTest, RestoreLevelTakesTheBackupsStripIntoTheSlotsOnly) {
    auto original = RomWithPalette();
    original[StripOffset(2) + 3] = 0x07;
    WriteFile(rom, original);
    w.OpenRom(rom);
    w.Click(Button(f, "Right"));
    w.Click(Button(f, "Button1"));
    w.DoubleClick(Slot(f, 4));     // "07" to "08", which warns at level 2
    w.Click(Button(f, "Button2")); // level 2 changed in the ROM
    auto edited = ReadFile(rom);
    ASSERT_FALSE(Box(f, "Warning")->text().isEmpty());

    w.Click(Button(f, "Button9"));
    EXPECT_EQ(ReadFile(rom), edited);
    EXPECT_EQ(f.session().Slots()[3], 0x07);
    EXPECT_EQ(Slot(f, 4)->loadedFrom(), "small/s07.bmp");
    EXPECT_EQ(Box(f, "Warning")->text(), "");
    EXPECT_EQ(w.LogLines().last(), "Level 2 is restored!");
    EXPECT_EQ(OpenDescriptorsOn(rom + "_backup"), 1); // the level reader
    EXPECT_EQ(Screen(f)->loadedFrom(), "big/logo.bmp");
    EXPECT_TRUE(Button(f, "Button2")->isEnabled()); // Save level keeps its state

    w.Click(Button(f, "Button1")); // the ROM's strip again
    EXPECT_EQ(f.session().Slots()[3], 0x08);

    // Neither restore enables Save level once a level change disabled it.
    w.Click(Button(f, "Right"));
    w.Click(Button(f, "Button9"));
    w.Click(Button(f, "Button4"));
    EXPECT_FALSE(Button(f, "Button2")->isEnabled());
    EXPECT_FALSE(Command(f, "N3")->isEnabled());

    // Restore level marked its reader: shut-down closes it.
    ASSERT_EQ(OpenDescriptorsOn(rom + "_backup"), 1);
    f.closeFiles();
    EXPECT_EQ(OpenDescriptorsOn(rom + "_backup"), 0);
}

TEST_F(RestoreTest, RestoreLevelOrPaletteWithoutBackupChangesNothing) {
    // Wine keeps a removed file's name while a handle holds it open, as the
    // level reader holds the backup; Windows and POSIX remove it at once.
    std::string namesStay;
    {
        const std::string probe = dir.File("held");
        WriteFile(probe, {1});
        const FileDescriptor held = OpenRegular(probe, O_RDONLY);
        std::error_code error;
        std::filesystem::remove(probe, error);
        if (std::filesystem::exists(probe)) {
            namesStay = "this system keeps a removed file's name while a handle holds it open";
        }
    }
    struct Case {
        const char* what;
        const char* button;
        bool cutRestoreFirst; // the palette loaded, then a level restore from a cut backup
        int levelReaders;     // on the backup, marked for shut-down; they stay
    };
    std::vector<Case> cases = {{"Restore level just after opening", "Button9", false, 0}};
    if (namesStay.empty()) {
        cases.push_back(
            {"Restore palette after a level restore cut short", "Restorepalette", true, 1});
    }
    // Each case's backup, removed but still the file a reader may hold.
    std::vector<testutil::FileKey> backups;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(rom, RomWithPalette());
        w.OpenRom(rom);
        if (c.cutRestoreFirst) {
            w.Click(Button(f, "Loadpalette"));
            auto cut = RomWithPalette();
            cut.resize(StripOffset(1) + 3);
            WriteFile(rom + "_backup", cut);
            w.Click(Button(f, "Button9"));
        }
        const auto backup = testutil::KeyOf(rom + "_backup");
        ASSERT_TRUE(backup);
        backups.push_back(*backup);
        ASSERT_EQ(OpenDescriptorsOn(*backup), c.levelReaders);
        std::filesystem::remove(rom + "_backup");
        const auto codes = f.session().Slots();
        const auto counters = f.session().Squares();
        const auto log = w.LogLines();
        const QStringList errors = w.errors.messages;
        w.Click(Button(f, c.button));
        EXPECT_EQ(w.errors.messages, errors + QStringList{"File not found"});
        EXPECT_EQ(f.session().Slots(), codes);
        EXPECT_EQ(f.session().Squares(), counters);
        EXPECT_EQ(w.LogLines(), log);
        EXPECT_EQ(OpenDescriptorsOn(*backup), c.levelReaders); // nothing read
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The marks stayed where the cases left them: shut-down closes the level
    // reader that holds a removed backup.
    f.closeFiles();
    for (const testutil::FileKey& backup : backups) {
        EXPECT_EQ(OpenDescriptorsOn(backup), 0);
    }
    if (!namesStay.empty()) {
        GTEST_SKIP() << "Restore palette after a level restore cut short was left out: "
                     << namesStay;
    }
}

TEST_F(RestoreTest, FailedRestoresKeepTheMarkerTheyReached) {
    WriteFile(rom, RomWithPalette());
    w.OpenRom(rom);
    w.Click(Button(f, "Loadpalette"));
    // A backup cut short inside level 1's strip: Restore level has opened it,
    // so the level reader is marked, and slots 1-3 took the backup's codes.
    // Restore palette without a backup then keeps this mark (see the restores
    // without a backup).
    auto cut = RomWithPalette();
    cut[StripOffset(1)] = 0x16;
    cut.resize(StripOffset(1) + 3);
    WriteFile(rom + "_backup", cut);
    auto log = w.LogLines();
    w.Click(Button(f, "Button9"));
    EXPECT_EQ(w.errors.messages, QStringList{"Read beyond end of file"});
    EXPECT_EQ(f.session().Slots()[0], 0x16);
    EXPECT_EQ(w.LogLines(), log);
    // The level reader is open and marked: shut-down closes it.
    ASSERT_EQ(OpenDescriptorsOn(rom + "_backup"), 1);
    f.closeFiles();
    EXPECT_EQ(OpenDescriptorsOn(rom + "_backup"), 0);
}

TEST_F(RestoreTest, MarkerFollowsTheLastRestoreAndShutdownClosesItsReader) {
    // Restore level on one image, then Restore palette on another: each reader
    // holds a backup of its own, so what shut-down leaves open names the reader
    // it closed. Shut down after the first restore, and after both.
    const std::string other = dir.File("y.nes");
    WriteFile(rom, RomWithPalette());
    WriteFile(other, RomWithPalette(9));
    for (const bool thenPalette : {false, true}) {
        SCOPED_TRACE(thenPalette ? "level, then palette" : "level");
        WindowFixture win;
        auto& window = win.Window();
        win.OpenRom(rom);
        win.Click(Button(window, "Loadpalette"));
        win.Click(Button(window, "Button9"));
        ASSERT_EQ(OpenDescriptorsOn(rom + "_backup"), 1);
        if (thenPalette) {
            win.OpenRom(other);
            win.Click(Button(window, "Loadpalette"));
            win.Click(Button(window, "Restorepalette"));
            EXPECT_EQ(win.LogLines().last(), "Palette restored!");
            ASSERT_EQ(OpenDescriptorsOn(other + "_backup"), 1);
        }
        window.closeFiles();
        EXPECT_EQ(OpenDescriptorsOn(rom), 0);
        EXPECT_EQ(OpenDescriptorsOn(other), 0);
        EXPECT_EQ(OpenDescriptorsOn(other + "_backup"), 0);
        // The marker names only the later reader.
        EXPECT_EQ(OpenDescriptorsOn(rom + "_backup"), thenPalette ? 1 : 0);
    }
}

class PaletteViewTest : public RestoreTest {};

TEST_F(PaletteViewTest, SwatchesStartWhiteAndStepOnClickBeforeAnyRom) {
    EXPECT_EQ(Pixel(Swatch(f, 1), 12, 12), QColor(Qt::white));
    w.Click(Swatch(f, 1));
    EXPECT_EQ(Pixel(Swatch(f, 1), 1, 1), QColor(120, 128, 132));
    EXPECT_TRUE(HasPixel(Swatch(f, 1), Qt::white));            // the code "0" in white
    EXPECT_EQ(Pixel(Swatch(f, 2), 12, 12), QColor(Qt::white)); // only the clicked one
    EXPECT_EQ(f.session().Squares()[0], 0x00);
    EXPECT_EQ(w.LogLines().size(), 1);
}

TEST_F(PaletteViewTest, CodeTextHasNoLeadingZeroAnd3FWraps) {
    // "A" for 0x0A must be one digit: clearly narrower than "2A", drawn the
    // same way (white on a colour) from the same left edge.
    auto stepTo = [&](int swatch, int code) {
        for (int i = 0; i <= code; ++i) {
            w.Click(Swatch(f, swatch));
        }
        EXPECT_EQ(f.session().Squares()[swatch - 1], code);
    };
    stepTo(3, 0x0A);
    stepTo(4, 0x2A);
    EXPECT_EQ(Pixel(Swatch(f, 3), 1, 1), QColor(0, 104, 0));
    auto inkColumns = [&](int swatch) {
        std::pair<int, int> span{99, -1};
        const QImage& img = Swatch(f, swatch)->picture();
        for (int x = 0; x < img.width(); ++x) {
            for (int y = 0; y < img.height(); ++y) {
                if (img.pixelColor(x, y) != img.pixelColor(1, 1)) {
                    span = {std::min(span.first, x), std::max(span.second, x)};
                }
            }
        }
        return span;
    };
    auto one = inkColumns(3), two = inkColumns(4);
    EXPECT_GE(one.first, 4);
    EXPECT_LE(one.first, 6);
    EXPECT_EQ(one.first, two.first);
    EXPECT_LT((one.second - one.first) * 10, (two.second - two.first) * 7);

    stepTo(5, 0x3F);
    w.Click(Swatch(f, 5));
    EXPECT_EQ(f.session().Squares()[4], 0x00);
    EXPECT_EQ(Pixel(Swatch(f, 5), 1, 1), QColor(120, 128, 132));
}

TEST_F(PaletteViewTest, CodesAreWrittenInTheRowsTextColour) {
    struct Case {
        int code;
        QColor fill, ink, notInk;
    };
    const Case cases[] = {
        {0x00, {120, 128, 132}, Qt::white, Qt::black},
        {0x10, {188, 192, 196}, Qt::black, Qt::white},
        {0x1D, {44, 44, 44}, Qt::white, Qt::black},
        {0x20, {252, 248, 252}, Qt::black, Qt::white},
        {0x21, {56, 192, 252}, Qt::white, Qt::black},
        {0x3D, {200, 192, 192}, Qt::black, Qt::white},
        {0x3E, {0, 0, 0}, Qt::white, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ImageControl* swatch = Swatch(f, c.code + 1); // a swatch of its own for each case
        for (int i = 0; i <= c.code; ++i) {
            w.Click(swatch);
        }
        EXPECT_EQ(Pixel(swatch, 1, 1), c.fill);
        EXPECT_TRUE(HasPixel(swatch, c.ink));
        EXPECT_FALSE(HasPixel(swatch, c.notInk));
    }
}

TEST_F(PaletteViewTest, EveryHintAsDesigned) {
    const std::map<int, QString> hints = {
        {1, "Sea"},
        {2, "Sea foam"},
        {3, "Sand"},
        {4, "Stones on sand"},
        {6, "Sand on grass (and boss)"},
        {7, "Grass (and boss)"},
        {8, "Stones on grass (and boss)"},
        {10, "Grass near bushes"},
        {11, "Bushes"},
        {12, "Shadows of the bushes"},
        {14, "Strips on deck"},
        {15, "Deck of the aircraft carrier"},
        {16, "Shadows of aircraft carrier"},
        {18, "Booth of the enemy fighter"},
        {19, "Colour of the enemy fighter"},
        {20, "Shadows of the enemy fighter"},
        {22, "Booths of 5 bonus fighters"},
        {23, "Colour of 5 bonus fighters"},
        {24, "Shadows of 5 bonus fighters"},
        {26, "Booth of the enemy big plane"},
        {27, "Colour of the enemy big planer"},
        {28, "Shadows of the enemy big planer"},
        {30, "Booth of our fighter"},
        {31, "Colour of our fighter"},
        {32, "Shadows of our fighter"},
    };
    for (int n = 1; n <= 64; ++n) {
        auto it = hints.find(n);
        EXPECT_EQ(Swatch(f, n)->toolTip(), it == hints.end() ? QString() : it->second) << n;
    }
}

TEST_F(PaletteViewTest, EnableStatesFollowOpenAndLoad) {
    WriteFile(rom, RomWithPalette());
    w.OpenRom(rom);
    EXPECT_TRUE(Button(f, "Loadpalette")->isEnabled());
    EXPECT_FALSE(Button(f, "Savepalette")->isEnabled());
    EXPECT_FALSE(Command(f, "Restorepalette1")->isEnabled());

    // A Load that fails still enables Save and Restore, enabled before the
    // read. A file that ends before the last entry: swatches 1-63 are loaded
    // and painted, swatch 64 keeps its counter and its blank look.
    auto cut = RomWithPalette(0x2C); // entry 63 holds (0x2C + 62) & 0x3F = 0x2A
    cut.resize(PaletteOffset + 63);
    WriteFile(rom, cut);
    auto log = w.LogLines();
    w.Click(Button(f, "Loadpalette"));
    EXPECT_EQ(w.errors.messages, QStringList{"Read beyond end of file"});
    EXPECT_TRUE(Button(f, "Savepalette")->isEnabled());
    EXPECT_TRUE(Command(f, "Savepalette1")->isEnabled());
    EXPECT_TRUE(Button(f, "Restorepalette")->isEnabled());
    EXPECT_EQ(f.session().Squares()[62], cut[PaletteOffset + 62]);
    EXPECT_EQ(Pixel(Swatch(f, 63), 1, 1), QColor(88, 248, 156));
    EXPECT_EQ(f.session().Squares()[63], std::nullopt);
    EXPECT_EQ(Pixel(Swatch(f, 64), 12, 12), QColor(Qt::white));
    EXPECT_EQ(w.LogLines(), log);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PaletteViewTest, LoadSaveRestoreAgainstTheFile) {
    auto original = RomWithPalette(5);
    WriteFile(rom, original);
    w.OpenRom(rom);
    w.Click(Button(f, "Loadpalette"));
    EXPECT_EQ(w.LogLines().last(), "Palette loaded!");
    EXPECT_EQ(f.session().Squares()[0], 0x05);
    EXPECT_EQ(Pixel(Swatch(f, 1), 1, 1), QColor(172, 0, 40)); // code 0x05
    w.Click(Swatch(f, 1));
    w.Click(Button(f, "Savepalette"));
    EXPECT_EQ(w.LogLines().last(), "Palette saved!");
    auto saved = ReadFile(rom);
    EXPECT_EQ(testutil::DiffOffsets(original, saved), (std::vector<std::size_t>{10112}));
    EXPECT_EQ(saved[10112], 6);

    w.Click(Button(f, "Restorepalette"));
    EXPECT_EQ(ReadFile(rom), saved); // restore alone writes nothing
    EXPECT_EQ(f.session().Squares()[0], 0x05);
    w.Click(Button(f, "Savepalette"));
    EXPECT_EQ(ReadFile(rom), original);
}

TEST_F(PaletteViewTest, BytesAboveTheColourCodesShowTheirOwnLookAndSurvive) {
    auto original = RomWithPalette();
    original[PaletteOffset + 7] = 0x40;
    original[PaletteOffset + 8] = 0xFF;
    WriteFile(rom, original);
    w.OpenRom(rom);
    w.Click(Button(f, "Loadpalette"));
    EXPECT_EQ(f.session().Squares()[7], 0x40);
    EXPECT_EQ(Pixel(Swatch(f, 8), 0, 0), QColor(220, 0, 0));  // the red frame
    EXPECT_TRUE(HasPixel(Swatch(f, 8), Qt::black));           // its byte, written on it
    EXPECT_EQ(Pixel(Swatch(f, 7), 0, 0), QColor(172, 16, 0)); // a real code has none
    w.Click(Button(f, "Savepalette"));
    EXPECT_EQ(ReadFile(rom), original);
    w.Click(Swatch(f, 9));
    EXPECT_EQ(f.session().Squares()[8], 0x00);
}

#ifdef Q_OS_WIN
TEST(HelpAndAbout, HelpHandsTheFileBesideTheProgramToTheViewer) {
    testutil::TempDir programDir("skyreef program");
    QString folder = QString::fromStdString(programDir.Path().string());
    WindowFixture w(uitest::PicturesDir(), folder);
    Command(w.Window(), "Help1")->trigger();
    ASSERT_EQ(w.launcher.lastArguments.size(), 1);
    // One argument, space and all, in the system's own form.
    EXPECT_EQ(w.launcher.lastArguments[0], QDir::toNativeSeparators(folder + "/help.txt"));
    EXPECT_EQ(w.launcher.launches.last().section('|', 0, 0), systemTextViewer());
    EXPECT_TRUE(w.errors.messages.isEmpty());
    EXPECT_EQ(w.LogLines().size(), 1);

    WindowFixture plain;
    Command(plain.Window(), "Help1")->trigger();
    EXPECT_EQ(plain.launcher.lastArguments,
              QStringList{
                  QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/help.txt")});
}
#else
TEST(HelpAndAbout, HelpShowsTheGuideBesideTheProgramInOneWindowOfItsOwn) {
    testutil::TempDir programDir("skyreef program");
    const std::string guide = "Guide\nThe Bravo key.\nsecond line\nbravo again\n\u00fc end\n";
    WriteFile(programDir.File("help.txt"), std::vector<std::uint8_t>(guide.begin(), guide.end()));
    const QString folder = QString::fromStdString(programDir.Path().string());
    WindowFixture w(uitest::PicturesDir(), folder);
    Command(w.Window(), "Help1")->trigger();
    auto* help = uitest::Named<HelpWindow>(w.Window(), "HelpWindow");
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->isWindow());
    EXPECT_EQ(help->text->toPlainText(), QString::fromUtf8(guide.c_str()));
    EXPECT_TRUE(help->text->isReadOnly());
    EXPECT_TRUE(w.launcher.launches.isEmpty());
    EXPECT_TRUE(w.errors.messages.isEmpty());
    EXPECT_EQ(w.LogLines().size(), 1);

    // Closed and asked for again: the same window comes back, still one.
    help->close();
    Command(w.Window(), "Help1")->trigger();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(w.Window().findChildren<HelpWindow*>().size(), 1);

    // Ctrl+F goes to the find field; Return and F3 go from match to match,
    // round to the top again, whatever the case.
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    QTest::keyClick(help->text, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(help->findField->hasFocus());
    QTest::keyClicks(help->findField, "bravo");
    auto selectedAt = [&] {
        const QTextCursor c = help->text->textCursor();
        return std::make_pair(c.selectionStart(), c.selectedText());
    };
    const int first = QString::fromUtf8(guide.c_str()).indexOf("Bravo");
    const int second = QString::fromUtf8(guide.c_str()).indexOf("bravo");
    QTest::keyClick(help->findField, Qt::Key_Return);
    EXPECT_EQ(selectedAt(), std::make_pair(first, QString("Bravo")));
    QTest::keyClick(help->findField, Qt::Key_F3);
    EXPECT_EQ(selectedAt(), std::make_pair(second, QString("bravo")));
    QTest::keyClick(help->text, Qt::Key_F3);
    EXPECT_EQ(selectedAt(), std::make_pair(first, QString("Bravo")));
    EXPECT_TRUE(help->findNote->text().isEmpty());
    help->findField->setText("zulu");
    QTest::keyClick(help->findField, Qt::Key_Return);
    EXPECT_EQ(help->findNote->text(), "Not found");
    EXPECT_EQ(selectedAt(), std::make_pair(first, QString("Bravo"))); // the place is kept

    // No guide beside the program: the window says where it looked.
    WindowFixture plain;
    Command(plain.Window(), "Help1")->trigger();
    EXPECT_EQ(uitest::Named<HelpWindow>(plain.Window(), "HelpWindow")->text->toPlainText(),
              "help.txt not found at " +
                  QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/help.txt"));
    EXPECT_TRUE(plain.launcher.launches.isEmpty());
    EXPECT_TRUE(plain.errors.messages.isEmpty());
}
#endif

TEST(HelpAndAbout, AboutShowsTheSixLines) {
    WindowFixture w;
    QString shownText, shownTitle;
    QMessageBox::Icon icon = QMessageBox::Critical;
    int buttons = 0;
    bool hasOk = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownTitle = box->windowTitle();
        icon = box->icon();
        buttons = box->buttons().size();
        hasOk = box->button(QMessageBox::Ok) != nullptr;
        box->accept();
    });
    Command(w.Window(), "N5")->trigger();
    QStringList lines = shownText.split("\r\n");
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "Skyreef Level Editor  version 1.0.0");
    EXPECT_EQ(lines[1], "");
    EXPECT_TRUE(lines[2].startsWith("Web site: "));
    EXPECT_TRUE(lines[3].startsWith("Forum: "));
    EXPECT_EQ(lines[4], "");
    EXPECT_TRUE(lines[5].contains(QRegularExpression("\\b20[0-9][0-9]\\b"))); // a year, then a name
    EXPECT_EQ(shownTitle, "Skyreef Level Editor");
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(hasOk);
}
