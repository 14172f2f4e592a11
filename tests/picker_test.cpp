// The tile and colour popups, driven by real mouse and key events.
#include "colourpicker.h"
#include "editsession.h"
#include "palette.h"
#include "picturenames.h"
#include "testutil.h"
#include "tilepicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

using namespace skyreef;

namespace {

/// The tile pictures the build generates.
QString PicturesDir() {
    return QStringLiteral(SKYREEF_PICTURES_DIR);
}

QString Hex2(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

/// A shown window the popups open over, so a click outside lands on it.
class Owner {
public:
    Owner() {
        window.resize(900, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QPoint Corner() const { return window.mapToGlobal(QPoint(0, 0)); }
    void ClickOutside(const QWidget& popup) {
        const QPoint far(window.width() - 5, window.height() - 5);
        ASSERT_FALSE(popup.geometry().contains(window.mapToGlobal(far)));
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, far);
    }
    QWidget window;
};

/// The cell of a grid directly beside another in a direction, by where the
/// cells stand on the screen; -1 when there is none.
int CellBeside(const QList<QAbstractButton*>& cells, int from, Qt::Key key) {
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const int to = from + (key == Qt::Key_Right ? 1 : -1);
        return to >= 0 && to < cells.size() ? to : -1;
    }
    const QRect here = cells[from]->geometry();
    int best = -1;
    for (int k = 0; k < cells.size(); ++k) {
        const QRect there = cells[k]->geometry();
        const bool below = there.top() > here.bottom();
        const bool above = there.bottom() < here.top();
        if (there.left() != here.left() || (key == Qt::Key_Down ? !below : !above)) {
            continue;
        }
        if (best < 0 || std::abs(there.top() - here.top()) <
                            std::abs(cells[best]->geometry().top() - here.top())) {
            best = k;
        }
    }
    return best;
}

/// A click at a widget's centre delivered as the system delivers it: to its
/// window, so the application routes it as a popup expects.
void Click(QWidget* widget) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(top, widget->rect().center()));
}

void SendKey(Qt::Key key) {
    // No widget: the key goes where the popup's keyboard focus is.
    QTest::keyClick(static_cast<QWidget*>(nullptr), key);
}

QImage Rendered(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// Whether picture stands whole somewhere inside image.
bool Contains(const QImage& image, const QImage& picture) {
    for (int y0 = 0; y0 + picture.height() <= image.height(); ++y0) {
        for (int x0 = 0; x0 + picture.width() <= image.width(); ++x0) {
            if (image.copy(x0, y0, picture.width(), picture.height()) == picture) {
                return true;
            }
        }
    }
    return false;
}

struct KeyCase {
    int current; // index of the value the popup opens on, -1 for none
    std::vector<Qt::Key> keys;
};

/// The tile picker as the typed tests drive it: cell k holds code k of the
/// ring, and a choice is the code.
struct TileKind {
    using Picker = TilePicker;
    using Value = std::uint8_t; // what the slot holds when the popup opens
    static constexpr int kCells = 23;
    static constexpr const char* kName = "Choose a tile";
    static QString CellName(int index) { return "Tile " + Hex2(index); }
    static std::unique_ptr<Picker> Make(QWidget* owner) {
        static const EditSession session(PicturesDir().toStdString());
        return std::make_unique<TilePicker>(session, owner);
    }
    static constexpr auto kChosen = &TilePicker::tileChosen;
    static Value ValueAt(int index) { return index < 0 ? 0x7F : static_cast<Value>(index); }
    static QVariant Choice(int index) { return QVariant::fromValue(static_cast<Value>(index)); }
    static std::vector<std::pair<Value, int>> FocusCases() {
        return {{0x0A, 10}, {0x16, 22}, {0x00, 0}, {0x17, 0}, {0x3F, 0}, {0xFF, 0}};
    }
    static std::vector<int> ClickCases() { return {0, 10, 15, 22}; }
    static std::vector<KeyCase> KeyCases() {
        return {
            {5, {Qt::Key_Right}},
            {5, {Qt::Key_Left}},
            {2, {Qt::Key_Down}},
            {8, {Qt::Key_Up}},
            {2, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right}},
            {0, {Qt::Key_Left}},   // at the first tile: stays
            {22, {Qt::Key_Right}}, // at the last: stays
            {-1, {}},              // no current code: the first tile
        };
    }
    static void CheckGrid(const QList<QAbstractButton*>& cells) {
        // A column has a tile below another.
        EXPECT_GE(CellBeside(cells, 2, Qt::Key_Down), 0);
    }
};

