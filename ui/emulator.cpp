/*
 * Turns emulator command lines into a program and an argument list for one file, and gathers the
 * emulators the system offers. emulatorLaunch splits a command at blanks outside double quotes and
 * expands "%f" and "%%" in each part through Expanded. commandFromDesktopExec converts a desktop
 * entry's Exec value into that same form: ExecArguments splits it and Quoted writes each argument
 * back. knownEmulators reads the registry on Windows; elsewhere it reads desktop entries through
 * DesktopEntryKeys and then a fixed list of programs on the search path. RunsThisEditor drops any
 * entry whose program is this editor.
 */
#include "emulator.h"

#include "platform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <set>

namespace skyreef {

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

/// One argument of a command line: "%f" and "%%" undone, and whether it
/// named the file.
QString Expanded(const QString& argument, const QString& file, bool& namedFile) {
    // namedFile is only ever set and never cleared, so the caller starts it false and it gathers
    // over every argument of one command.
    QString out;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        // A "%" followed by any other character, or standing last, is copied as it is. So "50%x"
        // stays "50%x", while "a%%b%f" with file "r.nes" gives "a%br.nes" and sets namedFile.
        if (argument[i] == u'%' && i + 1 < argument.size()) {
            if (argument[i + 1] == u'f') {
                out += file;
                namedFile = true;
                ++i;
                continue;
            }
            if (argument[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += argument[i];
    }
    return out;
}

/// Splits a desktop entry's Exec value into its arguments, its quoting
/// undone (inside quotes a backslash escapes the next character). None when
/// the quotes do not close.
std::optional<QStringList> ExecArguments(const QString& exec) {
    QStringList arguments;
    QString current;
    bool inArgument = false, quoted = false;
    // Outside quotes a backslash is an ordinary character; inside them it makes the next character
    // literal. For example, sh -c "echo \"hi\"" gives sh, then -c, then echo "hi".
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (IsBlank(c)) {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
        } else {
            inArgument = true;
            // An opening quote marks the argument as started, so a bare "" still yields one empty
            // argument.
            if (c == u'"') {
                quoted = true;
            } else {
                current += c;
            }
        }
    }
    // An unclosed quote makes the whole Exec value unusable, not just its last argument.
    if (quoted) {
        return std::nullopt;
    }
    if (inArgument) {
        arguments.append(current);
    }
    return arguments;
}

/// An argument written for emulatorLaunch: quoted when it holds a blank.
/// None when it holds a double quote, which that form cannot carry.
std::optional<QString> Quoted(const QString& argument) {
    // emulatorLaunch drops every double quote it meets, so such an argument could not survive the
    // round trip.
    if (argument.contains(u'"')) {
        return std::nullopt;
    }
    const bool blank = std::any_of(argument.begin(), argument.end(), IsBlank);
    // An empty argument is quoted too, so that emulatorLaunch still sees it: "" splits back into
    // one empty argument, and My Emu becomes "My Emu".
    return blank || argument.isEmpty() ? u'"' + argument + u'"' : argument;
}

/// The keys of a desktop entry's main group.
QHash<QString, QString> DesktopEntryKeys(const QString& path) {
    QHash<QString, QString> keys;
    QFile file(path);
    // A file over 256 KiB is skipped unread and gives no keys, as does one that cannot be opened.
    if (file.size() > 256 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return keys;
    }
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Each group header switches the state, so only the lines between [Desktop Entry] and
            // the next header are read.
            inEntry = line == QStringLiteral("[Desktop Entry]");
        } else if (inEntry && !line.startsWith(u'#')) {
            const qsizetype equals = line.indexOf(u'=');
            // equals > 0 skips both lines with no "=" and lines with no key before it.
            if (equals > 0) {
                // A repeated key keeps its last value. A localised key such as Name[xx] is stored
                // under that full text, so it never replaces plain Name.
                keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
            }
        }
    }
    return keys;
}

