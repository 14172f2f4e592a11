#include "platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

namespace skyreef {

PictureError::PictureError(const QString& relativePath)
    : std::runtime_error(
          ("Cannot open file " + QDir::toNativeSeparators(relativePath)).toStdString()) {}

void MessageBoxErrorDisplay::ShowError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, kAppTitle, message + ".", QMessageBox::Ok, parent_);
    box.exec();
}

int MessageBoxQuestionDisplay::Ask(QWidget* parent, const QString& text,
                                   const QStringList& buttons) {
    QMessageBox box(QMessageBox::Question, kAppTitle, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (int i = 0; i < buttons.size(); ++i) {
        const bool last = i + 1 == buttons.size();
        added.append(box.addButton(buttons[i],
                                   last ? QMessageBox::RejectRole : QMessageBox::DestructiveRole));
    }
    if (!added.isEmpty()) {
        box.setDefaultButton(static_cast<QPushButton*>(added.last()));
        box.setEscapeButton(added.last());
    }
    box.exec();
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

void KeepToolkitSettingsForThisRunOnly() {
    static QTemporaryDir folder;
    if (folder.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    }
}

bool QtOpenFileDialog::Execute(QWidget* parent, const QString& title, const QString& filter,
                               const QString& startFolder) {
    QFileDialog dialog(parent, title, startFolder, filter);
    // Qt's own dialog matches the pattern in any case (*.nes and *.NES), and
    // behaves the same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!FileName().isEmpty()) {
        dialog.selectFile(FileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    Accept(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
    return true;
}

bool ProcessDesktopLauncher::Launch(const QString& program, const QStringList& arguments) {
    // The path goes as one argument, never through a shell.
    return QProcess::startDetached(program, arguments);
}

bool DesktopLauncher::OpenWithDesktop(const QString& path) {
    return Launch(SystemOpener(), {QDir::toNativeSeparators(path)});
}

QString DesktopLauncher::DesktopHandler(const QString&) {
    return {};
}

#ifdef Q_OS_WIN
bool ProcessDesktopLauncher::OpenWithDesktop(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
#else
QString ProcessDesktopLauncher::DesktopHandler(const QString& mimeType) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // A missing or stuck xdg-mime only means the answer is unknown.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        return {};
    }
    // Some versions list several entries, the default first.
    return QString::fromLocal8Bit(query.readAllStandardOutput()).section(';', 0, 0).trimmed();
}
#endif

QString PlayTestHandlerProblem(DesktopLauncher& launcher) {
    if (launcher.DesktopHandler(kRomMimeType) != kOwnDesktopEntry) {
        return {};
    }
    return QStringLiteral("Play-test: .nes files open with this editor, not an emulator. Choose "
                          "one with: xdg-mime default EMULATOR.desktop ") +
           kRomMimeType;
}

QString SystemOpener() {
#ifdef Q_OS_WIN
    return QStringLiteral("explorer");
#else
    return QStringLiteral("xdg-open");
#endif
}

QString SystemTextViewer() {
#ifdef Q_OS_WIN
    return QStringLiteral("notepad");
#else
    return QStringLiteral("xdg-open");
#endif
}

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

QFont EditorFont(int pixelHeight, bool bold) {
    // Narrow faces first, so the captions fit their fixed-size buttons. The
    // face is looked up once: asking the system to fall back from a missing
    // face for every font the window uses slows its start noticeably.
    static const QString family = [] {
        for (const char* face :
             {"MS Sans Serif", "Liberation Sans", "Arial", "Nimbus Sans", "Helvetica"}) {
            if (QFontDatabase::hasFamily(QString::fromLatin1(face))) {
                return QString::fromLatin1(face);
            }
        }
        return QString();
    }();
    QFont font;
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QLineEdit* MakeValueBox(const char* name, QWidget* parent, const QRect& place, const QString& text,
                        const QColor& textColor, int pixelHeight) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setAccessibleName(name);
    box->setGeometry(place);
    box->setReadOnly(true);
    box->setFont(EditorFont(pixelHeight, true));
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, textColor);
    box->setPalette(pal);
    return box;
}

QString FileNameOnly(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace skyreef
