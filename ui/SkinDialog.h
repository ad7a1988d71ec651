// The look the small pop-up dialogs share: a frameless window with a dark
// header band that carries the title and a close button and by which the
// window is dragged, over a white body. The message box adds a light band at
// the bottom for its buttons. The run ends with IDOK or IDCANCEL.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include "TitleBandDrag.h"

class CxSkinButton;
class QLabel;

class SkinDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 40;
    static constexpr int kTitleGap = 6;  // between the title and the close button
    static inline const QColor kHeaderColour{49, 49, 49};
    static inline const QColor kBodyColour{255, 255, 255};
    static inline const QColor kTitleTextColour{255, 255, 255};
    static inline const QColor kTextColour{0, 0, 0};
    static inline const QColor kBottomBandColour{243, 245, 247};

    // headerHeight: the band that is painted dark and drags the window.
    explicit SkinDialog(QWidget* parent = nullptr, int headerHeight = kHeaderHeight);

    // Runs the dialog modally (or asks the installed test responder) and
    // returns IDOK or IDCANCEL.
    int DoModal();

    // Ends the run with IDCANCEL (Escape, the close button, a close by the
    // window system).
    void reject() override;

    // A dialog that nobody placed opens centred over its owner's window (the
    // screen when it has none or that is hidden), kept inside the screen;
    // its list boxes drop down under their boxes (DropDownStyle).
    void setVisible(bool visible) override;

    QLabel* TitleStatic() const { return m_title; }
    CxSkinButton* CloseButton() const { return m_close; }
    void SetTitle(const QString& title);

    // Where the title and the close button go, in client pixels. By default
    // the title sits at (10, 10), 100 x 20, and the close button, 20 x 20,
    // 24 pixels from the right edge and 6 from the top. The title grows to
    // the right up to the close button.
    void SetTitleRect(const QRect& rect);
    void SetCloseOffset(int fromRight, int fromTop);

    // A band of this height at the bottom in the light band colour; 0 = none.
    void SetBottomBand(int height);

    // Swallows Enter and Escape (pages and dialogs that must not close or
    // press a button on them).
    void SetSwallowEnterEscape(bool swallow) { m_bSwallowEnterEscape = swallow; }

    int HeaderHeight() const { return m_headerHeight; }

    // Dialog-unit geometry of a template with the 9 pt dialog font, in pixels.
    static QRect DialogUnits(int x, int y, int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceHeaderControls();
    void PlaceOverOwner();

    int m_headerHeight;
    int m_bottomBand = 0;
    QLabel* m_title;
    CxSkinButton* m_close;
    QRect m_titleRect{10, 10, 100, 20};
    int m_closeFromRight = 24;
    int m_closeFromTop = 6;
    bool m_bSwallowEnterEscape = false;
    TitleBandDrag m_drag;
};
