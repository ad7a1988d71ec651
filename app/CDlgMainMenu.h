// The page strip: the column of icon buttons on the left of the main window,
// below its header. Three buttons ask the main window to show the device
// list, the batch operations or the calculator; the button at the bottom
// opens the settings window. The strip marks the button of the page shown.
#pragma once

#include <QPointer>
#include <QWidget>

#include "UserMessages.h"

class CxSkinButton;

class CDlgMainMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageDevInfo = 0;
    static constexpr int kPageOperate = 3;
    static constexpr int kPageCapacity = 14;
    static constexpr int kStripWidth = 60;
    static inline const QColor kBackColour{228, 234, 244};

    // mainWindow: the window the strip sits in; the strip fits itself to it.
    explicit CDlgMainMenu(QWidget* mainWindow);

    // The window the settings button opens. While there is none, a press
    // asks for it (settingsWindowWanted) and opens what it was given.
    void SetSettingsWindow(QWidget* settings);
    QWidget* SettingsWindow() const { return m_settings; }

    // Re-fits the strip to its main window and lays out the buttons.
    void Relayout();
    // Sets the buttons' texts and tooltips in the current language.
    void ApplyTexts();

    // Asks for page P (kPageDevInfo, kPageOperate or kPageCapacity) and marks
    // its button; the owner shows the page (and does nothing when it is the
    // page already shown).
    void SwitchToPage(int page);
    void OpenSettings();

    CxSkinButton* DevInfoButton() const { return m_btnDevInfo; }
    CxSkinButton* NetworkButton() const { return m_btnNetwork; }
    CxSkinButton* OperateButton() const { return m_btnOperate; }
    CxSkinButton* CapacityButton() const { return m_btnCapacity; }
    CxSkinButton* SettingButton() const { return m_btnSetting; }

signals:
    void pageRequested(int page);
    // The settings button was pressed and no settings window was given yet:
    // the owner makes it and hands it over with SetSettingsWindow.
    void settingsWindowWanted();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::UserMessageMap m_messages;

    void LayoutButtons();
    void MarkPage(int page);
    void SettingsClosed();

    CxSkinButton* m_btnDevInfo;
    CxSkinButton* m_btnNetwork;
    CxSkinButton* m_btnOperate;
    CxSkinButton* m_btnCapacity;
    CxSkinButton* m_btnSetting;
    QPointer<QWidget> m_settings;
    bool m_bSettingsOpened = false;  // m_settings has been opened (and placed) once
};
