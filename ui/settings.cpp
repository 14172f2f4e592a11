/*
 * Keeps the editor's settings as a map in memory, loaded from an INI file when the object is
 * built. Getters read the map and supply defaults for missing or unusable values. Each setter
 * changes the map and then rewrites the whole file, and kept_ records whether that write
 * succeeded. With no file name, nothing is read or written and kept_ stays false.
 */
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace skyreef {

namespace {

const QString kEmulator = QStringLiteral("emulator/command");
const QString kCloseEmulator = QStringLiteral("emulator/closeBeforePlaying");
const QString kRecent = QStringLiteral("recent/images");
const QString kMapGeometry = QStringLiteral("levelMap/geometry");
const QString kMapZoom = QStringLiteral("levelMap/zoom");

/// A path read from a name whose bytes were not text: it cannot be kept as
/// it was, so it is left out.
bool Undecodable(const QString& path) {
    // When a name's bytes are not valid text, decoding puts U+FFFD in place of them, so this
    // string no longer names the file on disk.
    return path.contains(QChar::ReplacementCharacter);
}

} // namespace

QString EditorSettings::defaultFile() {
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/skyreef-editor.ini");
#else
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // An empty result makes the settings last for this run only.
    return config.isEmpty() ? QString()
                            : config + QStringLiteral("/skyreef-level-editor/settings.ini");
#endif
}

EditorSettings::EditorSettings(const QString& file) : file_(file) {
    if (file_.isEmpty()) {
        return;
    }
    QSettings stored(file_, QSettings::IniFormat);
    // Every key is copied, so later saves also write back keys this class never reads.
    for (const QString& key : stored.allKeys()) {
        values_.insert(key, stored.value(key));
    }
    kept_ = stored.status() == QSettings::NoError;
}

QString EditorSettings::emulatorCommand() const {
    return values_.value(kEmulator).toString();
}

void EditorSettings::setEmulatorCommand(const QString& command) {
    set(kEmulator, command);
}

bool EditorSettings::closeEmulatorBeforePlaying() const {
    // A missing key defaults to true, matching the default in Preferences.
    return values_.value(kCloseEmulator, true).toBool();
}

void EditorSettings::setCloseEmulatorBeforePlaying(bool on) {
    set(kCloseEmulator, on);
}

QStringList EditorSettings::recentImages() const {
    QStringList images;
    // Empty, undecodable and repeated entries are dropped, keeping the first occurrence, and the
    // list stops at RecentCount entries.
    for (const QString& path : values_.value(kRecent).toStringList()) {
        if (!path.isEmpty() && !Undecodable(path) && !images.contains(path) &&
            images.size() < RecentCount) {
            images.append(path);
        }
    }
    return images;
}

void EditorSettings::addRecentImage(const QString& path) {
    if (path.isEmpty() || Undecodable(path)) {
        return;
    }
    // For example, adding b to [a, b, c] gives [b, a, c]. A new path added to a full list of 8
    // pushes the oldest one out.
    QStringList images = recentImages();
    images.removeAll(path);
    images.prepend(path);
    set(kRecent, images.mid(0, RecentCount));
}

void EditorSettings::removeRecentImage(const QString& path) {
    QStringList images = recentImages();
    // The file is written only when something was actually removed.
    if (images.removeAll(path) > 0) {
        set(kRecent, images);
    }
}

void EditorSettings::clearRecentImages() {
    remove(kRecent);
}

std::optional<EditorSettings::MapPlace> EditorSettings::mapPlace() const {
    const QRect geometry = values_.value(kMapGeometry).toRect();
    bool zoomRead = false;
    const double zoom = values_.value(kMapZoom).toDouble(&zoomRead);
    // A missing geometry reads as an invalid QRect. The negated test also rejects a zoom that is
    // NaN.
    if (!geometry.isValid() || !zoomRead || !(zoom > 0.0)) {
        return std::nullopt;
    }
    return MapPlace{geometry, zoom};
}

void EditorSettings::setMapPlace(const MapPlace& place) {
    // The geometry is stored without saving; the set call below writes it together with the zoom
    // in a single save.
    values_.insert(kMapGeometry, place.geometry);
    set(kMapZoom, place.zoom);
}

void EditorSettings::set(const QString& key, const QVariant& value) {
    values_.insert(key, value);
    save();
}

void EditorSettings::remove(const QString& key) {
    values_.remove(key);
    save();
}

void EditorSettings::save() {
    if (file_.isEmpty()) {
        return;
    }
    QDir().mkpath(QFileInfo(file_).absolutePath());
    QSettings stored(file_, QSettings::IniFormat);
    // Clearing first makes removed keys, such as a cleared recent list, disappear from the file as
    // well.
    stored.clear();
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
        stored.setValue(it.key(), it.value());
    }
    // sync writes the file now, so the status below reports whether the write worked.
    stored.sync();
    kept_ = stored.status() == QSettings::NoError;
}

} // namespace skyreef
