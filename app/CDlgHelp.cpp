/*
 * Shows a picture under a header in a window of fixed size and ends it with a result code. The
 * constructor does the whole layout once, from the client rectangle and the logo's size.
 */
#include "CDlgHelp.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "CxSkinButton.h"
#include "DialogResults.h"
#include "Language.h"
#include "SettingsRules.h"

namespace {
constexpr QSize kNoLogo(32, 32);
}

CDlgHelp::CDlgHelp(QWidget* mainWindow, const QColor& background, const QColor& titleText,
                   const QPixmap& logo, const QPixmap& help)
    : SkinDialog(mainWindow, settings::kHeaderHeight),
      m_crTitleText(titleText),
      m_crBackground(background),
      m_stLogo(new QLabel(this)),
      m_picHelp(new QLabel(this)) {
    setObjectName(QStringLiteral("CDlgHelp"));
    m_stLogo->setObjectName(QStringLiteral("lblLogo"));
    m_picHelp->setObjectName(QStringLiteral("picHelp"));
    QPalette title = TitleStatic()->palette();
    title.setColor(QPalette::WindowText, m_crTitleText);
    TitleStatic()->setPalette(title);
    SetTitle(CLanguage::GetText(QStringLiteral("tx.Help")));
    if (!logo.isNull()) m_stLogo->setPixmap(logo);
    // The close button is the window's OK.
    disconnect(CloseButton(), nullptr, this, nullptr);
    // Connections from this button to the window were dropped just before, so a click runs this
    // handler alone.
    connect(CloseButton(), &QPushButton::clicked, this, [this] { done(IDOK); });

    setFixedSize(kWidth, kHeight);
    const QRect client = rect();
    const QSize logoSize = logo.isNull() ? kNoLogo : logo.size();
    // With a 50-pixel header the middle is 25: a logo 32 high starts at 25 - 16 = 9, and the
    // 20-pixel title covers 15 to 34 around the same middle.
    const int headerMiddle = (client.top() + settings::kHeaderHeight) / 2;
    m_stLogo->setGeometry(client.left() + 10, headerMiddle - logoSize.height() / 2,
                          logoSize.width(), logoSize.height());
    SetTitleRect(QRect(client.left() + logoSize.width() + 20, headerMiddle - 10, 300, 20));
    SetCloseOffset(24, 6);
    m_picHelp->setGeometry(client.left(), client.top() + settings::kHeaderHeight, client.width(),
                           client.height() - settings::kHeaderHeight);
    m_picHelp->setAlignment(Qt::AlignCenter);
    if (!help.isNull()) m_picHelp->setPixmap(help);
}

// Fills the whole window itself and does not call the base class; the header has no separate
// colour, and the labels draw over this fill.
void CDlgHelp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_crBackground);
}

void CDlgHelp::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            done(IDOK);
            return;
        case Qt::Key_Escape:
            done(IDCANCEL);
            return;
        default:
            SkinDialog::keyPressEvent(event);
    }
}