/// The colour picker as the typed tests drive it: cell k holds colour code
/// k, and a choice is the code.
struct ColourKind {
    using Picker = ColourPicker;
    using Value = int; // the swatch's code when the popup opens, -1 for none
    static constexpr int kCells = 64;
    static constexpr const char* kName = "Choose a colour";
    static QString CellName(int index) { return "Colour " + Hex2(index); }
    static std::unique_ptr<Picker> Make(QWidget* owner) {
        return std::make_unique<ColourPicker>(owner);
    }
    static constexpr auto kChosen = &ColourPicker::colourChosen;
    static Value ValueAt(int index) { return index; }
    static QVariant Choice(int index) { return index; }
    static std::vector<std::pair<Value, int>> FocusCases() {
        return {{0x2C, 0x2C}, {0x3F, 63}, {0x00, 0}, {-1, 0}, {64, 0}};
    }
    static std::vector<int> ClickCases() { return {0x00, 0x0F, 0x2C, 0x3F}; }
    static std::vector<KeyCase> KeyCases() {
        return {
            {0x2C, {Qt::Key_Right}},
            {0x2C, {Qt::Key_Left}},
            {0x2C, {Qt::Key_Down}},
            {0x2C, {Qt::Key_Up}},
            {0x05, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}}, // down to the last row
            {0x35, {Qt::Key_Down}},                             // at the last row: stays
            {0x05, {Qt::Key_Up}},                               // at the first row: stays
            {0x3F, {Qt::Key_Right}},
            {-1, {Qt::Key_Down}}, // no current colour: from 00
        };
    }
    static void CheckGrid(const QList<QAbstractButton*>& cells) {
        // The grid's geometry agrees with the rows: 2C sits above 3C.
        EXPECT_EQ(CellBeside(cells, 0x2C, Qt::Key_Down), 0x3C);
    }
};

} // namespace

// ---- Both pickers -----------------------------------------------------------

template <typename Kind> class PickerTest : public ::testing::Test {
protected:
    Owner owner;
    std::unique_ptr<typename Kind::Picker> made = Kind::Make(&owner.window);
    typename Kind::Picker& picker = *made;
    QSignalSpy chosen{&picker, Kind::kChosen};

    void Open(const typename Kind::Value& current) {
        picker.popup(owner.Corner(), current);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    }
};

class PickerKindNames {
public:
    template <typename Kind> static std::string GetName(int) {
        return std::is_same_v<Kind, TileKind> ? "Tile" : "Colour";
    }
};

using PickerKinds = ::testing::Types<TileKind, ColourKind>;
TYPED_TEST_SUITE(PickerTest, PickerKinds, PickerKindNames);

TYPED_TEST(PickerTest, ListsNamedCellsAndFocusesTheCurrentValue) {
    using Kind = TypeParam;
    auto& picker = this->picker;
    EXPECT_EQ(picker.accessibleName(), Kind::kName);
    ASSERT_EQ(picker.cells().size(), Kind::kCells);
    for (int k = 0; k < Kind::kCells; ++k) {
        EXPECT_EQ(picker.cells()[k]->accessibleName(), Kind::CellName(k));
    }
    for (const auto& [current, index] : Kind::FocusCases()) {
        SCOPED_TRACE(::testing::PrintToString(current));
        this->Open(current);
        EXPECT_EQ(QApplication::focusWidget(), picker.cells()[index]);
        picker.close();
    }
    EXPECT_EQ(this->chosen.count(), 0);
}

TYPED_TEST(PickerTest, ClickChoosesExactlyTheClickedValueAndCloses) {
    using Kind = TypeParam;
    for (int index : Kind::ClickCases()) {
        SCOPED_TRACE(index);
        this->chosen.clear();
        this->Open(Kind::ValueAt(5));
        Click(this->picker.cells()[index]);
        ASSERT_EQ(this->chosen.count(), 1);
        EXPECT_EQ(this->chosen[0][0], Kind::Choice(index));
        EXPECT_FALSE(this->picker.isVisible());
    }
}

TYPED_TEST(PickerTest, ArrowsThenReturnChooseTheNeighbourOfTheCurrentValue) {
    using Kind = TypeParam;
    auto& picker = this->picker;
    for (const auto& c : Kind::KeyCases()) {
        SCOPED_TRACE(c.current);
        this->chosen.clear();
        this->Open(Kind::ValueAt(c.current));
        int expected = std::max(c.current, 0);
        EXPECT_EQ(QApplication::focusWidget(), picker.cells()[expected]);
        for (Qt::Key key : c.keys) {
            const int next = CellBeside(picker.cells(), expected, key);
            expected = next < 0 ? expected : next;
            SendKey(key);
        }
        SendKey(Qt::Key_Return);
        ASSERT_EQ(this->chosen.count(), 1);
        EXPECT_EQ(this->chosen[0][0], Kind::Choice(expected));
        EXPECT_FALSE(picker.isVisible());
    }
    Kind::CheckGrid(picker.cells());
    // Enter on the keypad chooses as Return does.
    this->chosen.clear();
    this->Open(Kind::ValueAt(12));
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(this->chosen.count(), 1);
    EXPECT_EQ(this->chosen[0][0], Kind::Choice(12));
}

TYPED_TEST(PickerTest, EscapeOrAClickOutsideClosesWithoutAChoice) {
    using Kind = TypeParam;
    this->Open(Kind::ValueAt(3));
    SendKey(Qt::Key_Right);
    SendKey(Qt::Key_Down);
    SendKey(Qt::Key_Escape);
    EXPECT_FALSE(this->picker.isVisible());
    this->Open(Kind::ValueAt(3));
    this->owner.ClickOutside(this->picker);
    EXPECT_FALSE(this->picker.isVisible());
    EXPECT_EQ(this->chosen.count(), 0);
}

