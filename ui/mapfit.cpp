/*
 * Works out the level map window's cell and grid sizes for each zoom step, and where that window
 * opens on the screen. mapCellSize scales the small picture, mapGridSize puts every level's column
 * side by side under one heading row, and largestFittingZoom walks the steps from the largest down
 * until the grid plus chrome fits. fitLevelMap uses that to try the right side of the main window,
 * then the left, then the screen's full width, and otherwise falls back to the smallest step over
 * the whole screen. keepOnScreen shrinks and moves a saved client area. The frame margins convert
 * between client areas and outer frames throughout.
 */
#include "mapfit.h"

#include "levelmap.h"
#include "romlayout.h"

#include <algorithm>
#include <cmath>

namespace skyreef {

namespace {

constexpr int kGap = 8; // between the two windows, and from the screen's edge

// The outer size of a window whose client area is client.
QSize FrameSize(const QSize& client, const QMargins& frame) {
    return client.grownBy(frame);
}

} // namespace

// Each side is rounded to the nearest whole pixel.
QSize mapCellSize(double zoom) {
    return {static_cast<int>(std::lround(MapThumbWidth * zoom)),
            static_cast<int>(std::lround(MapThumbHeight * zoom))};
}

QSize mapGridSize(double zoom) {
    const QSize cell = mapCellSize(zoom);
    // One heading row spans all the columns, so its height is counted once and not once per level.
    return {LevelCount * cell.width(), kMapHeadingHeight + StripLength * cell.height()};
}

double nearestMapZoom(double zoom) {
    // min_element keeps the first of equal distances, and the steps ascend, so a zoom midway
    // between two steps gives the smaller one: 0.875 gives 0.75, not 1.0.
    return *std::min_element(
        kMapZoomSteps.begin(), kMapZoomSteps.end(),
        [zoom](double a, double b) { return std::abs(a - zoom) < std::abs(b - zoom); });
}

std::optional<double> largestFittingZoom(const QSize& client, const QSize& chrome) {
    // Going from the largest step down, the first step that fits is the largest one that fits.
    for (auto step = kMapZoomSteps.rbegin(); step != kMapZoomSteps.rend(); ++step) {
        const QSize needed = mapGridSize(*step) + chrome;
        if (needed.width() <= client.width() && needed.height() <= client.height()) {
            return *step;
        }
    }
    // Even 0.25 is too large for this client area.
    return std::nullopt;
}

MapPlace fitLevelMap(const QRect& screen, const QRect& mainFrame, const QSize& chrome,
                     const QMargins& frame) {
    const QSize decoration(frame.left() + frame.right(), frame.top() + frame.bottom());
    // The tallest client area whose frame still fits on the screen.
    const int roomHeight = screen.height() - decoration.height();
    // The frame's top stays level with the main window's where the screen allows.
    auto topFor = [&](int clientHeight) {
        const int frameHeight = clientHeight + decoration.height();
        // The frame's top is clamped so that it stays at or below the screen's top and its bottom
        // stays on the screen; adding frame.top() then turns the frame's top into the client
        // area's top.
        return std::clamp(mainFrame.top(), screen.top(), screen.bottom() + 1 - frameHeight) +
               frame.top();
    };

    // Each side's room loses two gaps: one between the two windows and one from the screen's edge.
    const int right = screen.right() - mainFrame.right() - 2 * kGap;
    const int left = mainFrame.left() - screen.left() - 2 * kGap;
    struct Side {
        int room;
        bool onRight;
    };
    std::optional<MapPlace> beside;
    for (const Side side : {Side{right, true}, Side{left, false}}) {
        const auto zoom =
            largestFittingZoom(QSize(side.room - decoration.width(), roomHeight), chrome);
        // The left side is taken only at a strictly larger step than the right side, so a tie
        // stays on the right.
        if (!zoom || (beside && beside->zoom >= *zoom)) {
            continue;
        }
        const QSize client = mapGridSize(*zoom) + chrome;
        // On the left, the whole frame, decoration included, ends one gap before the main window's
        // frame.
        const int frameLeft = side.onRight
                                  ? mainFrame.right() + 1 + kGap
                                  : mainFrame.left() - kGap - FrameSize(client, frame).width();
        beside = MapPlace{QRect(QPoint(frameLeft + frame.left(), topFor(client.height())), client),
                          *zoom, MapPlace::Where::Beside};
    }
    if (beside) {
        return *beside;
    }
    // Across the screen, the client area takes the full width but only the height that the grid
    // and chrome need.
    const int acrossWidth = screen.width() - decoration.width();
    if (const auto zoom = largestFittingZoom(QSize(acrossWidth, roomHeight), chrome)) {
        const QSize client(acrossWidth, (mapGridSize(*zoom) + chrome).height());
        return {QRect(QPoint(screen.left() + frame.left(), topFor(client.height())), client), *zoom,
                MapPlace::Where::Across};
    }
    // Nothing fits: the client area fills the screen at the smallest step, and the map scrolls.
    return {
        QRect(screen.topLeft() + QPoint(frame.left(), frame.top()), QSize(acrossWidth, roomHeight)),
        kMapZoomSteps.front(), MapPlace::Where::Scrolled};
}

QRect keepOnScreen(const QRect& geometry, const QRect& screen, const QMargins& frame) {
    // The largest client area whose frame fits on the screen.
    const QSize room = screen.size().shrunkBy(frame);
    const QSize size = geometry.size().boundedTo(room);
    // The left edge is clamped so that both the frame's left edge and its right edge stay on the
    // screen.
    const int x = std::clamp(geometry.left(), screen.left() + frame.left(),
                             screen.right() + 1 - frame.right() - size.width());
    const int y = std::clamp(geometry.top(), screen.top() + frame.top(),
                             screen.bottom() + 1 - frame.bottom() - size.height());
    return {QPoint(x, y), size};
}

} // namespace skyreef
