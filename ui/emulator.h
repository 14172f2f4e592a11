#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace skyreef {

/// A program to start on a file, and its arguments.
struct EmulatorLaunch {
    QString program;
    QStringList arguments;
    bool operator==(const EmulatorLaunch&) const = default;
};

/// An emulator command line made ready for a file. The command is split at
/// spaces and tabs outside double quotes (the quotes go, backslashes stay,
/// so Windows paths need no doubling) and never goes through a shell.
/// "%f" stands for the file, also inside an argument ("--rom=%f"), and
/// "%%" for a percent sign; without "%f" the file is the last argument.
/// None when the command names no program.
std::optional<EmulatorLaunch> emulatorLaunch(const QString& command, const QString& file);

/// An emulator this system offers, for the Preferences list.
struct KnownEmulator {
    QString name;    // as the user knows it
    QString command; // in emulatorLaunch's form
    bool operator==(const KnownEmulator&) const = default;
};

/// The emulators this system has: on Linux the programs whose desktop
/// entries (in dataFolders' "applications" folders, the first of a name
/// winning) declare the ROM images' kind, never this editor, then the known
/// NES emulators found on the search path; on Windows the program
/// registered for .nes files.
std::vector<KnownEmulator> knownEmulators(const QStringList& dataFolders);

/// The folders desktop entries are read from: the user's, then the system's.
QStringList desktopDataFolders();

/// What a desktop entry's Exec line runs, in emulatorLaunch's form: its
/// field codes for one or more files become "%f", the others go.
QString commandFromDesktopExec(const QString& exec);

} // namespace skyreef
