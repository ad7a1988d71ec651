// What the five request pages of the batch page share: they are children of
// the batch page placed into its page area, paint white, take their texts
// again on UM_LANGUAGE_CHANGED, and send their request to the batch page
// only when no batch and no other command runs, which they check before
// anything else.
#pragma once

#include <QWidget>

#include "UserMessages.h"

class CDlgOperate;
class CxSkinButton;

class CBatchRequestPage : public QWidget {
    Q_OBJECT
public:
    explicit CBatchRequestPage(CDlgOperate* operate);

    virtual void ApplyLanguage() = 0;
    // Moves the page into the batch page's page area.
    void PlaceOnOperatePage();

protected:
    // True when the batch page runs a batch or another command may not start
    // now (CommandGate.h); then the user has been told to wait.
    bool RefuseWhileBusy();
    // Asks the question box for key; true on OK.
    static bool Confirm(const char* key);
    static void Notice(const char* key, uint32_t iconKind = 0x40);
    // A standard skinned text button with caption, skin text and tooltip.
    CxSkinButton* MakeButton(const char* objectName);
    static void SetButtonText(CxSkinButton* button, const QString& text);

    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    CDlgOperate* m_pOperate;
    platform::UserMessageMap m_messages;
};
