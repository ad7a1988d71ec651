// The push button of every window: drawn from four images (normal, pressed,
// hover, disabled) with an optional caption on top, a tooltip that shows the
// caption when it does not fit, and a drawing-state override that page strips
// and tab rows use to mark the current page.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <array>

#include "Skins.h"

class CxSkinButton : public QPushButton {
    Q_OBJECT
public:
    // Delay between the pointer coming to rest and the tooltip showing.
    static constexpr int kToolTipDelayMs = 600;

    explicit CxSkinButton(QWidget* parent = nullptr);
    ~CxSkinButton() override;

    // Takes the four images by bitmap id; an id that names no image leaves
    // that image empty. Replaces the images held so far. The images are
    // decoded when the button first needs one: most buttons of a run are on
    // pages never shown, and most states never drawn.
    void SetSkin(int normal, int down, int over, int disabled);
    void SetSkin(const skins::SkinSet& set) {
        SetSkin(set.normal, set.down, set.over, set.disabled);
    }
    // The same with images the caller made (null images stay empty).
    void SetSkinImages(const QImage& normal, const QImage& down, const QImage& over,
                       const QImage& disabled);

    // The caption drawn over the image. Does not repaint: the owner updates
    // the button when it needs to. Separate from the button's text().
    void SetText(const QString& caption) { m_strCaption = caption; }
    const QString& Caption() const { return m_strCaption; }

    // The button's own tooltip, created on the first call and replaced
    // afterwards. While the caption is too wide for the button, the tooltip
    // shows the whole caption instead, and the own one again once it fits.
    void SetToolTipText(const QString& text);
    bool HasToolTip() const { return m_bToolTip; }
    const QString& ToolTipText() const { return m_strToolTip; }
    // What the tooltip shows: the text, in the button's font when it has one.
    QString ToolTipMarkup() const;

    bool IsHovering() const { return m_bHover; }
    bool IsTracking() const { return m_bTracking; }
    // The caption as last drawn (shortened with an ellipsis when too wide).
    const QString& DrawnCaption() const { return m_strDrawnCaption; }

    // Set directly by the owning window, which then calls update().
    // Font of the caption and tooltip; null means the button's own font.
    const QFont* m_pFont = nullptr;
    // Caption colour; the palette's button-text colour at construction.
    QColor m_crCaption;
    // 0 follows the button's state; 1 always draws the pressed image, 2 the
    // hover image, any other nonzero value the disabled image.
    int m_nForcedState = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum SkinSlot { kNormal, kDown, kOver, kDisabled };
    // The image for the current state and its slot; face is set when the
    // state's image is missing and a plain button face must be drawn instead.
    const QImage& ChooseImage(bool* face, SkinSlot* slot) const;
    // The image of a slot, decoded from the bitmap id SetSkin gave on the
    // first call.
    const QImage& Image(SkinSlot slot) const;
    void ShowToolTipNow();
    // Sets what the tooltip shows from the caption's last measurement and the
    // own tooltip; one that is on screen follows.
    void UpdateToolTip();
    // The slot's image fitted to size, kept until the image or the size
    // changes: a button is painted at each change of its state (a search
    // disables and enables a row of them), and fitting the skin again each
    // time cost most of the paint.
    const QImage& Stretched(SkinSlot slot, const QImage& image, const QSize& size);
    // The caption as drawn in font within width, and whether the whole
    // caption overflows it; measured again only when one of them changes.
    void MeasureCaption(const QFont& font, int width);

    // Bitmap ids of SetSkin, and which of them are not decoded yet.
    std::array<int, 4> m_skin{};
    mutable std::array<bool, 4> m_skinPending{};
    mutable QImage m_bmpNormal;
    mutable QImage m_bmpDown;
    mutable QImage m_bmpOver;
    mutable QImage m_bmpDisabled;
    struct KeptStretch {
        qint64 source = 0;  // cacheKey of the image it was made from
        QSize size;
        QImage picture;
    };
    std::array<KeptStretch, 4> m_stretched;
    QString m_strCaption;
    QString m_strDrawnCaption;
    // What m_strDrawnCaption and m_bCaptionOverflows were measured for.
    QString m_measuredCaption;
    QFont m_measuredFont;
    int m_measuredWidth = -1;
    bool m_bCaptionOverflows = false;
    // What the tooltip shows, and whether there is one.
    QString m_strToolTip;
    bool m_bToolTip = false;
    // The tooltip SetToolTipText gave, and whether it was given.
    QString m_strOwnToolTip;
    bool m_bOwnToolTip = false;
    bool m_bHover = false;
    bool m_bTracking = false;
    QTimer m_toolTipTimer;
};
