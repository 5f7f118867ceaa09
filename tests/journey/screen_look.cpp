/*
 * Pixel measurements on screenshots of the client: matching colours, boxes and counts of a colour,
 * finding a resource picture, and scoring change, detail, zoom and grid tiles within a region.
 * Each function first clips its region to the image, or to both images when it compares two, so
 * areas that run off the edge are safe to pass. The scan-line readers treat each line as QRgb
 * values, so images are expected in a 32-bit RGB format.
 */
#include "journey/screen_look.h"

#include <QVector>

#include <cmath>
#include <cstdlib>

namespace look {

namespace {

QRect clip(const QImage& image, const QRect& area) {
    return area.intersected(image.rect());
}

// Takes the largest of the three per-channel differences and ignores alpha: (10,20,30) against
// (15,18,60) gives 30.
int channelDiff(QRgb a, QRgb b) {
    return qMax(qMax(std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b))), std::abs(qBlue(a) - qBlue(b)));
}

struct Sample {
    int x;
    int y;
    QRgb colour;
};

// The opaque pixels of a picture: what it looks like whatever is under it.
QVector<Sample> opaquePixels(const QImage& picture) {
    const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
    QVector<Sample> out;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const QRgb c = p.pixel(x, y);
            // An alpha of 250 or more counts as opaque, so anti-aliased edges, which blend with
            // whatever is beneath them, are not compared.
            if (qAlpha(c) >= 250) out.append({x, y, c});
        }
    return out;
}

}  // namespace

bool near(QRgb a, QRgb b, int tolerance) {
    return channelDiff(a, b) <= tolerance;
}

// Returns the bounding box of all matching pixels, which may enclose non-matching ones. The result
// is an empty QRect when fewer than minPixels match.
QRect colourBox(const QImage& image, const QRect& area, QRgb colour, int tolerance, int minPixels) {
    const QRect r = clip(image, area);
    int count = 0;
    // These start values are replaced by the first match, and they are only read when count is at
    // least minPixels.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!near(line[x], colour, tolerance)) continue;
            ++count;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    if (count < minPixels) return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

int colourCount(const QImage& image, const QRect& area, QRgb colour, int tolerance) {
    const QRect r = clip(image, area);
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(line[x], colour, tolerance)) ++count;
    }
    return count;
}

QPoint findPicture(const QImage& image, const QRect& area, const QImage& picture, int tolerance) {
    QPoint best(-1, -1);
    double bestScore = 0;
    // Drawn at its own size, or shrunk to fit a smaller button.
    for (const double scale : {1.0, 5.0 / 6.0, 0.75, 2.0 / 3.0}) {
        const QImage p = scale == 1.0 ? picture
                                      : picture.scaled(int(std::lround(picture.width() * scale)),
                                                       int(std::lround(picture.height() * scale)), Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation);
        const QVector<Sample> samples = opaquePixels(p);
        // A picture with fewer than 8 opaque pixels at this scale is too small to place reliably
        // and is skipped.
        if (samples.size() < 8) continue;
        // Up to a tenth of the samples may miss: 95 samples allow 9 misses.
        const int allowedMisses = samples.size() / 10;
        const QRect r = clip(image, area);
        // Only positions where the whole scaled picture lies inside the clipped area are tried.
        for (int y = r.top(); y + p.height() <= r.bottom() + 1; ++y) {
            for (int x = r.left(); x + p.width() <= r.right() + 1; ++x) {
                int misses = 0;
                for (const Sample& s : samples) {
                    // Counting stops once the limit is passed, because that position is already
                    // rejected.
                    if (!near(image.pixel(x + s.x, y + s.y), s.colour, tolerance) && ++misses > allowedMisses) break;
                }
                if (misses > allowedMisses) continue;
                // Any accepted position scores at least 0.9. Because of the strict comparison
                // below, ties keep the first position in top-to-bottom, left-to-right order.
                const double score = 1.0 - double(misses) / samples.size();
                if (score > bestScore) {
                    bestScore = score;
                    best = QPoint(x + p.width() / 2, y + p.height() / 2);
                }
            }
        }
        if (bestScore > 0) break;
    }
    // The centre of the best match, or (-1,-1) if nothing matched at any scale.
    return best;
}

QImage resourcePicture(const QString& name) {
    return QImage(qEnvironmentVariable("ULO_SOURCE_DIR") + QStringLiteral("/resources/imgs/") + name +
                  QStringLiteral(".png"));
}