bool RunsThisEditor(const QString& command) {
    // The empty file only adds an empty argument. Just the program matters here, and it is matched
    // by a prefix of its file name, so a suffix such as ".exe" still matches.
    const auto launch = emulatorLaunch(command, QString());
    if (!launch) {
        return false;
    }
    const QString name = QFileInfo(launch->program).fileName();
    return name.startsWith(QStringLiteral("skyreef-editor")) ||
           name.startsWith(QStringLiteral("skyreef-level-editor"));
}

} // namespace

std::optional<EmulatorLaunch> emulatorLaunch(const QString& command, const QString& file) {
    // Split first, so a file name with spaces or quotes stays one argument.
    QStringList parts;
    QString current;
    bool inArgument = false, quoted = false;
    // Every double quote toggles quoting and is dropped. With the file "a b.nes", the command
    // "C:/My Emu/e.exe" --rom=%f gives the program C:/My Emu/e.exe and the single argument --rom=a
    // b.nes.
    for (const QChar c : command) {
        if (c == u'"') {
            // A quote also marks the argument as started, so "" produces an empty part rather than
            // nothing.
            quoted = !quoted;
            inArgument = true;
        } else if (IsBlank(c) && !quoted) {
            if (inArgument) {
                parts.append(current);
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        parts.append(current);
    }
    // An empty command, a blank one, or one whose first part is "" names no program.
    if (parts.isEmpty() || parts.front().isEmpty()) {
        return std::nullopt;
    }
    // One flag serves the program and all arguments, so a "%f" anywhere stops the file from being
    // appended again.
    bool namedFile = false;
    EmulatorLaunch launch;
    launch.program = Expanded(parts.front(), file, namedFile);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        launch.arguments.append(Expanded(parts[i], file, namedFile));
    }
    // When the file is empty, as in RunsThisEditor and knownEmulators, an empty argument is still
    // appended; only the program is used there.
    if (!namedFile) {
        launch.arguments.append(file);
    }
    return launch;
}

QString commandFromDesktopExec(const QString& exec) {
    const auto arguments = ExecArguments(exec);
    // An Exec value that fails to split, or that is blank, yields an empty command; knownEmulators
    // treats that as no emulator.
    if (!arguments || arguments->isEmpty()) {
        return {};
    }
    QStringList out;
    for (const QString& argument : *arguments) {
        QString converted;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != u'%' || i + 1 >= argument.size()) {
                converted += argument[i];
                continue;
            }
            const QChar code = argument[++i];
            // The single-file and list codes, for paths or URLs, all become one "%f": nestopia %U
            // gives nestopia %f.
            if (code == u'f' || code == u'F' || code == u'u' || code == u'U') {
                converted += QStringLiteral("%f");
            } else if (code == u'%') {
                // "%%" stays escaped because emulatorLaunch undoes it later.
                converted += QStringLiteral("%%");
            } // the icon, the name and the entry's own path are not passed
        }
        // An argument such as "%i" converts to nothing and is dropped whole, whereas a literal
        // empty argument from "" is kept as a quoted empty one.
        if (converted.isEmpty() && !argument.isEmpty()) {
            continue; // an argument that was only a dropped field code
        }
        const auto quoted = Quoted(converted);
        if (!quoted) {
            // A single argument that Quoted refuses drops the whole command, rather than running
            // it with that argument missing.
            return {};
        }
        out.append(*quoted);
    }
    return out.join(u' ');
}

