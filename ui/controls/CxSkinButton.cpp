#include "CxSkinButton.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <vector>

#include "Language.h"
#include "SkinStretch.h"

namespace {
// The caption keeps this many pixels clear of each side of the button.
constexpr int kCaptionMargin = 2;
}  // namespace

CxSkinButton::CxSkinButton(QWidget* parent) : QPushButton(parent) {
    m_crCaption = palette().color(QPalette::ButtonText);
    // Enter reaches the dialog (and its default button) rather than the
    // focused button, as in the rest of the program's dialogs.
    setAutoDefault(false);
    setMouseTracking(true);
    m_toolTipTimer.setSingleShot(true);
    m_toolTipTimer.setInterval(kToolTipDelayMs);
    connect(&m_toolTipTimer, &QTimer::timeout, this, &CxSkinButton::ShowToolTipNow);
}

CxSkinButton::~CxSkinButton() = default;

void CxSkinButton::SetSkin(int normal, int down, int over, int disabled) {
    m_skin = {normal, down, over, disabled};
    m_skinPending = {true, true, true, true};
    m_bmpNormal = m_bmpDown = m_bmpOver = m_bmpDisabled = QImage();
    m_stretched = {};
}

const QImage& CxSkinButton::Image(SkinSlot slot) const {
    QImage* const images[] = {&m_bmpNormal, &m_bmpDown, &m_bmpOver, &m_bmpDisabled};
    if (m_skinPending[slot]) {
        m_skinPending[slot] = false;
        *images[slot] = skins::Bitmap(m_skin[slot]);
    }
    return *images[slot];
}

void CxSkinButton::SetSkinImages(const QImage& normal, const QImage& down, const QImage& over,
                                 const QImage& disabled) {
    m_skinPending = {};
    m_bmpNormal = normal;
    m_bmpDown = down;
    m_bmpOver = over;
    m_bmpDisabled = disabled;
    m_stretched = {};
}

void CxSkinButton::SetToolTipText(const QString& text) {
    m_bOwnToolTip = true;
    m_strOwnToolTip = text;
    UpdateToolTip();
}

void CxSkinButton::UpdateToolTip() {
    // A caption that does not fit can still be read from the tooltip; one
    // that fits again gives the tooltip back to the own text (or none), so
    // that no earlier caption, such as one of another language, stays in it.
    const bool has = m_bCaptionOverflows || m_bOwnToolTip;
    const QString& text = m_bCaptionOverflows ? m_strCaption : m_strOwnToolTip;
    if (has == m_bToolTip && text == m_strToolTip) return;
    m_bToolTip = has;
    m_strToolTip = has ? text : QString();
    if (QToolTip::isVisible() && underMouse()) {
        if (m_bToolTip && !m_strToolTip.isEmpty())
            ShowToolTipNow();
        else
            QToolTip::hideText();
    }
}

QString CxSkinButton::ToolTipMarkup() const {
    if (!m_pFont) return m_strToolTip;
    // The tooltip window is shared by the whole program: this button's font
    // goes into its own text instead of the shared window's font.
    const QFont& f = *m_pFont;
    const QString size = f.pixelSize() > 0 ? QStringLiteral("%1px").arg(f.pixelSize())
                                           : QStringLiteral("%1pt").arg(f.pointSizeF());
    return QStringLiteral("<p style=\"white-space:pre; font-family:'%1'; font-size:%2; font-weight:%3;%4\">%5</p>")
        .arg(f.family().toHtmlEscaped(), size)
        .arg(static_cast<int>(f.weight()))
        .arg(f.italic() ? QStringLiteral(" font-style:italic;") : QString(), m_strToolTip.toHtmlEscaped());
}

void CxSkinButton::ShowToolTipNow() {
    if (!m_bToolTip || m_strToolTip.isEmpty() || !underMouse()) return;
    QToolTip::showText(QCursor::pos(), ToolTipMarkup(), this);
}

const QImage& CxSkinButton::ChooseImage(bool* face, SkinSlot* slot) const {
    *face = false;
    if (m_nForcedState != 0) {
        *slot = m_nForcedState == 1 ? kDown : m_nForcedState == 2 ? kOver : kDisabled;
        return Image(*slot);
    }
    *slot = kNormal;
    if (!isEnabled())
        *slot = kDisabled;
    else if (isDown())
        *slot = kDown;
    else if (m_bHover && !Image(kOver).isNull())
        *slot = kOver;
    const QImage& image = Image(*slot);
    *face = image.isNull();
    return image;
}

