/*
 * Gives the request pages their common behaviour on top of the batch page that owns them as their
 * parent. Messages arrive as custom events and go through m_messages, where the constructor
 * registers the language change, so a derived page only has to supply ApplyLanguage.
 */
#include "CBatchRequestPage.h"

#include <QPainter>

#include "CDlgOperate.h"
#include "CDlgTip.h"
#include "CommandGate.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "Skins.h"

CBatchRequestPage::CBatchRequestPage(CDlgOperate* operate) : QWidget(operate), m_pOperate(operate) {
    // ApplyLanguage is pure virtual here; registering a handler instead of calling it leaves the
    // call until the derived page exists.
    m_messages.On(platform::UM_LANGUAGE_CHANGED, [this](platform::WPARAM, platform::LPARAM) {
        ApplyLanguage();
        return 1;
    });
}

void CBatchRequestPage::PlaceOnOperatePage() {
    if (m_pOperate) m_pOperate->MovePage(this);
}

bool CBatchRequestPage::RefuseWhileBusy() {
    if (m_pOperate && m_pOperate->IsBusy()) {
        Notice(LANGKEY("info.Configuring_wait"));
        return true;
    }
    // A command of the device list that waits for its device counts too.
    return commandgate::RefuseAny();
}

bool CBatchRequestPage::Confirm(const char* key) {
    return CDlgTip::Message(QString::fromUtf8(key), 0x20) == IDOK;
}

void CBatchRequestPage::Notice(const char* key, uint32_t iconKind) {
    CDlgTip::Message(QString::fromUtf8(key), iconKind);
}

CxSkinButton* CBatchRequestPage::MakeButton(const char* objectName) {
    auto* button = new CxSkinButton(this);
    button->setObjectName(QString::fromUtf8(objectName));
    button->SetSkin(skins::kStandardSkin);
    return button;
}

void CBatchRequestPage::SetButtonText(CxSkinButton* button, const QString& text) {
    // The caption and the skin text are separate, so both must be set to stay alike.
    button->setText(text);
    button->SetText(text);
    button->SetToolTipText(text);
    button->update();
}

void CBatchRequestPage::customEvent(QEvent* event) {
    // An event the map does not handle still reaches the base class.
    if (!m_messages.Dispatch(event)) QWidget::customEvent(event);
}

void CBatchRequestPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
