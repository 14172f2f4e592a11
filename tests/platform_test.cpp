#include "imagecontrol.h"
#include "platform.h"
#include "testutil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace skyreef;

namespace {

/// Runs check on the next modal widget that opens, then closes it.
template <typename Widget> void OnNextModal(const std::function<void(Widget*)>& check) {
    QTimer::singleShot(0, [check] {
        auto* w = qobject_cast<Widget*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        check(w);
    });
}

} // namespace

TEST(Platform, ErrorDisplayIsAnErrorBoxWithTheTitleAndAPeriod) {
    MessageBoxErrorDisplay display;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->accept();
    });
    display.ShowError("File not found");
    EXPECT_EQ(text, "File not found.");
    EXPECT_EQ(title, "Skyreef Level Editor");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(Platform, PictureLoadingAndItsError) {
    testutil::TempDir dir;
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    ASSERT_TRUE(image.save(QString::fromStdString(dir.File("p.bmp")), "BMP"));
    ImageControl control;
    control.resize(8, 8);
    control.LoadFromFile(QString::fromStdString(dir.File("p.bmp")));
    EXPECT_EQ(control.Picture().size(), QSize(3, 2));
    EXPECT_EQ(control.Picture().pixelColor(2, 1), QColor(10, 20, 30));
    try {
        control.LoadFromFile("big/nothere.bmp");
        FAIL();
    } catch (const PictureError& e) {
        EXPECT_STREQ(e.what(), "Cannot open file big/nothere.bmp");
    }
    EXPECT_EQ(control.Picture().size(), QSize(3, 2)); // the old picture stays
}

TEST(Platform, ImageControlTellsClicksFromDoubleClicks) {
    ImageControl control;
    control.resize(20, 20);
    control.show();
    int clicks = 0, doubles = 0;
    QObject::connect(&control, &ImageControl::clicked, [&] { ++clicks; });
    QObject::connect(&control, &ImageControl::doubleClicked, [&] { ++doubles; });
    QTest::mouseClick(&control, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(&control, Qt::LeftButton);
    EXPECT_EQ(doubles, 1);
    EXPECT_LE(clicks, 2); // the double-click's first press may click once, never twice
    QTest::mouseClick(&control, Qt::RightButton);
    EXPECT_LE(clicks, 2);
}

TEST(Platform, OpenDialogMatchesNesInAnyCaseAndMakesTheFolderCurrent) {
    testutil::TempDir dir;
    for (const char* name : {"a.nes", "B.NES", "c.txt"}) {
        testutil::WriteFile(dir.File(name), {1});
    }
    QString saved = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.Path().string()));
    QtOpenFileDialog dialog;
    QStringList shown;
    QString title;
    OnNextModal<QFileDialog>([&](QFileDialog* fd) {
        title = fd->windowTitle();
        auto* model = fd->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        QModelIndex root = model->index(QString::fromStdString(dir.Path().string()));
        // The folder loads in the background; wait a bounded time for it.
        for (int i = 0; i < 100 && model->rowCount(root) < 2; ++i) {
            QTest::qWait(50);
        }
        for (int r = 0; r < model->rowCount(root); ++r) {
            QModelIndex i = model->index(r, 0, root);
            if (model->flags(i) & Qt::ItemIsEnabled) {
                shown << model->fileName(i);
            }
        }
        auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
        if (!edit) {
            ADD_FAILURE() << "no file name box";
            QMetaObject::invokeMethod(fd, "reject");
            return;
        }
        edit->setText("B.NES");
        QMetaObject::invokeMethod(fd, "accept");
    });
    ASSERT_TRUE(
        dialog.Execute(nullptr, " Please open file: Skyreef_(JU)_[!].nes", "Nes file (*.nes)"));
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (QStringList{"B.NES", "a.nes"}));
    EXPECT_EQ(title, " Please open file: Skyreef_(JU)_[!].nes");
    EXPECT_EQ(dialog.FileName(), QString::fromStdString(dir.File("B.NES")));
    EXPECT_EQ(QDir::currentPath(), QString::fromStdString(dir.Path().string()));
    QDir::setCurrent(saved);
}
