// How far two pictures of one size lie apart: the largest difference of one
// colour channel over all pixels. Kept pictures blended onto a background
// round once more than a direct drawing, so tests allow a small figure.
#pragma once

#include <QImage>
#include <algorithm>
#include <cstdlib>

inline int LargestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}
