// The settings window: a frameless window with a dark 50-pixel header (logo,
// title, close button) by which it is dragged, a tree on the left that
// chooses one of four pages (language, search parameters, device-list
// columns, about), and OK and Cancel.
//
// It lives from the first press of the page strip's settings button to the
// end of the program and is afterwards only shown and hidden; it keeps its
// page and tree selection between openings. The strip shows it window-modal,
// so the main window takes no input while it is open. Every way of closing it
// (OK, Cancel, the close button, the window manager) hides it and gives the
// main window back; Enter and Escape do nothing.
//
// OK applies only the page shown: when its value differs from the one last
// applied, it is sent to the main window (UM_LANGUAGE_CHANGED with the
// language-table row, UM_COLUMNS_CHANGED with the column mask, also to the
// device list page, or UM_SEARCH_PERIOD with the address of the applied
// SearchPeriod); the main window writes it to the configuration. Changes left
// on other pages are dropped when those pages next show.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include "AppConfig.h"
#include "SettingsRules.h"
#include "SkinDialog.h"
#include "UserMessages.h"

class CDlgSetAbout;
class CDlgSetDevInfo;
class CDlgSetLanguage;
class CDlgSetSearchParam;
class CxSkinButton;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgSetting final : public SkinDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 534;  // 356 x 218 dialog units
    static constexpr int kHeight = 354;
    static constexpr int kTreeWidth = 180;
    static inline const QColor kTreeColour{228, 234, 244};

    // mainWindow: the owner, which receives the messages of OK; config: the
    // values the pages start from; logo: the header's logo (none: a 32 x 32
    // place is kept); deviceListPage: also told of a column change (may be
    // null).
    CDlgSetting(QWidget* mainWindow, const AppConfig& config, const QPixmap& logo,
                QObject* deviceListPage);

    void OnBnClickedOk();
    void OnBnClickedCancel();
    // Shows the page of a tree item's data (5, 6, 12 or 13); the page shown
    // and anything else are ignored.
    void SwitchPage(int page);

    // The pages and the tree.
    CDlgSetLanguage* m_dlgLanguage = nullptr;
    CDlgSetDevInfo* m_dlgDevInfo = nullptr;
    CDlgSetAbout* m_dlgAbout = nullptr;
    CDlgSetSearchParam* m_dlgSearchParam = nullptr;
    QTreeWidget* m_treeSetting = nullptr;

    int m_nShownPage = settings::kPageLanguage;
    QWidget* m_pShownPage = nullptr;
    settings::AppliedSettings m_applied;
    const QColor m_crPage{255, 255, 255};
    QRect m_rcPage;

protected:
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreatePages(const AppConfig& config);
    void ApplyTexts();
    void FillTree();
    void OnTreeSelChanged(QTreeWidgetItem* item);

    QObject* m_mainWindow;
    QPointer<QObject> m_deviceListPage;
    QLabel* m_stLogo;
    QWidget* m_separator;
    CxSkinButton* m_btnOk;
    CxSkinButton* m_btnCancel;
    QTreeWidgetItem* m_itemRoot = nullptr;
    QTreeWidgetItem* m_itemLanguage = nullptr;
    QTreeWidgetItem* m_itemSearch = nullptr;
    QTreeWidgetItem* m_itemColumns = nullptr;
    QTreeWidgetItem* m_itemAbout = nullptr;
    platform::UserMessageMap m_messages;
};
