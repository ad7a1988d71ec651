// Painting that keeps to the GUI thread.
//
// The raster engine hands any fill of 96 or more span lines (a line of 96
// pixels or a rectangle of 96 rows) to a pool of eight threads, which it
// starts on the first such fill. On the machines the program runs on, starting
// them and switching to them costs far more than the few pixels they fill,
// and the list's first paint would be the one to pay for it. What the list
// draws through the style is therefore drawn in pieces below that size: a
// header section with the very pixels of a paint in one piece, a scroll bar
// with them but for a pixel or two where a strip's edge makes the raster
// engine round a line's end anew.
#pragma once

#include <QRect>
#include <functional>
#include <vector>
#include "TextDirectionStyle.h"

class QPainter;
class QStyle;
class QStyleOptionSlider;
class QWidget;

namespace narrowpaint {

// The width a header section is drawn at before it is stretched.
constexpr int kNarrowSection = 24;

// The longest strip PaintInStrips cuts from a control `across` pixels thick:
// the outline of a rectangle within one strip (two edges as long as the strip
// and two as long as the control is thick) stays below 96 span lines.
int StripLength(int across);

// Draws the picture that paint draws on area in strips cut across
// orientation, each at most StripLength long along it: paint is called once
// per strip with a painter on a picture of that strip alone (translated so
// that area's coordinates hold, and with painter's pen, brush, font and
// background), and each strip is then copied onto painter. A picture of its
// own per strip, not a clip: a style may set its own clip and would undo one.
//
// edges, when given, are the places along area (counted from its start) where
// its picture may change from one strip to the next, such as the ends of a
// scroll bar's parts; area's own two ends count as edges too. Along the middle
// of a part a picture repeats, and painting it strip by strip costs the
// style's whole drawing each time: between two edges, once two strips in a
// row clear of both (by kEdgeMargin) have come out pixel for pixel alike, the
// further strips clear of them are copied rather than painted. Strips that do
// not come out alike are all painted, as without edges.
constexpr int kEdgeMargin = 4;
void PaintInStrips(QPainter& painter, const QRect& area, Qt::Orientation orientation,
                   const std::function<void(QPainter&)>& paint, std::vector<int> edges = {});

// The edges of a scroll bar drawn with option: both ends of each of its parts
// (buttons, pages, slider, groove) along it, counted from option.rect's start.
std::vector<int> ScrollBarEdges(const QStyle& style, const QStyleOptionSlider& option,
                                const QWidget* widget);

}  // namespace narrowpaint

// A proxy over the application's style for header views: a header section
// wider than a strip is drawn narrow and stretched, its middle column repeated
// (the style's section is the same in every column but its two ends).
// Everything else is the base style's.
class NarrowHeaderStyle : public TextDirectionStyle {
    Q_OBJECT
public:
    // One instance for the whole program, owned by the application object.
    static NarrowHeaderStyle* Instance();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    NarrowHeaderStyle() = default;
};