// Gives the fraction of overlapping pixels whose largest channel difference exceeds 24, or 0 when
// the images do not overlap in the region.
double changed(const QImage& a, const QImage& b, const QRect& region) {
    const QRect r = clip(a, region).intersected(b.rect());
    if (r.isEmpty()) return 0;
    qint64 differing = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            if (channelDiff(la[x], lb[x]) > 24) ++differing;
    }
    return double(differing) / (qint64(r.width()) * r.height());
}

// Gives the mean difference between horizontal neighbours: 0 for a flat fill, higher for text or
// texture.
double detail(const QImage& image, const QRect& region) {
    const QRect r = clip(image, region);
    if (r.width() < 2) return 0;
    double sum = 0;
    qint64 n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left() + 1; x <= r.right(); ++x, ++n) sum += channelDiff(line[x], line[x - 1]);
    }
    return n ? sum / n : 0;
}

// Tries zoom factors from 1.1 to 4.0 in steps of 0.1 about centre and keeps the one whose error
// beats the unchanged comparison. scale is only set when some zoom does better.
Enlargement enlargement(const QImage& before, const QImage& after, const QRect& region, QPoint centre) {
    const QRect r = clip(after, region).intersected(before.rect());
    auto error = [&](double scale) {
        double sum = 0;
        qint64 n = 0;
        // Every second pixel in each direction is sampled to cut the cost of 31 passes.
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2) {
                // Maps an after pixel back to where it came from: at scale 2 with centre
                // (100,100), after (120,100) reads before (110,100).
                const int sx = centre.x() + int(std::lround((x - centre.x()) / scale));
                const int sy = centre.y() + int(std::lround((y - centre.y()) / scale));
                if (!before.rect().contains(sx, sy)) continue;
                sum += channelDiff(after.pixel(x, y), before.pixel(sx, sy));
                ++n;
            }
        // With no mapped pixel inside before, a huge error keeps that scale from ever being
        // chosen.
        return n ? sum / n : 1e9;
    };
    Enlargement e;
    e.unchangedError = error(1.0);
    e.error = e.unchangedError;
    for (int step = 11; step <= 40; ++step) {
        const double scale = step / 10.0;
        const double err = error(scale);
        if (err < e.error) {
            e.error = err;
            e.scale = scale;
        }
    }
    return e;
}

QRgb meanColour(const QImage& image, const QRect& region) {
    const QRect r = clip(image, region);
    qint64 red = 0, green = 0, blue = 0, n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x, ++n) {
            red += qRed(line[x]);
            green += qGreen(line[x]);
            blue += qBlue(line[x]);
        }
    }
    // An empty region gives 0, meaning transparent black.
    if (!n) return 0;
    return qRgb(int(red / n), int(green / n), int(blue / n));
}

QList<QRect> tiles(const QImage& image, const QRect& area) {
    const QRect r = clip(image, area);
    // A column or row of the area that is (almost) all frame is a gap. The
    // ring around the chosen tile lies in the gap too, in the accent colour.
    auto runs = [&](bool columns) {
        // Each pass scans columns or rows and returns (offset, length) runs of non-gap lines.
        const int count = columns ? r.width() : r.height();
        const int length = columns ? r.height() : r.width();
        QList<QPair<int, int>> out;
        int start = -1;
        // Going one step past the end closes a run that reaches the area's edge.
        for (int i = 0; i <= count; ++i) {
            bool gap = true;
            if (i < count) {
                int frame = 0;
                for (int j = 0; j < length; ++j) {
                    const QRgb c =
                        columns ? image.pixel(r.left() + i, r.top() + j) : image.pixel(r.left() + j, r.top() + i);
                    if (near(c, kGridFrame, 2) || near(c, kAccent, 4)) ++frame;
                }
                // A line is a gap when at least 97% of it is frame: for a length of 500, that
                // means 485 pixels.
                gap = frame >= length * 97 / 100;
            }
            if (!gap && start < 0) start = i;
            if (gap && start >= 0) {
                // Runs narrower than 40 pixels are noise between gaps, not tiles.
                if (i - start >= 40) out.append({start, i - start});
                start = -1;
            }
        }
        return out;
    };
    QList<QRect> out;
    const auto columns = runs(true);
    for (const auto& row : runs(false))
        for (const auto& column : columns) {
            const QRect tile(r.left() + column.first, r.top() + row.first, column.second, row.second);
            // Not every crossing of a tile column and a tile row is a tile
            // (a room with fewer cameras than the grid has places).
            if (colourCount(image, tile, kGridFrame, 2) < tile.width() * tile.height() / 2) out.append(tile);
        }
    return out;
}

}  // namespace look
