/*
 * Desktop-facing services for the editor: message and question boxes, open and save dialogs,
 * starting and watching detached programs, the lookup of the desktop's handler for ROM files, and
 * font and value-box helpers. Windows uses the Win32 process calls and the registry, and other
 * systems use POSIX signals and xdg tools. The DesktopLauncher base class gives the fallbacks that
 * ProcessDesktopLauncher replaces.
 */
#include "platform.h"

#include "emulator.h"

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
#include <QStandardPaths>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>
#endif

namespace skyreef {

PictureError::PictureError(const QString& relativePath)
    : std::runtime_error(
          ("Cannot open file " + QDir::toNativeSeparators(relativePath)).toStdString()) {}

void MessageBoxErrorDisplay::showError(const QString& message) {
    // A message that ends in its own ellipsis (a menu item's name) takes no
    // period after it.
    const QString text = message.endsWith(QChar(0x2026)) ? message : message + ".";
    QMessageBox box(QMessageBox::Critical, kAppTitle, text, QMessageBox::Ok, parent_);
    box.exec();
}

int MessageBoxQuestionDisplay::ask(QWidget* parent, const QString& text,
                                   const QStringList& buttons) {
    QMessageBox box(QMessageBox::Question, kAppTitle, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (int i = 0; i < buttons.size(); ++i) {
        // The last button takes the reject role and is also the default and escape button, so
        // Return or Escape picks it; every other button is destructive.
        const bool last = i + 1 == buttons.size();
        added.append(box.addButton(buttons[i],
                                   last ? QMessageBox::RejectRole : QMessageBox::DestructiveRole));
    }
    if (!added.isEmpty()) {
        box.setDefaultButton(static_cast<QPushButton*>(added.last()));
        box.setEscapeButton(added.last());
    }
    box.exec();
    // The result is the clicked button's position in buttons, or -1 when the clicked button is not
    // one of those added.
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

void keepToolkitSettingsForThisRunOnly() {
    // The folder is static, so it lives until the program exits and is then removed together with
    // the settings written under it. If it could not be made, the settings keep their usual paths.
    static QTemporaryDir folder;
    if (folder.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    }
}

bool QtOpenFileDialog::execute(QWidget* parent, const QString& title, const QString& filter,
                               const QString& startFolder) {
    QFileDialog dialog(parent, title, startFolder, filter);
    // Qt's own dialog matches the pattern in any case (*.nes and *.NES), and
    // behaves the same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!fileName().isEmpty()) {
        dialog.selectFile(fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    // The chosen path goes to the dialog object as an absolute path.
    accept(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
    return true;
}

QString QtSaveFileDialog::execute(QWidget* parent, const QString& title, const QString& filter,
                                  const QString& startFolder) {
    QFileDialog dialog(parent, title, startFolder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true); // the window asks
    // The suffix is added only when the typed name has none.
    dialog.setDefaultSuffix(QStringLiteral("nes"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}

bool ProcessDesktopLauncher::launch(const QString& program, const QStringList& arguments) {
    // The path goes as one argument, never through a shell.
    return QProcess::startDetached(program, arguments);
}

qint64 ProcessDesktopLauncher::start(const QString& program, const QStringList& arguments) {
    qint64 pid = 0;
    // A start that fails returns 0, which isRunning and end both treat as no process.
    if (!QProcess::startDetached(program, arguments, QString(), &pid)) {
        return 0;
    }
    return pid;
}

#ifdef Q_OS_WIN
bool ProcessDesktopLauncher::isRunning(qint64 handle) {
    // Failing to open the process by its id, because it is gone or access is refused, counts as
    // not running.
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(handle));
    if (!process) {
        return false;
    }
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

void ProcessDesktopLauncher::end(qint64 handle) {
    // The process is ended with exit code 0; a process that cannot be opened is left alone.
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(handle));
    if (process) {
        ::TerminateProcess(process, 0);
        ::CloseHandle(process);
    }
}
#else
bool ProcessDesktopLauncher::isRunning(qint64 handle) {
    // A detached program belongs to init once started, so an ended one
    // leaves no zombie that would still answer.
    return handle > 0 && ::kill(static_cast<pid_t>(handle), 0) == 0;
}

void ProcessDesktopLauncher::end(qint64 handle) {
    if (handle > 0) {
        ::kill(static_cast<pid_t>(handle), SIGTERM);
    }
}
#endif

bool DesktopLauncher::openWithDesktop(const QString& path) {
    // The fallback hands the path to the system opener as one argument.
    return launch(systemOpener(), {QDir::toNativeSeparators(path)});
}

QString DesktopLauncher::desktopHandler(const QString&) {
    // An empty name means the handler is unknown.
    return {};
}

#ifdef Q_OS_WIN
bool ProcessDesktopLauncher::openWithDesktop(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString ProcessDesktopLauncher::desktopHandler(const QString&) {
    // knownEmulators() lists the registered program unless it is this editor.
    const auto known = knownEmulators({});
    if (!known.empty()) {
        return known.front().name;
    }
    const QString kind =
        QSettings(QStringLiteral("HKEY_CLASSES_ROOT\\.nes"), QSettings::NativeFormat)
            .value(QStringLiteral("Default"))
            .toString();
    // When .nes is registered but no known emulator was found, this returns kOwnDesktopEntry,
    // which playTestHandlerProblem treats as having no emulator; when nothing is registered at
    // all, it returns empty.
    return kind.isEmpty() ? QString() : kOwnDesktopEntry;
}
#else
QString ProcessDesktopLauncher::desktopHandler(const QString& mimeType) {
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

QString playTestHandlerProblem(DesktopLauncher& launcher) {
    const QString handler = launcher.desktopHandler(kRomMimeType);
    // Only a known handler other than the editor itself gives no problem, shown as an empty
    // string.
    if (!handler.isEmpty() && handler != kOwnDesktopEntry) {
        return {};
    }
    return QStringLiteral("No emulator is set: choose one in Edit > Preferences\u2026");
}

QString programProblem(const QString& program) {
    // A program named with a folder separator is checked as given; a bare name is looked up on the
    // search path.
    const bool hasFolder = program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\'));
    const QString found = hasFolder ? program : QStandardPaths::findExecutable(program);
    const QFileInfo file(found);
    if (found.isEmpty() || !file.exists()) {
        return QStringLiteral("not found");
    }
    // A folder counts as not executable.
    if (file.isDir() || !file.isExecutable()) {
        return QStringLiteral("not executable");
    }
    return {};
}

QString systemOpener() {
#ifdef Q_OS_WIN
    return QStringLiteral("explorer");
#else
    return QStringLiteral("xdg-open");
#endif
}

QString systemTextViewer() {
#ifdef Q_OS_WIN
    return QStringLiteral("notepad");
#else
    return QStringLiteral("xdg-open");
#endif
}

// The wait cursor is set for the object's lifetime, and the destructor takes it away.
WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

QFont editorFont(int pixelHeight, bool bold) {
    // Narrow faces first, so the captions fit their fixed-size buttons. The
    // face is looked up once: asking the system to fall back from a missing
    // face for every font the window uses slows its start noticeably.
    static const QString family = [] {
        // The first face present, in this order, wins.
        for (const char* face :
             {"MS Sans Serif", "Liberation Sans", "Arial", "Nimbus Sans", "Helvetica"}) {
            if (QFontDatabase::hasFamily(QString::fromLatin1(face))) {
                return QString::fromLatin1(face);
            }
        }
        return QString();
    }();
    QFont font;
    // When none of the faces is installed, the default family is used with the sans-serif hint.
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QLineEdit* makeValueBox(const char* name, QWidget* parent, const QRect& place, const QString& text,
                        const QColor& textColor, int pixelHeight) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setAccessibleName(name);
    box->setGeometry(place);
    box->setReadOnly(true);
    box->setFont(editorFont(pixelHeight, true));
    // The box shows black behind text of the given colour.
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, textColor);
    box->setPalette(pal);
    return box;
}

QString fileNameOnly(const QString& path) {
    // The file's name with its extension but without its folder.
    return QFileInfo(path).fileName();
}

} // namespace skyreef
