#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <array>
#include <optional>

namespace skyreef {

/// The map's zoom steps, times the small pictures.
inline constexpr std::array<double, 10> kMapZoomSteps = {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75,
                                                         1.0,  1.5,       2.0, 2.5,       3.0};
/// The level buttons above the columns.
inline constexpr int kMapHeadingHeight = 22;

/// A cell's size at a zoom step.
QSize mapCellSize(double zoom);
/// Every level's column side by side, headings included.
QSize mapGridSize(double zoom);
/// The step nearest to zoom.
double nearestMapZoom(double zoom);

/// The largest step at which the whole grid fits in a client area of that
/// size, chrome being what the window shows besides the grid; none when
/// even the smallest does not.
std::optional<double> largestFittingZoom(const QSize& client, const QSize& chrome);

/// Where the map opens when it has no place of its own, and at which step.
struct MapPlace {
    QRect geometry; // the window's client area
    double zoom = 1.0;
    enum class Where { Beside, Across, Scrolled } where = Where::Scrolled;
    bool operator==(const MapPlace&) const = default;
};

/// Beside the main window (on the side with more room) at the largest step
/// at which every level fits there; else across the screen's available
/// width, over the main window, at the largest step that fits; else the
/// smallest step over the whole screen, scrolled. frame is the decoration
/// the window system adds around a window.
MapPlace fitLevelMap(const QRect& screen, const QRect& mainFrame, const QSize& chrome,
                     const QMargins& frame);

/// A saved client area kept on the screen: no larger than it, moved inside.
QRect keepOnScreen(const QRect& geometry, const QRect& screen, const QMargins& frame);

} // namespace skyreef
