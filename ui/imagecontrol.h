#pragma once

#include <QImage>
#include <QWidget>

namespace skyreef {

class EditSession;

/// A picture shown unscaled from its top-left corner and clipped to the
/// control, with click and double-click. Its picture can be loaded from a
/// bitmap file or painted on.
class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent = nullptr);

    /// Loads the picture name ("big/logo.bmp") under the session's start
    /// folder, through the core's decoder; raises PictureError, which names
    /// the picture by name alone, when it cannot be read. The old picture
    /// stays then.
    void loadFromFile(const EditSession& session, const QString& name);
    /// Gives the control a blank picture of its own to paint on.
    void setBlankPicture(int width, int height, const QColor& fill);
    QImage& picture() { return picture_; }
    const QImage& Picture() const { return picture_; }
    /// Call after painting on Picture().
    void pictureChanged() { update(); }
    /// The name of what was loaded last ("" for a painted picture).
    const QString& loadedFrom() const { return loadedFrom_; }

signals:
    void clicked();
    void doubleClicked();
    /// A right-click, at its point on the screen.
    void contextMenuAsked(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    QString loadedFrom_;
    bool pressed_ = false;
};

} // namespace skyreef
