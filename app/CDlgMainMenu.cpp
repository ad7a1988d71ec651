/*
 * Drives a column of icon buttons that asks its owner for pages and opens a settings window it
 * does not create. A page click emits a request and then moves the mark. The settings button is
 * marked apart from the pages, from the opening of its window until the event filter sees that
 * window hide. Language and layout changes arrive as user messages, which event() offers to the
 * message map before the normal widget handling.
 */
#include "CDlgMainMenu.h"

#include <QEvent>
#include <QKeyEvent>
#include <optional>

#include "CxSkinButton.h"
#include "Language.h"
#include "SettingsRules.h"
#include "UserMessages.h"

namespace {

constexpr int kButtonSize = 60;
// The strip starts one pixel into the main window's 60-pixel header.
constexpr int kStripTop = 59;

}  // namespace

CDlgMainMenu::CDlgMainMenu(QWidget* mainWindow)
    : QWidget(mainWindow),
      m_btnDevInfo(new CxSkinButton(this)),
      m_btnNetwork(new CxSkinButton(this)),
      m_btnOperate(new CxSkinButton(this)),
      m_btnCapacity(new CxSkinButton(this)),
      m_btnSetting(new CxSkinButton(this)) {
    m_btnDevInfo->setObjectName(QStringLiteral("btnDevInfo"));
    m_btnNetwork->setObjectName(QStringLiteral("btnNetwork"));
    m_btnOperate->setObjectName(QStringLiteral("btnOperate"));
    m_btnCapacity->setObjectName(QStringLiteral("btnCapacity"));
    m_btnSetting->setObjectName(QStringLiteral("btnSetting"));
    m_messages
        .On(platform::UM_LANGUAGE_CHANGED,
            [this](platform::WPARAM, platform::LPARAM) {
                ApplyTexts();
                return 1;
            })
        .On(platform::UM_RELAYOUT, [this](platform::WPARAM, platform::LPARAM) {
            Relayout();
            return 1;
        });
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, kBackColour);
    setPalette(back);

    // The network page is gone; its button stays, hidden and without effect.
    m_btnNetwork->hide();

    Relayout();
    m_btnSetting->SetSkin(skins::kStripSettingsSkin);
    m_btnDevInfo->SetSkin(skins::kStripDevicesSkin);
    m_btnOperate->SetSkin(skins::kStripBatchSkin);
    m_btnCapacity->SetSkin(skins::kStripCalculatorSkin);
    for (CxSkinButton* b : {m_btnDevInfo, m_btnOperate, m_btnCapacity, m_btnSetting})
        b->setFocusPolicy(Qt::NoFocus);
    // The strip starts with the device page marked but emits no request for it.
    m_btnDevInfo->m_nForcedState = 1;
    m_btnDevInfo->update();
    ApplyTexts();

    connect(m_btnDevInfo, &QPushButton::clicked, this, [this] { SwitchToPage(kPageDevInfo); });
    connect(m_btnOperate, &QPushButton::clicked, this, [this] { SwitchToPage(kPageOperate); });
    connect(m_btnCapacity, &QPushButton::clicked, this, [this] { SwitchToPage(kPageCapacity); });
    connect(m_btnSetting, &QPushButton::clicked, this, &CDlgMainMenu::OpenSettings);
}

// The strip has no resize handler of its own; it follows its owner when UM_RELAYOUT arrives or
// this is called.
void CDlgMainMenu::Relayout() {
    if (QWidget* owner = parentWidget()) {
        const QRect client = owner->rect();
        // In a client 600 pixels high the strip starts at 59 and is 600 - 58 = 542 high, so it
        // overlaps the header and the bottom edge by one pixel each.
        setGeometry(client.left(), client.top() + kStripTop, kStripWidth,
                    client.height() - (kStripTop - 1));
    }
    LayoutButtons();
}

// The page buttons have fixed places, but the settings button hangs from the bottom, so this must
// run after each change of height.
void CDlgMainMenu::LayoutButtons() {
    const int w = width();
    m_btnDevInfo->setGeometry(0, 120, w, kButtonSize);
    m_btnOperate->setGeometry(0, 180, w, kButtonSize);
    m_btnCapacity->setGeometry(0, 240, w, kButtonSize);
    m_btnSetting->setGeometry(0, height() - kButtonSize, w, kButtonSize);
}

