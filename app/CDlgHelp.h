// The help window: a fixed-size modal window with the main window's dark
// 50-pixel header (logo, "Help" title, close button) over the help picture,
// a labelled picture of the main window's steps. The header drags the window;
// the close button and Enter end the run with IDOK, Escape with IDCANCEL.
// The pictures are the main window's; a missing picture leaves the body dark.
#pragma once

#include <QColor>
#include <QPixmap>

#include "SkinDialog.h"

class QLabel;

class CDlgHelp final : public SkinDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 578;  // the header over a 640 x 528 picture

    // background, titleText: the main window's colours; logo and help: its
    // pictures (null ones are left out).
    CDlgHelp(QWidget* mainWindow, const QColor& background, const QColor& titleText,
             const QPixmap& logo, const QPixmap& help);

    const QColor m_crTitleText;
    const QColor m_crBackground;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_stLogo;
    QLabel* m_picHelp;
};