// ---- Tile picker ------------------------------------------------------------

class PickerTileTest : public PickerTest<TileKind> {};

TEST_F(PickerTileTest, CellsShowTheirThumbnails) {
    for (QAbstractButton* cell : picker.cells()) {
        EXPECT_GE(cell->width(), 64);
        EXPECT_GE(cell->height(), 60);
    }
    Open(0x00);
    for (std::uint8_t code : {0x00, 0x0A, 0x16}) {
        QImage thumbnail;
        ASSERT_TRUE(thumbnail.load(
            QDir(PicturesDir()).filePath(QString::fromStdString(ThumbnailPicture(code)))));
        EXPECT_TRUE(Contains(Rendered(picker.cells()[code]),
                             thumbnail.convertToFormat(QImage::Format_RGB32)))
            << int(code);
    }
}

TEST(PickerTileFiles, UnreadableOrMissingThumbnailsLeaveTheCodesUsable) {
    testutil::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "small");
    testutil::WriteFile(dir.File("small/s0A.bmp"), {'B', 'M', 0, 1, 2, 3});
    // Flat colours, which any BMP form holds exactly: a 24-bit picture the
    // core reads, and an 8-bit one that only another reader would take.
    QImage cyan(64, 60, QImage::Format_RGB32);
    cyan.fill(QColor(0, 255, 255));
    ASSERT_TRUE(cyan.save(QString::fromStdString(dir.File("small/s0C.bmp")), "BMP"));
    QImage magenta(64, 60, QImage::Format_RGB32);
    magenta.fill(QColor(255, 0, 255));
    const QImage indexed = magenta.convertToFormat(QImage::Format_Indexed8);
    ASSERT_TRUE(indexed.save(QString::fromStdString(dir.File("small/s0B.bmp")), "BMP"));
    ASSERT_EQ(QImage(QString::fromStdString(dir.File("small/s0B.bmp"))).depth(), 8);
    Owner owner;
    const EditSession session(dir.Path().string());
    TilePicker picker(session, &owner.window);
    QSignalSpy chosen(&picker, &TilePicker::tileChosen);
    picker.popup(owner.Corner(), 0x0A);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    ASSERT_EQ(picker.cells().size(), 23);

    QImage real;
    ASSERT_TRUE(real.load(QDir(PicturesDir()).filePath("small/s0A.bmp")));
    EXPECT_FALSE(
        Contains(Rendered(picker.cells()[10]), real.convertToFormat(QImage::Format_RGB32)));
    EXPECT_TRUE(Contains(Rendered(picker.cells()[12]), cyan));
    EXPECT_FALSE(Contains(Rendered(picker.cells()[11]), magenta));
    SendKey(Qt::Key_Right);
    SendKey(Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].value<std::uint8_t>(), 0x0B);
}

// ---- Colour picker ----------------------------------------------------------

class PickerColourTest : public PickerTest<ColourKind> {
protected:
    QRect Cell(int code) const { return picker.cells()[code]->geometry(); }
};

TEST_F(PickerColourTest, CellsStandInFourRowsOfSixteen) {
    Open(-1);
    ASSERT_EQ(picker.cells().size(), 64);
    for (int code = 0; code < 64; ++code) {
        SCOPED_TRACE(code);
        EXPECT_GE(Cell(code).width(), 24);
        EXPECT_GE(Cell(code).height(), 24);
        // Same column as code % 16 in row 0, same row as the row's first code.
        EXPECT_EQ(Cell(code).left(), Cell(code % 16).left());
        EXPECT_EQ(Cell(code).top(), Cell(code - code % 16).top());
    }
    for (int col = 1; col < 16; ++col) {
        EXPECT_GT(Cell(col).left(), Cell(col - 1).right());
    }
    for (int row = 1; row < 4; ++row) {
        EXPECT_GT(Cell(row * 16).top(), Cell(row * 16 - 16).bottom());
    }
}

TEST_F(PickerColourTest, CellsArePaintedAsTheirSwatches) {
    Open(0x30); // focus and the current mark away from the sampled cells
    for (int code : {0x00, 0x0D, 0x16, 0x20, 0x2C, 0x3F}) {
        SCOPED_TRACE(code);
        const ColourRow* row = ColourRowFor(static_cast<std::uint8_t>(code));
        ASSERT_NE(row, nullptr);
        const QColor display(RedOf(row->display), GreenOf(row->display), BlueOf(row->display));
        const QColor ink(RedOf(row->text), GreenOf(row->text), BlueOf(row->text));
        const QImage image = Rendered(picker.cells()[code]);
        std::map<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ++counts[image.pixel(x, y)];
            }
        }
        const auto background =
            std::max_element(counts.begin(), counts.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ(QColor(background->first), display);
        // The code's strokes are drawn in the ink.
        EXPECT_GE(counts[ink.rgb()], 6);
    }
}