QStringList desktopDataFolders() {
    QStringList folders;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // The user's folder comes first, so its entries shadow the system's. When XDG_DATA_HOME is
    // unset or empty, ~/.local/share is used.
    folders.append(home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    const QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    // When XDG_DATA_DIRS is unset or empty, the two usual system folders are used; empty pieces
    // from stray colons are dropped.
    folders.append((system.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : system)
                       .split(u':', Qt::SkipEmptyParts));
    return folders;
}

std::vector<KnownEmulator> knownEmulators(const QStringList& dataFolders) {
    std::vector<KnownEmulator> found;
#ifdef Q_OS_WIN
    Q_UNUSED(dataFolders);
    // The program the shell opens .nes files with, from the registry.
    const QString kind = QSettings(QStringLiteral("HKEY_CLASSES_ROOT\\.nes"), QSettings::NativeFormat)
                             .value(QStringLiteral("Default"))
                             .toString();
    // The default value of the .nes key names a file type, and that type's open command is read
    // next.
    if (!kind.isEmpty()) {
        QString command =
            QSettings(QStringLiteral("HKEY_CLASSES_ROOT\\") + kind + QStringLiteral("\\shell\\open\\command"),
                      QSettings::NativeFormat)
                .value(QStringLiteral("Default"))
                .toString();
        // The shell's "%1" and "%L" placeholders for the file become "%f", the form emulatorLaunch
        // expands.
        command.replace(QStringLiteral("%1"), QStringLiteral("%f"));
        command.replace(QStringLiteral("%L"), QStringLiteral("%f"));
        const auto launch = emulatorLaunch(command, QString());
        if (launch && !RunsThisEditor(command)) {
            // The shown name is the program's file name without its last suffix, for example fceux
            // for fceux.exe.
            found.push_back({QFileInfo(launch->program).completeBaseName(), command});
        }
    }
#else
    // An id is recorded before the Hidden and MimeType checks. A hidden or non-ROM entry in an
    // earlier folder therefore still shadows an entry with the same id in a later one.
    std::set<QString> seen; // desktop entry ids: the first folder's wins
    for (const QString& folder : dataFolders) {
        const QString applications = folder + QStringLiteral("/applications");
        QDirIterator it(applications, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext()) {
            paths.append(it.next());
        }
        // Sorting fixes the order within one folder, since QDirIterator's order is not defined.
        paths.sort();
        for (const QString& path : paths) {
            // Subfolders become part of the id: applications/emu/fceux.desktop gives
            // emu-fceux.desktop.
            const QString id = QDir(applications).relativeFilePath(path).replace(u'/', u'-');
            if (!seen.insert(id).second || id == kOwnDesktopEntry) {
                continue;
            }
            const auto keys = DesktopEntryKeys(path);
            // MimeType is a ";"-separated list, usually ending in ";". The empty last item this
            // gives never matches.
            const QStringList kinds = keys.value(QStringLiteral("MimeType")).split(u';');
            if (keys.value(QStringLiteral("Hidden")) == QStringLiteral("true") ||
                !kinds.contains(kRomMimeType)) {
                continue;
            }
            const QString command = commandFromDesktopExec(keys.value(QStringLiteral("Exec")));
            // An Exec value that cannot be converted, or that starts this editor, skips the entry.
            if (command.isEmpty() || RunsThisEditor(command)) {
                continue;
            }
            const QString name = keys.value(QStringLiteral("Name"));
            // An entry without a Name is listed under its id.
            found.push_back({name.isEmpty() ? id : name, command});
        }
    }
    // Emulators known to take a ROM image as their last argument.
    const std::pair<const char*, const char*> programs[] = {
        {"fceux", "FCEUX"}, {"nestopia", "Nestopia"}, {"mednafen", "Mednafen"},
        {"mesen", "Mesen"}, {"punes", "puNES"},
    };
    for (const auto& [program, name] : programs) {
        // findExecutable looks the bare name up on the PATH and returns an empty string when it is
        // not found.
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (path.isEmpty()) {
            continue;
        }
        // A path holding a double quote cannot be written in emulatorLaunch's form, so that
        // program is skipped.
        const auto quoted = Quoted(path);
        if (quoted) {
            found.push_back({QString::fromLatin1(name), *quoted + QStringLiteral(" %f")});
        }
    }
#endif
    return found;
}

} // namespace skyreef