namespace {

// The skins fitted so far, by the image they were made from and their size:
// buttons of one kind share their images (skins::Bitmap hands the same image
// to each) and their size, so a row of them fits each skin once. Painting is
// on the GUI thread only. Kept small: the button sizes of the windows are
// few, and a stretched picture that is no longer asked for is dropped with
// the rest once the table is full.
QImage SharedStretch(const QImage& image, const QSize& size) {
    struct Key {
        qint64 source;
        int width;
        int height;
        bool operator==(const Key& o) const {
            return source == o.source && width == o.width && height == o.height;
        }
    };
    struct Kept {
        Key key;
        QImage picture;
    };
    constexpr size_t kMaxKept = 64;
    static std::vector<Kept> kept;
    const Key key{image.cacheKey(), size.width(), size.height()};
    for (const Kept& k : kept)
        if (k.key == key) return k.picture;
    if (kept.size() >= kMaxKept) kept.clear();
    QImage picture = skins::StretchSkin(image, size);
    kept.push_back({key, picture});
    return picture;
}

}  // namespace

const QImage& CxSkinButton::Stretched(SkinSlot slot, const QImage& image, const QSize& size) {
    KeptStretch& kept = m_stretched[slot];
    if (kept.source != image.cacheKey() || kept.size != size || kept.picture.isNull()) {
        kept.picture = SharedStretch(image, size);
        kept.source = image.cacheKey();
        kept.size = size;
    }
    return kept.picture;
}

void CxSkinButton::MeasureCaption(const QFont& font, int width) {
    if (width == m_measuredWidth && m_strCaption == m_measuredCaption && font == m_measuredFont)
        return;
    const QFontMetrics metrics(font);
    // One measurement decides both: a caption as wide as the room or less is
    // drawn whole, which is what the elision would give back. A caption with
    // the separator of length variants is left to the elision itself.
    if (!m_strCaption.contains(QChar(0x9c))) {
        const qreal advance = QFontMetricsF(font).horizontalAdvance(m_strCaption);
        m_bCaptionOverflows = qRound(advance) > width;
        m_strDrawnCaption = advance <= width
                                ? m_strCaption
                                : metrics.elidedText(m_strCaption, Qt::ElideRight, width);
    } else {
        m_strDrawnCaption = metrics.elidedText(m_strCaption, Qt::ElideRight, width);
        m_bCaptionOverflows = metrics.horizontalAdvance(m_strCaption) > width;
    }
    m_measuredCaption = m_strCaption;
    m_measuredFont = font;
    m_measuredWidth = width;
}

void CxSkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    bool face = false;
    SkinSlot slot = kNormal;
    const QImage& image = ChooseImage(&face, &slot);
    if (face)
        painter.fillRect(area, palette().color(QPalette::Button));
    else if (!image.isNull())
        painter.drawImage(0, 0, Stretched(slot, image, area.size()));

    const QFont& font = m_pFont ? *m_pFont : this->font();
    painter.setFont(font);
    const QRect captionArea = area.adjusted(kCaptionMargin, 0, -kCaptionMargin, 0);
    MeasureCaption(font, captionArea.width());
    if (!m_strDrawnCaption.isEmpty()) {
        painter.setPen(m_crCaption);
        // In the caption's own reading order (a right-to-left language's
        // closing mark on the left), centred as in every language.
        const int order = TextDirectionOf(m_strDrawnCaption) == Qt::RightToLeft
                              ? Qt::TextForceRightToLeft
                              : Qt::TextForceLeftToRight;
        painter.drawText(captionArea, Qt::AlignCenter | Qt::TextSingleLine | order,
                         m_strDrawnCaption);
    }
    UpdateToolTip();
}

bool CxSkinButton::event(QEvent* event) {
    // The tooltip follows its own 600 ms delay, not the style's.
    if (event->type() == QEvent::ToolTip) return true;
    return QPushButton::event(event);
}

void CxSkinButton::enterEvent(QEnterEvent* event) {
    if (!m_bTracking && !m_bHover) {
        m_bHover = true;
        update();
    }
    QPushButton::enterEvent(event);
}

void CxSkinButton::leaveEvent(QEvent* event) {
    m_toolTipTimer.stop();
    if (m_bHover) {
        m_bHover = false;
        update();
    }
    QPushButton::leaveEvent(event);
}

void CxSkinButton::mouseMoveEvent(QMouseEvent* event) {
    if (m_bToolTip) {
        if (QToolTip::isVisible() && QToolTip::text() == ToolTipMarkup())
            QToolTip::showText(event->globalPosition().toPoint(), ToolTipMarkup(), this);
        else
            m_toolTipTimer.start();
    }
    // After a press the hover image comes back with the next move.
    if (!m_bTracking && !m_bHover && rect().contains(event->position().toPoint())) {
        m_bHover = true;
        update();
    }
    // While the button is held the base class keeps the pushed state in step
    // with whether the pointer is over the button.
    QPushButton::mouseMoveEvent(event);
}

void CxSkinButton::mousePressEvent(QMouseEvent* event) {
    m_toolTipTimer.stop();
    if (event->button() == Qt::LeftButton) {
        m_bHover = false;
        m_bTracking = true;
    }
    QPushButton::mousePressEvent(event);
}

void CxSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_bTracking = false;
    QPushButton::mouseReleaseEvent(event);
}

void CxSkinButton::focusOutEvent(QFocusEvent* event) {
    m_bTracking = false;
    QPushButton::focusOutEvent(event);
}
