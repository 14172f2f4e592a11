#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace skyreef {

/// What the editor keeps from one run to the next: the emulator, the images
/// opened last and the level map's place. Nothing else: the main window
/// starts as it always does, and the open dialog's folder is not kept.
class EditorSettings {
public:
    /// How many images Open Recent lists.
    static constexpr int RecentCount = 8;

    /// The settings file: on Windows an .ini beside the program, so a
    /// portable folder takes its settings along; elsewhere the user's
    /// configuration folder.
    static QString defaultFile();

    /// Reads file; an empty one keeps the settings for this run only, as
    /// does a file that cannot be written (kept() then turns false).
    explicit EditorSettings(const QString& file);

    /// Whether the changes so far reached the file.
    bool kept() const { return kept_; }
    const QString& file() const { return file_; }

    /// Empty: the desktop's program for .nes files.
    QString emulatorCommand() const;
    void setEmulatorCommand(const QString& command);
    bool closeEmulatorBeforePlaying() const;
    void setCloseEmulatorBeforePlaying(bool on);

    /// Most recent first.
    QStringList recentImages() const;
    /// The image goes first; one already listed moves there.
    void addRecentImage(const QString& path);
    void removeRecentImage(const QString& path);
    void clearRecentImages();

    struct MapPlace {
        QRect geometry;
        double zoom = 1.0;
        bool operator==(const MapPlace&) const = default;
    };
    std::optional<MapPlace> mapPlace() const;
    void setMapPlace(const MapPlace& place);

private:
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    /// Writes every value; a file that refuses them keeps them for the run.
    void save();

    QString file_;
    QVariantMap values_;
    bool kept_ = false;
};

} // namespace skyreef
