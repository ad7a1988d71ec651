/*
 * Paints a scaled-down mock-up of the main window, lays six numbered callouts over it and explains
 * the same six steps in boxes beneath. Two coordinate systems share one painter: DrawMainWindow
 * works in the window's real coordinates under a translate and scale, while the callouts and boxes
 * use picture pixels, with InPicture converting between the two. The window's contents are fixed
 * shapes and texts. The helpers leave their pen, brush and font set on the painter, so each step
 * sets what it needs before drawing, and later shapes cover earlier ones.
 */
#include "HelpPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Skins.h"

namespace skins {
namespace {

// The main window is drawn at its real size and coordinates, scaled down.
constexpr QSize kWindowSize(1211, 700);
// The 1211 x 700 window becomes 521 x 301 pixels, which in the 640 pixel wide picture leaves 60 to
// its left and 59 to its right. Callout targets follow a change here through InPicture, but the
// label positions are plain picture pixels and do not.
constexpr qreal kScale = 0.43;
constexpr QPoint kWindowAt(60, 38);

const QColor kPage(243, 245, 247);
const QColor kDark(49, 49, 49);
const QColor kStrip(228, 234, 244);
const QColor kAccent(58, 123, 213);
const QColor kText(40, 44, 52);
const QColor kMuted(96, 104, 118);
const QColor kRowA(203, 205, 209);
const QColor kRowB(180, 186, 192);
const QColor kRowSelected(112, 180, 255);

// Sized in pixels, not points, so that text keeps its proportion to the hard-coded rectangles
// whatever the screen's resolution.
QFont Font(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Renders the skin's SVG at the size of its place in the window, before the painter's scale
// shrinks it. An id without a skin gives a null image, which draws nothing and reports no error.
void DrawSkin(QPainter& p, int id, const QRect& at) {
    p.drawImage(at, RenderBitmap(id, at.size()));
}

// Stands for a cell's text, which would be unreadable at this scale. The radius is half the
// height, so the ends are fully round.
void Bar(QPainter& p, int x, int y, int width, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRect(x, y, width, 8), 4, 4);
}

// The main window in its own coordinates, as it looks after a search.
void DrawMainWindow(QPainter& p) {
    p.fillRect(QRect(QPoint(0, 0), kWindowSize), Qt::white);
    // Header: logo, product name, caption buttons.
    p.fillRect(QRect(0, 0, kWindowSize.width(), 60), kDark);
    p.drawImage(QRect(10, 10, 40, 40), RenderSvg(LogoSource(), QSize(40, 40)));
    p.setPen(Qt::white);
    p.setFont(Font(22));
    p.drawText(QRect(62, 10, 300, 40), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Fleetwarden"));
    // Each id pairs with the left edge at the same index in lefts, so the two arrays must keep the
    // same order and length.
    const int ids[] = {kHelpNormal, kMinNormal, kMaxNormal, kCloseNormal};
    const int lefts[] = {1119, 1143, 1165, 1187};
    for (int i = 0; i < 4; ++i) DrawSkin(p, ids[i], QRect(lefts[i], 6, 20, 20));

    // Page strip, the device list marked.
    p.fillRect(QRect(0, 60, 60, kWindowSize.height() - 60), kStrip);
    DrawSkin(p, kStripDevicesPressed, QRect(0, 179, 60, 60));
    DrawSkin(p, kStripBatchNormal, QRect(0, 239, 60, 60));
    DrawSkin(p, kStripCalculatorNormal, QRect(0, 299, 60, 60));
    DrawSkin(p, kStripSettingsNormal, QRect(0, 640, 60, 60));

    // Device list page: find field, tools, Search, count.
    p.setPen(QPen(QColor(138, 148, 163), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRect(70, 80, 154, 28));
    DrawSkin(p, kFindNormal, QRect(234, 80, 28, 28));
    DrawSkin(p, kAllNormal, QRect(272, 80, 28, 28));
    DrawSkin(p, kNetNormal, QRect(320, 80, 28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRect(477, 80, 84, 28), 3, 3);
    p.setPen(Qt::white);
    p.setFont(Font(15));
    p.drawText(QRect(477, 80, 84, 28), Qt::AlignCenter, QStringLiteral("Search"));
    p.setPen(kText);
    p.setFont(Font(14));
    p.drawText(QPoint(571, 104), QStringLiteral("Devices found:"));
    p.setFont(Font(38));
    // Matches the twelve rows drawn in the list below; change the two together.
    p.drawText(QPoint(727, 108), QStringLiteral("12"));

    // The list: header, rows with check boxes and cells, one row selected.
    const QRect list(70, 136, 840, 555);
    p.setPen(QPen(QColor(160, 166, 176), 1));
    p.setBrush(Qt::white);
    p.drawRect(list);
    p.fillRect(QRect(71, 137, 838, 20), QColor(233, 237, 242));
    const int columns[] = {122, 272, 392, 492, 562, 742, 812};
    for (int x : columns) {
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(x, 137, x, 137 + 20 + 12 * 22);
    }
    for (int row = 0; row < 12; ++row) {
        const int y = 157 + row * 22;
        // The selected row is tested first, as row 3 would otherwise take the odd rows' colour.
        const QColor fill = row == 3 ? kRowSelected : (row % 2 ? kRowB : kRowA);
        p.fillRect(QRect(71, y, 838, 22), fill);
        p.setPen(QPen(QColor(138, 148, 163), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRect(76, y + 6, 10, 10));
        // Partly transparent, so the row's own colour shows through the bars.
        const QColor ink(49, 49, 49, 115);
        // The remainders vary the bar lengths so the rows look like real text yet come out the
        // same in every run. Row 5 gives 110 - 35 % 30 = 105, so its bar ends at 243, short of the
        // column edge at 272.
        Bar(p, 138, y + 7, 110 - (row * 7) % 30, ink);
        Bar(p, 286, y + 7, 92 - (row * 5) % 20, ink);
        Bar(p, 406, y + 7, 70 - (row * 3) % 16, ink);
        Bar(p, 505, y + 7, 40, ink);
        Bar(p, 590, y + 7, 120 - (row * 9) % 40, ink);
        Bar(p, 752, y + 7, 48, ink);
        Bar(p, 822, y + 7, 70, ink);
    }

    // Login fields beside the list.
    p.setPen(kText);
    p.setFont(Font(14));
    p.drawText(QPoint(931, 160), QStringLiteral("Password"));
    p.setPen(QPen(QColor(138, 148, 163), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRect(1011, 140, 180, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(kText);
    for (int i = 0; i < 5; ++i) p.drawEllipse(QPoint(1022 + i * 12, 155), 4, 4);
}

// A point of the main window in the picture.
QPoint InPicture(int x, int y) {
    // For use only outside the scaled section, where the painter would apply the scale a second
    // time. The Search button's top centre (519, 80) becomes (60 + 223, 38 + 34) = (283, 72).
    return kWindowAt + QPoint(qRound(x * kScale), qRound(y * kScale));
}

// The digit's size follows the radius: 13 pixels for the default 10, 12 for the callouts' 9.
void Badge(QPainter& p, const QPoint& centre, int number, int radius = 10) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(kAccent);
    p.drawEllipse(centre, radius, radius);
    p.setPen(Qt::white);
    p.setFont(Font(radius + 3, true));
    p.drawText(QRect(centre - QPoint(radius, radius), QSize(2 * radius, 2 * radius)),
               Qt::AlignCenter, QString::number(number));
}

// A numbered label at at (its left centre), with a dashed line to target.
void Callout(QPainter& p, int number, const QString& text, const QPoint& at, const QPoint& target) {
    // The line starts at the label's left end and is drawn first, so the white pill painted
    // afterwards hides the part beneath it.
    p.setPen(QPen(kAccent, 1.5, Qt::DashLine, Qt::RoundCap));
    p.drawLine(at, target);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(target, 3, 3);

    const QFont font = Font(12, true);
    // The 36 extra pixels hold the badge and margins: the text starts 26 in and stops 6 before the
    // right edge, which leaves it 4 more than its measured width.
    const int width = QFontMetrics(font).horizontalAdvance(text) + 36;
    const QRect pill(at.x(), at.y() - 12, width, 24);
    p.setPen(QPen(kAccent, 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(pill, 12, 12);
    // The 24 pixel high pill has no middle pixel and QRect::center rounds up the picture: for a
    // label at y 255 it gives 254, and the added 1 puts the badge back on 255.
    Badge(p, QPoint(pill.left() + 12, pill.center().y() + 1), number, 9);
    p.setPen(kText);
    p.setFont(font);
    p.drawText(pill.adjusted(26, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

struct Step {
    const char* title;
    const char* line;
};

// The order fixes the numbering: entry i has number i + 1 both in its box and on its callout. The
// callouts and the box loop count to six by hand, so a new step needs changes in both.
const Step kSteps[] = {
    {"Search", "Press Search: the devices on the local network fill the list."},
    {"Device list", "Sort by a column, find by text, tick devices for batch work."},
    {"Login", "Enter the password, then double-click a device to log in."},
    {"Network settings", "Select a device and give it a new address, mask and gateway."},
    {"Batch page", "Reboot, upgrade or set ports and passwords of ticked devices."},
    {"Calculator", "Work out the bandwidth and disk space a recorder needs."},
};

}  // namespace

QImage DrawHelpPicture() {
    QImage image(kHelpPictureSize, QImage::Format_RGB32);
    image.fill(kPage);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    p.setPen(kText);
    p.setFont(Font(15, true));
    p.drawText(QRect(20, 8, 600, 24), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Finding and looking after your devices"));

    // The window with a soft edge.
    const QRect frame(kWindowAt, QSize(qRound(kWindowSize.width() * kScale),
                                       qRound(kWindowSize.height() * kScale)));
    p.setPen(QPen(QColor(197, 205, 216), 1));
    p.setBrush(Qt::NoBrush);
    // An outline falls one pixel beyond a rectangle's right and bottom edges, so only the left and
    // top have to move out for it to surround the window.
    p.drawRect(frame.adjusted(-1, -1, 0, 0));
    p.save();
    p.translate(kWindowAt);
    p.scale(kScale, kScale);
    DrawMainWindow(p);
    // Back to picture pixels, which the callouts and boxes below rely on.
    p.restore();

    // Labels on the window, each pointing at what it names.
    Callout(p, 1, QString::fromLatin1(kSteps[0].title), QPoint(345, 51), InPicture(519, 80));
    Callout(p, 2, QString::fromLatin1(kSteps[1].title), QPoint(215, 255), InPicture(400, 330));
    Callout(p, 3, QString::fromLatin1(kSteps[2].title), QPoint(470, 200), InPicture(1100, 155));
    Callout(p, 4, QString::fromLatin1(kSteps[3].title), QPoint(165, 51), InPicture(334, 80));
    Callout(p, 5, QString::fromLatin1(kSteps[4].title), QPoint(98, 150), InPicture(30, 269));
    Callout(p, 6, QString::fromLatin1(kSteps[5].title), QPoint(98, 188), InPicture(30, 329));

    // The steps in words, two columns of three.
    const int top = frame.bottom() + 14;
    const int cellWidth = 296;
    const int cellHeight = 56;
    for (int i = 0; i < 6; ++i) {
        // Fills the left column first: step 5 (i = 4) lands in column 1, row 1, at x = 20 + 304 =
        // 324 and y = top + 56. The 6 taken off the height is the gap between boxes.
        const QRect cell(20 + (i / 3) * (cellWidth + 8), top + (i % 3) * cellHeight, cellWidth,
                         cellHeight - 6);
        p.setPen(QPen(QColor(224, 228, 234), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(cell, 6, 6);
        Badge(p, QPoint(cell.left() + 20, cell.top() + 25), i + 1);
        p.setPen(kText);
        p.setFont(Font(12, true));
        p.drawText(QRect(cell.left() + 38, cell.top() + 3, cell.width() - 44, 18),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kSteps[i].title));
        p.setPen(kMuted);
        p.setFont(Font(10));
        p.drawText(QRect(cell.left() + 38, cell.top() + 22, cell.width() - 44, 26),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QString::fromLatin1(kSteps[i].line));
    }
    return image;
}

}  // namespace skins