void CDlgMainMenu::ApplyTexts() {
    struct Text {
        CxSkinButton* button;
        const char* textKey;
        const char* tipKey;
    };
    const Text texts[] = {
        {m_btnDevInfo, LANGKEY("menu.Dev_info"), LANGKEY("menu.Dev_info")},
        {m_btnNetwork, LANGKEY("menu.Network"), LANGKEY("menu.Network")},
        {m_btnOperate, LANGKEY("menu.Batch_Operate"), LANGKEY("menu.Batch_Operate")},
        {m_btnCapacity, LANGKEY("menu.Capacity_calucator"), LANGKEY("menu.Capacity_calucator")},
        {m_btnSetting, LANGKEY("menu.Setting"), LANGKEY("tx.Sys_set")},
    };
    // The icons carry no caption: the names show as tooltips only.
    for (const Text& t : texts) {
        t.button->setText(CLanguage::GetText(QString::fromLatin1(t.textKey)));
        t.button->SetToolTipText(CLanguage::GetText(QString::fromLatin1(t.tipKey)));
        t.button->update();
    }
}

// With a directly connected owner, the page has already been switched when the mark moves.
void CDlgMainMenu::SwitchToPage(int page) {
    emit pageRequested(page);
    MarkPage(page);
}

// A number that matches none of the three pages clears all three marks. The settings button is
// left out because its mark follows its window, not the page.
void CDlgMainMenu::MarkPage(int page) {
    m_btnDevInfo->m_nForcedState = page == kPageDevInfo ? 1 : 0;
    m_btnOperate->m_nForcedState = page == kPageOperate ? 1 : 0;
    m_btnCapacity->m_nForcedState = page == kPageCapacity ? 1 : 0;
    for (CxSkinButton* b : {m_btnDevInfo, m_btnOperate, m_btnCapacity}) b->update();
}

// The event filter moves along with the pointer, so a replaced window can no longer clear the
// mark. m_settings is a QPointer: a window deleted elsewhere reads as null and the removal is
// skipped. Resetting the flag lets the new window be centred on its first opening.
void CDlgMainMenu::SetSettingsWindow(QWidget* settings) {
    if (m_settings) m_settings->removeEventFilter(this);
    m_settings = settings;
    m_bSettingsOpened = false;
    if (m_settings) m_settings->installEventFilter(this);
}

void CDlgMainMenu::OpenSettings() {
    QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    // The owner has to answer inside this emit, through a direct connection, because the pointer
    // is tested again at once. If it is still null, the press has no effect.
    if (!m_settings) emit settingsWindowWanted();
    if (!m_settings) return;
    // The main window takes no input while the settings window is open; the
    // settings window itself stays usable.
    m_settings->setWindowModality(Qt::WindowModal);
    // Centred once; after that it opens where the user last left it.
    if (mainWindow) {
        if (const std::optional<QPoint> place = settings::OpeningPlace(
                m_bSettingsOpened, mainWindow->geometry(), m_settings->size()))
            m_settings->move(*place);
    }
    m_bSettingsOpened = true;
    // Qt applies a changed modality when a window is shown, so it has to be set before this call.
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
    m_btnSetting->m_nForcedState = 1;
    m_btnSetting->update();
}

void CDlgMainMenu::SettingsClosed() {
    m_btnSetting->m_nForcedState = 0;
    m_btnSetting->update();
}

bool CDlgMainMenu::eventFilter(QObject* watched, QEvent* event) {
    // Watching for the hide event clears the mark after OK and Cancel alike, without the settings
    // window having to report back.
    if (watched == m_settings && event->type() == QEvent::Hide) SettingsClosed();
    return QWidget::eventFilter(watched, event);
}

bool CDlgMainMenu::event(QEvent* event) {
    return m_messages.Dispatch(event) || QWidget::event(event);
}

void CDlgMainMenu::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape never close or press anything on the strip.
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // An accepted key event stops here; an ignored one would travel on to the parent window.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
