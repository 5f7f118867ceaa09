#include "app/window/grid_geometry.h"

#include "utils/client_utility.h"

#include <QtGlobal>

namespace GridGeometry {

QSize firstWindowSize(const QSize& screen) {
    const int W = screen.width();
    const int H = screen.height();
    const int chrome = kTitleBarHeight + 5 + kBottomBarHeight;
    int w = 0;
    int h = 0;
    if (W > H) {
        h = (3 * H) / 4;
        w = ((h - chrome) * 1920) / 1080 + 5;
        if (w <= 0) {
            w = W;
            h = H;
        }
        if (h < 700 || w < 1100) {
            w = 1100;
            h = 700;
        }
    } else {
        w = W;
        h = qMin(((w - 5) * 1080) / 1920 + chrome, H);
    }
    return {w, h};
}

int tilesPerPage(int dim) {
    const int n = dim <= 0 ? 1 : dim;
    return n * n;
}

int pageCount(int count, int dim) {
    const int p = tilesPerPage(dim);
    return (count - 1 + p) / p;
}

int pageOf(int index, int dim) {
    return index < 0 ? 0 : index / tilesPerPage(dim);
}

QVector<QRect> tileRects(const QSize& area, int dim) {
    const int n = dim <= 0 ? 1 : dim;
    const int W = area.width();
    const int H = area.height();
    const int e = kTileTopBarHeight;
    const QSize video = ClientUtility::fitSize(QSize(W / n - kTileGap, H / n - e - kTileGap), 16, 9);
    const QSize tile(video.width(), video.height() + e);
    // The tiles and the gaps between them, centred: at least half a gap
    // stays free on every side, room for the chosen tile's frame.
    const int x0 = (W - tile.width() * n - kTileGap * (n - 1)) / 2;
    const int y0 = (H - tile.height() * n - kTileGap * (n - 1)) / 2;
    QVector<QRect> rects;
    rects.reserve(n * n);
    for (int k = 0; k < n * n; ++k) {
        const int r = k / n;
        const int c = k % n;
        rects << QRect(QPoint(x0 + (tile.width() + kTileGap) * c, y0 + (tile.height() + kTileGap) * r), tile);
    }
    return rects;
}

}  // namespace GridGeometry
