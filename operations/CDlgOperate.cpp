/*
 * Runs one command over many devices: the user ticks them in a tree, and a command page sends a
 * batch message that AcceptRequest turns into a fixed list of device copies. Reboot, default
 * settings, ports and passwords walk that list on the GUI thread and wait for the slow calls off
 * it; import and upgrade run on worker threads that reach tree and records through
 * CallOnGuiThread. Upgrade sessions outlive the thread that starts them and are followed by two
 * timers. Every accepted batch must end in EndBatch, or its busy flag and its hold on the records
 * stay.
 */
#include "CDlgOperate.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QStringBuilder>
#include <algorithm>
#include <charconv>

#include "AppConfig.h"
#include "CDlgConfiguration.h"
#include "CDlgDevInfo.h"
#include "CDlgLoginLocal.h"
#include "CDlgModifyPassword.h"
#include "CDlgModifyPort.h"
#include "CDlgReboot.h"
#include "CDlgTip.h"
#include "CommandGate.h"
#include "CDlgUpgrade.h"
#include "CMyTreeCtrl.h"
#include "CodePage.h"
#include "CxSkinButton.h"
#include "DeviceOperations.h"
#include "DeviceRecord.h"
#include "DialogResults.h"
#include "GuiThread.h"
#include "IMainWindow.h"
#include "KXCore.h"
#include "KXPrintf.h"
#include "Language.h"
#include "Skins.h"
#include "Tool.h"
#include "libprobe.h"

using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

namespace {
const QColor kPanelColour(243, 245, 247);
const QColor kSelectedText(255, 255, 255);
const QColor kNormalText(0, 0, 0);
constexpr int kMacRole = Qt::UserRole;
// The language key of the result an item shows, so that a language change
// can say it again; empty while the item shows the address alone or a
// percentage.
constexpr int kResultKeyRole = Qt::UserRole + 1;

// The MAC is the link between an item and its record. The root item carries none and gives an
// empty string.
std::string MacOf(const QTreeWidgetItem* item) {
    return item->data(0, kMacRole).toString().toStdString();
}

void Summary() {
    CDlgTip::Message(QStringLiteral(LANGKEY("info.operate_completed")), 0x40);
}
}  // namespace

CDlgOperate::CDlgOperate(QWidget* mainWindow, const QString& configPath)
    : QWidget(mainWindow),
      m_timers([this](int id) { OnTimer(id); }, this),
      m_strIniPath(configPath) {
    setObjectName(QStringLiteral("CDlgOperate"));
    PlacePage();
    // Read once per run: the switch is an installer's setting, not a live one.
    m_bShowPasswordRule = !m_strIniPath.isEmpty() && ReadShowPasswordRule(m_strIniPath);
    // The controls are built when the page is first shown (CreateControls):
    // most runs never open the batch page, and until then there is nothing
    // to show, lay out or translate.

    m_messages.On(platform::UM_LANGUAGE_CHANGED, [this](WPARAM, LPARAM) {
        ApplyTexts();
        for (QWidget* page :
             std::initializer_list<QWidget*>{m_dlgModifyPassword, m_dlgModifyPort, m_dlgUpgrade,
                                             m_dlgConfiguration, m_dlgReboot})
            platform::PostUserMessage(page, platform::UM_LANGUAGE_CHANGED);
        return 1;
    });
    m_messages.On(platform::UM_SEARCH_START, [this](WPARAM, LPARAM) {
        // Nothing is left to rebuild until the search is done, so a rebuild still owed from before
        // is dropped. UM_SEARCH_DONE sets the flag again if the page cannot show the result yet.
        m_bTreeStale = false;
        if (!m_treeDevices) return 1;
        m_treeDevices->clear();
        // clear() deletes the items this map points to, so the two must be emptied together. The
        // root goes with them and is inserted anew.
        m_itemOfMac.clear();
        m_hRootItem = m_treeDevices->InsertItem(CLanguage::Text(LANGKEY("tx.Device_list")));
        return 1;
    });
    m_messages.On(platform::UM_SEARCH_DONE, [this](WPARAM, LPARAM) -> LRESULT {
        if (!g_pMainDlg) return -1;
        // Not built yet: the tree is built with the controls, from the map.
        if (!m_treeDevices) {
            m_bTreeStale = true;
            return 1;
        }
        if (!m_hRootItem) return -1;
        // A hidden page's tree is built when it is next shown: a search
        // from the device list then costs no tree of a thousand items.
        m_bTreeStale = !isVisible();
        if (!m_bTreeStale) RebuildTree();
        return 1;
    });
    m_messages.On(platform::UM_DEVICE_IP_CHANGED, [this](WPARAM mac, LPARAM) -> LRESULT {
        // The first parameter is the address of the MAC string. A device without an item, such as
        // one the filter left out, gives -1; its next item takes the address from the record
        // anyway.
        const auto* text = reinterpret_cast<const std::string*>(mac);
        if (!m_hRootItem || !text || text->empty()) return -1;
        QTreeWidgetItem* item = ItemOfMac(*text);
        const DeviceRecord* record = FindRecord(*text);
        if (!item || !record) return -1;
        // The text goes back to the address alone, so the result key goes too; otherwise the next
        // language change would bring the old result back.
        item->setData(0, kResultKeyRole, QVariant());
        item->setText(0, QString::fromUtf8(record->ip.c_str()));
        return 1;
    });
    m_messages.On(platform::UM_RELAYOUT, [this](WPARAM, LPARAM) {
        // The order matters: LayoutControls works from the size set here, and MovePage from the
        // m_rcPage that LayoutControls computes.
        PlacePage();
        if (!m_treeDevices) return 1;
        LayoutControls();
        update();
        for (QWidget* page :
             std::initializer_list<QWidget*>{m_dlgModifyPassword, m_dlgModifyPort, m_dlgUpgrade,
                                             m_dlgConfiguration, m_dlgReboot})
            MovePage(page);
        return 1;
    });
    // Reboot, default settings, ports and passwords answer when their whole batch is over; import
    // and upgrade answer as soon as their worker has started. In both cases -1 means that no batch
    // was started.
    m_messages.On(platform::UM_BATCH_REBOOT, [this](WPARAM, LPARAM) { return OnBatchReboot(); });
    m_messages.On(platform::UM_BATCH_DEFAULT_CONFIG,
                  [this](WPARAM, LPARAM) { return OnBatchDefaultConfig(); });
    m_messages.On(platform::UM_BATCH_MODIFY_PORT, [this](WPARAM request, LPARAM) {
        return OnBatchModifyPort(reinterpret_cast<const PortChangeRequest*>(request));
    });
    m_messages.On(platform::UM_BATCH_MODIFY_PASSWORD, [this](WPARAM request, LPARAM) {
        return OnBatchModifyPassword(reinterpret_cast<const PasswordChangeRequest*>(request));
    });
    m_messages.On(platform::UM_BATCH_IMPORT_CONFIG,
                  [this](WPARAM, LPARAM) { return OnBatchImportConfig(); });
    m_messages.On(platform::UM_BATCH_UPGRADE, [this](WPARAM, LPARAM) { return OnBatchUpgrade(); });

    // Both timers are set for the life of the page, not per batch. Between upgrades they find
    // little to do: CheckStalls returns at once and m_polled is empty.
    m_timers.SetTimer(kStallTimer, s_nStallIntervalMs);
    m_timers.SetTimer(kPollTimer, s_nPollIntervalMs);
}

// Called on every show; m_treeDevices tells whether the controls exist. Other methods use the same
// pointer as their test for a page that has not been built yet.
void CDlgOperate::CreateControls() {
    if (m_treeDevices) return;  // built already
    m_stLeftPanel = new QLabel(this);
    m_stRightPanel = new QLabel(this);
    m_editFind = new QLineEdit(this);
    m_editFind->setObjectName(QStringLiteral("editOperateFind"));
    m_btnFind = new CxSkinButton(this);
    m_btnFind->setObjectName(QStringLiteral("btnOperateFind"));
    m_btnAll = new CxSkinButton(this);
    m_btnAll->setObjectName(QStringLiteral("btnOperateAll"));
    m_treeDevices = new CMyTreeCtrl(this);
    m_treeDevices->setObjectName(QStringLiteral("treeDevices"));
    m_stSeparator = new QFrame(this);
    m_stSeparator->setFrameShape(QFrame::VLine);
    m_stTitleMarker = new QLabel(this);
    // A palette, not a style sheet: a style sheet would bring the whole
    // style-sheet machinery into memory for one filled rectangle.
    QPalette markerColours = m_stTitleMarker->palette();
    markerColours.setColor(QPalette::Window, QColor(88, 109, 175));
    m_stTitleMarker->setPalette(markerColours);
    m_stTitleMarker->setAutoFillBackground(true);
    m_stTitle = new QLabel(this);
    m_stTitle->setObjectName(QStringLiteral("lblOperateTitle"));
    // The id is captured by value, so each button keeps its own page number after CreateControls
    // has returned.
    auto pageButton = [this](const char* name, int pageId) {
        auto* button = new CxSkinButton(this);
        button->setObjectName(QString::fromUtf8(name));
        button->SetSkin(skins::kTabSkin);
        connect(button, &QPushButton::clicked, this, [this, pageId] { ShowPage(pageId); });
        return button;
    };
    m_btnUpgrade = pageButton("btnUpgradePage", CDlgUpgrade::kPageId);
    m_btnConfiguration = pageButton("btnConfigurationPage", CDlgConfiguration::kPageId);
    m_btnPassword = pageButton("btnPasswordPage", CDlgModifyPassword::kPageId);
    m_btnPort = pageButton("btnPortPage", CDlgModifyPort::kPageId);
    m_btnReboot = pageButton("btnRebootPage", CDlgReboot::kPageId);
    m_btnFind->SetSkin(skins::kFindSkin);
    m_btnAll->SetSkin(skins::kAllSkin);
    connect(m_btnFind, &QPushButton::clicked, this, &CDlgOperate::OnBnClickedFind);
    connect(m_btnAll, &QPushButton::clicked, this, &CDlgOperate::OnBnClickedAll);
    connect(m_treeDevices, &CMyTreeCtrl::checkBoxClicked, this, &CDlgOperate::OnNMClickTree);
    // Built from the page's show event, after Qt has shown the children it
    // knew of: these must be shown by hand.
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_stLeftPanel, m_stRightPanel, m_editFind, m_btnFind, m_btnAll, m_treeDevices,
             m_stTitleMarker, m_stTitle, m_btnUpgrade, m_btnConfiguration, m_btnPassword, m_btnPort,
             m_btnReboot})
        control->show();
    // The separator is not among the controls shown above: LayoutControls hides it and it serves
    // only as a measure for paintEvent.
    LayoutControls();
    m_hRootItem = m_treeDevices->InsertItem(CLanguage::Text(LANGKEY("tx.Device_list")));
    // Five pixels taller than the style's own items.
    m_treeDevices->SetItemHeight(m_treeDevices->sizeHintForRow(0) + 5);
    ApplyTexts();
}

CDlgOperate::~CDlgOperate() {
    JoinWorkers();
}

// A worker waits for the GUI thread in CallOnGuiThread, so joining it straight away from here
// could block both for good. Events are therefore processed until the running count is zero, and
// only then are the threads joined. The stopper comes last, since StopEndedSessions may still give
// it work.
void CDlgOperate::JoinWorkers() {
    while (m_nWorkersRunning.load() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (m_upgradeThread.joinable()) m_upgradeThread.join();
    if (m_importThread.joinable()) m_importThread.join();
    StopEndedSessions();
    m_stopper.Join();
}

// True from AcceptRequest to EndBatch. Find and All ask this first, because they rebuild the tree
// and would delete the items a batch is writing its results to.
bool CDlgOperate::IsBusy() const {
    return m_bRebooting || m_bResetting || m_bChangingPassword || m_bChangingPort || m_bUpgrading ||
           m_bImportingConfig;
}

void CDlgOperate::PlacePage() {
    if (const QWidget* parent = parentWidget()) {
        const QRect client = parent->rect();
        // Leaves 60 pixels free at the left and the top of the parent: a parent of 1000 by 700
        // gives a page at 60, 60 of 940 by 640.
        setGeometry(client.left() + 60, client.top() + 60, client.width() - 60,
                    client.height() - 60);
    }
}

void CDlgOperate::LayoutControls() {
    if (!m_treeDevices) return;
    // Positions on the left are fixed; only the panels, the tree, the title and the page area
    // follow the window's size.
    const int W = width(), H = height();
    m_stLeftPanel->setGeometry(10, 10, 250, H - 20);
    m_editFind->setGeometry(20, 20, 154, 28);
    m_btnFind->setGeometry(184, 20, 28, 28);
    m_btnAll->setGeometry(222, 20, 28, 28);
    m_treeDevices->setGeometry(20, 58, 230, H - 78);
    m_stRightPanel->setGeometry(300, 10, W - 310, H - 20);
    m_btnUpgrade->setGeometry(310, 50, 84, 35);
    m_btnConfiguration->setGeometry(310, 95, 84, 35);
    m_btnPassword->setGeometry(310, 140, 84, 35);
    m_btnPort->setGeometry(310, 185, 84, 35);
    m_btnReboot->setGeometry(310, 230, 84, 35);
    m_stSeparator->setGeometry(394, 40, 1, H - 60);
    // Hidden, but its geometry still counts: paintEvent starts the white area one pixel right of
    // it, at x 395.
    m_stSeparator->hide();
    m_stTitleMarker->setGeometry(425, 50, 3, 20);
    m_stTitle->setGeometry(448, 50, W - 468, 20);
    // The second point of a QRect is its last pixel, hence the - 1. With W at 940 the area runs
    // from 448 to 919, which is 472 wide like the title.
    m_rcPage = QRect(QPoint(448, 90), QPoint(W - 20 - 1, H - 20 - 1));
}

void CDlgOperate::MovePage(QWidget* page) const {
    if (page) page->setGeometry(m_rcPage);
}

// Reads the geometry of the panels without a test, so the controls must exist; showEvent builds
// them before the first paint.
void CDlgOperate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(m_stLeftPanel->geometry(), kPanelColour);
    const QRect right = m_stRightPanel->geometry();
    painter.fillRect(right, kPanelColour);
    const int left = m_stSeparator->geometry().right() + 1;
    painter.fillRect(
        QRect(QPoint(left, right.top() + 30), QPoint(right.right() - 10, right.bottom() - 10)),
        Qt::white);
}

void CDlgOperate::ApplyTexts() {
    if (!m_treeDevices) return;
    auto text = [](CxSkinButton* button, const char* key) {
        const QString t = CLanguage::Text(key);
        button->setText(t);
        button->SetText(t);
        button->SetToolTipText(t);
        button->update();
    };
    text(m_btnReboot, LANGKEY("tx.Reboot"));
    text(m_btnPassword, LANGKEY("tx.Password"));
    text(m_btnPort, LANGKEY("tx.Port"));
    text(m_btnUpgrade, LANGKEY("tx.Upgrade"));
    text(m_btnConfiguration, LANGKEY("tx.Configuration"));
    m_btnFind->SetToolTipText(CLanguage::Text(LANGKEY("tx.Find")));
    m_btnAll->SetToolTipText(CLanguage::Text(LANGKEY("tx.All")));
    m_stTitle->setText(CLanguage::Text(LANGKEY("tx.DevOperate")));
    // From here on the items are re-texted. Only those with a stored result key are touched: an
    // address or a percentage reads the same in every language.
    if (!m_hRootItem) return;
    m_hRootItem->setText(0, CLanguage::Text(LANGKEY("tx.Device_list")));
    for (int i = 0; i < m_hRootItem->childCount(); ++i) {
        QTreeWidgetItem* item = m_hRootItem->child(i);
        const QByteArray key = item->data(0, kResultKeyRole).toByteArray();
        // key is a local copy of the item's data, so the pointer stays good while SetItemResult
        // stores the same key again.
        if (!key.isEmpty()) SetItemResult(item, key.constData());
    }
}

void CDlgOperate::showEvent(QShowEvent* event) {
    // Controls come before pages, because CreatePages ends in SetPageButtonStates, which uses the
    // page buttons. The tree comes last, as it needs the root item made with the controls.
    CreateControls();
    CreatePages();
    if (m_bTreeStale && g_pMainDlg && m_hRootItem) RebuildTree();
    // Cleared even if no rebuild was possible; the next UM_SEARCH_DONE decides afresh.
    m_bTreeStale = false;
    QWidget::showEvent(event);
}

void CDlgOperate::CreatePages() {
    // m_dlgUpgrade is built last of the five, so when it is set the others are set as well.
    if (m_dlgUpgrade) return;  // built already
    m_dlgModifyPassword = new CDlgModifyPassword(this);
    m_dlgModifyPort = new CDlgModifyPort(this, m_strIniPath);
    m_dlgConfiguration = new CDlgConfiguration(this);
    m_dlgReboot = new CDlgReboot(this);
    m_dlgUpgrade = new CDlgUpgrade(this);
    for (QWidget* page : std::initializer_list<QWidget*>{m_dlgModifyPassword, m_dlgModifyPort,
                                                         m_dlgConfiguration, m_dlgReboot})
        page->hide();
    m_dlgUpgrade->show();
    // The upgrade page is the one shown first. m_nCurPage and m_pCurPage must always name the same
    // page, as ShowPage compares the number but hides through the pointer.
    m_nCurPage = CDlgUpgrade::kPageId;
    m_pCurPage = m_dlgUpgrade;
    SetPageButtonStates();
}

void CDlgOperate::ShowPage(int pageId) {
    CreatePages();
    // An id that matches none of the first four ends at the reboot page.
    QWidget* page =
        pageId == CDlgModifyPassword::kPageId  ? static_cast<QWidget*>(m_dlgModifyPassword)
        : pageId == CDlgModifyPort::kPageId    ? static_cast<QWidget*>(m_dlgModifyPort)
        : pageId == CDlgUpgrade::kPageId       ? static_cast<QWidget*>(m_dlgUpgrade)
        : pageId == CDlgConfiguration::kPageId ? static_cast<QWidget*>(m_dlgConfiguration)
                                               : static_cast<QWidget*>(m_dlgReboot);
    // Choosing the page already shown only refreshes the buttons. A real change hides the old page
    // first, and that hide event is what empties the password edits and puts the default ports
    // back.
    if (m_nCurPage != pageId) {
        if (m_pCurPage) m_pCurPage->hide();
        m_nCurPage = pageId;
        m_pCurPage = page;
        page->show();
    }
    SetPageButtonStates();
}

void CDlgOperate::SetPageButtonStates() {
    const std::pair<CxSkinButton*, int> buttons[] = {
        {m_btnUpgrade, CDlgUpgrade::kPageId},
        {m_btnConfiguration, CDlgConfiguration::kPageId},
        {m_btnPassword, CDlgModifyPassword::kPageId},
        {m_btnPort, CDlgModifyPort::kPageId},
        {m_btnReboot, CDlgReboot::kPageId}};
    for (const auto& [button, id] : buttons) {
        // Exactly the button whose id is m_nCurPage is drawn as selected, so m_nCurPage must be
        // set before this method is called.
        const bool selected = id == m_nCurPage;
        button->m_nForcedState = selected ? 1 : 0;
        button->m_crCaption = selected ? kSelectedText : kNormalText;
        button->update();
    }
}

// ---------------------------------------------------------------------------
// Tree

DeviceRecord* CDlgOperate::FindRecord(const std::string& mac) const {
    // The result points into the main window's device map, so it is good only while the record
    // stays there. Callers look it up again after a wait instead of keeping it.
    if (!g_pMainDlg) return nullptr;
    DeviceMap& devices = g_pMainDlg->Devices();
    const auto it = devices.find(mac);
    return it == devices.end() ? nullptr : &it->second;
}

CDlgDevInfo* CDlgOperate::DeviceList() const {
    return g_pMainDlg ? qobject_cast<CDlgDevInfo*>(g_pMainDlg->DeviceListPage()) : nullptr;
}

QTreeWidgetItem* CDlgOperate::ItemOfMac(const std::string& mac) const {
    // Every device's result goes through here: a look-up, not a scan.
    const auto it = m_itemOfMac.find(mac);
    return it == m_itemOfMac.end() ? nullptr : it->second;
}

void CDlgOperate::FilterTree(const std::string& text) {
    if (!g_pMainDlg) return;
    const DeviceMap& devices = g_pMainDlg->Devices();
    m_treeDevices->clear();
    m_itemOfMac.clear();
    m_hRootItem = m_treeDevices->InsertItem(CLanguage::Text(LANGKEY("tx.Device_list")));
    int shown = 0;
    for (const auto& [mac, record] : devices) {
        if (!text.empty() && record.ip.find(text) == std::string::npos) continue;
        QTreeWidgetItem* item =
            m_treeDevices->InsertItem(QString::fromUtf8(record.ip.c_str()), m_hRootItem);
        item->setData(0, kMacRole, QString::fromStdString(mac));
        m_itemOfMac.emplace(mac, item);
        ++shown;
    }
    m_hRootItem->setExpanded(true);
    // A filter that happens to match every device counts as showing all, and the All button then
    // has nothing to do.
    m_bAllShown = shown == static_cast<int>(devices.size());
}

void CDlgOperate::RebuildTree() {
    FilterTree(std::string());
}

void CDlgOperate::OnBnClickedFind() {
    const std::string text = m_editFind->text().toStdString();
    // An empty search leaves the tree as it is; showing every device is the All button's work.
    if (text.empty()) return;
    if (IsBusy()) {
        CDlgTip::Message(QStringLiteral("info.Configuring_wait"), 0x40);
        return;
    }
    if (commandgate::RefuseAny()) return;
    if (!g_pMainDlg || g_pMainDlg->Devices().empty() || !m_hRootItem) return;
    FilterTree(text);
}

void CDlgOperate::OnBnClickedAll() {
    if (m_bAllShown) return;
    if (IsBusy()) {
        CDlgTip::Message(QStringLiteral("info.Configuring_wait"), 0x40);
        return;
    }
    if (commandgate::RefuseAny()) return;
    if (!g_pMainDlg) return;
    RebuildTree();
    m_bAllShown = true;
}

// Carries a click on one check box over to the others. The tree has already switched the clicked
// box, so before supplies its old state and ApplyCheckBoxClick gets the picture as it was before
// the click. Its answer is then written to every box but the clicked one.
void CDlgOperate::OnNMClickTree(QTreeWidgetItem* item, Qt::CheckState before) {
    if (!item || !m_hRootItem) return;
    bool root = m_hRootItem->checkState(0) == Qt::Checked;
    std::vector<bool> children;
    // Stays -1 for a click on the root, which is also how ApplyCheckBoxClick is told of it. An
    // item that is neither the root nor one of its children is ignored below.
    int clicked = -1;
    for (int i = 0; i < m_hRootItem->childCount(); ++i) {
        children.push_back(m_hRootItem->child(i)->checkState(0) == Qt::Checked);
        if (m_hRootItem->child(i) == item) clicked = i;
    }
    if (item == m_hRootItem) {
        root = before == Qt::Checked;
    } else if (clicked < 0) {
        return;
    } else {
        children[clicked] = before == Qt::Checked;
    }
    batch::ApplyCheckBoxClick(&root, &children, clicked);
    // For a root click the root keeps the state the tree gave it, and the loop below sets all
    // children, since no index equals -1.
    if (item != m_hRootItem) m_hRootItem->setCheckState(0, root ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < m_hRootItem->childCount(); ++i)
        if (i != clicked)
            m_hRootItem->child(i)->setCheckState(0, children[i] ? Qt::Checked : Qt::Unchecked);
}

// Accepts a null item, because a device of the batch may have none in the tree. The text is the
// address, two spaces and the translated result; the key is kept so that ApplyTexts can translate
// it again.
void CDlgOperate::SetItemResult(QTreeWidgetItem* item, const char* key) {
    const DeviceRecord* record = item ? FindRecord(MacOf(item)) : nullptr;
    if (!record) return;
    item->setData(0, kResultKeyRole, QByteArray(key));
    item->setText(0, QStringLiteral("%1  %2").arg(QString::fromUtf8(record->ip.c_str()),
                                                  CLanguage::Text(key)));
}

// Takes the former batch's results off the items before a new batch writes its own. batchTouched
// limits this to devices that batch reached, so other items keep their text.
void CDlgOperate::RestoreTouchedItems() {
    if (!m_hRootItem) return;
    for (int i = 0; i < m_hRootItem->childCount(); ++i) {
        QTreeWidgetItem* item = m_hRootItem->child(i);
        DeviceRecord* record = FindRecord(MacOf(item));
        if (!record || !record->batchTouched) continue;
        record->batchTouched = 0;
        item->setData(0, kResultKeyRole, QVariant());
        item->setText(0, QString::fromUtf8(record->ip.c_str()));
    }
}

// Returns the MACs in tree order, and the batch keeps that order for its devices.
std::vector<std::string> CDlgOperate::CheckedMacs() const {
    std::vector<std::string> macs;
    if (!m_hRootItem) return macs;
    for (int i = 0; i < m_hRootItem->childCount(); ++i)
        if (m_hRootItem->child(i)->checkState(0) == Qt::Checked)
            macs.push_back(MacOf(m_hRootItem->child(i)));
    return macs;
}

// ---------------------------------------------------------------------------
// Batch engine

bool CDlgOperate::AcceptRequest(std::atomic<bool>& flag, const char* name,
                                std::vector<DeviceRecord>* targets) {
    // Shared start of all six batches. True means that targets holds copies of the checked
    // devices, flag is raised and the records are held, so the caller owes an EndBatch. False
    // leaves flag and hold untouched. It does not ask whether another batch runs; the password and
    // port pages call RefuseWhileBusy before they send.
    int checked = 0;
    if (!Tool::CountCheckedTreeItems(m_treeDevices, &checked)) {
        CDlgTip::Message(QStringLiteral("msg.Sel_dev_first"), 0x40);
        return false;
    }
    if (!g_pMainDlg || !m_hRootItem) return false;
    // The batch's devices are fixed here: a box checked or unchecked while
    // it runs changes neither its devices nor its total.
    targets->clear();
    std::vector<std::string> macs;
    for (const std::string& mac : CheckedMacs()) {
        // A checked item whose record is gone is left out, so the total counts only devices that
        // will be worked on.
        if (const DeviceRecord* record = FindRecord(mac)) {
            targets->push_back(*record);
            macs.push_back(mac);
        }
    }
    // A request with no device left to work on would hold every record (no
    // MACs means all of them) and, for an upgrade, never reach its end.
    if (targets->empty()) {
        CDlgTip::Message(QStringLiteral("msg.Sel_dev_first"), 0x40);
        return false;
    }
    m_nTotal = static_cast<int>(targets->size());
    flag = true;
    // The upgrade and the import run on workers with the window free: they
    // keep only their own devices from other commands.
    const bool onWorkers = &flag == &m_bUpgrading || &flag == &m_bImportingConfig;
    // macs is moved away here and must not be read afterwards. The flag's address, not the name,
    // decides which kind of hold is taken.
    m_batchHold = g_pMainDlg->Records().Take(
        onWorkers ? RecordOwner::HolderKind::WorkerBatch : RecordOwner::HolderKind::Batch, name,
        std::move(macs));
    return true;
}

// The one way out of an accepted batch, after success, cancel or refusal alike. The workers call
// it through CallOnGuiThread, so the hold is released on the GUI thread.
void CDlgOperate::EndBatch(std::atomic<bool>& flag) {
    flag = false;
    m_batchHold.Release();
}

// Closes one login and clears it from the record and the device list. If handle 7 ends while the
// record already holds 9 from a later login, 7 is logged out and the record stays as it is.
void CDlgOperate::LogOut(const std::string& mac, int loginHandle) {
    if (loginHandle) ProbeLogout(loginHandle);
    // Only the login that ended: a record that holds another handle keeps it.
    DeviceRecord* record = FindRecord(mac);
    if (!record || record->loginHandle != loginHandle) return;
    record->loginHandle = 0;
    record->loggedIn = 0;
    if (CDlgDevInfo* list = DeviceList()) list->SetDeviceLoginState(mac, 0);
}

// Called after a failed command. A failure alone is no reason to log out: only a session that no
// longer answers is dropped, so that a later batch does not reuse a dead handle. The question goes
// to the device, hence off the GUI thread.
void CDlgOperate::DropIfGone(const DeviceRecord& device) {
    const int handle = device.loginHandle;
    if (!handle || platform::WaitOffGuiThread([handle] { return batch::SessionAlive(handle); }))
        return;
    LogOut(device.mac, handle);
}

// Common loop of reboot, default settings and ports: log in, run op, show its result key. False
// means the batch was cancelled at a login; it has then ended already, without a summary or a call
// of beforeSummary.
bool CDlgOperate::RunDeviceLoop(std::atomic<bool>& flag, std::vector<DeviceRecord>& targets,
                                const DeviceOperation& op,
                                const std::function<void()>& beforeSummary) {
    CDlgDevInfo* list = DeviceList();
    // ask and the three strings live outside the loop, so what one login leaves in them is there
    // for the next device.
    bool ask = true;
    std::string user, password, verifyCode;
    for (DeviceRecord& device : targets) {
        // Points at the batch's own copy. op takes the session from device.loginHandle, so the
        // login has to leave it there.
        DeviceRecord* login = &device;
        int error = 0;
        const int result =
            list ? list->LoginDevice(&ask, &login, &error, &user, &password, &verifyCode) : -1;
        // -2 ends the whole batch, while any other value but 1 fails only this device. Without a
        // device list every login counts as failed.
        if (result == -2) {
            EndBatch(flag);
            return false;
        }
        // Looked up only after the login, which may take a while. A device that has left the map
        // meanwhile is skipped without a result.
        DeviceRecord* record = FindRecord(device.mac);
        if (!record) continue;
        record->batchTouched = 1;
        // Each result shows as soon as it is known: the window paints while
        // the next device is at work.
        SetItemResult(ItemOfMac(device.mac), result == 1 ? op(device) : LANGKEY("info.Login_fail"));
    }
    if (beforeSummary) beforeSummary();
    // The box comes before EndBatch, so the page stays busy and the records stay held until the
    // user closes it.
    Summary();
    EndBatch(flag);
    return true;
}

LRESULT CDlgOperate::OnBatchReboot() {
    // m_targets is shared by the four batches that run on the GUI thread, so it must not be
    // refilled while one of them walks it.
    if (!AcceptRequest(m_bRebooting, "reboot", &m_targets)) return -1;
    RestoreTouchedItems();
    RebootDevices();
    return 1;
}

void CDlgOperate::RebootDevices() {
    RunDeviceLoop(m_bRebooting, m_targets, [this](DeviceRecord& device) {
        const int handle = device.loginHandle;
        // The handle is copied into the lambda, which therefore touches neither the record nor the
        // page on the other thread.
        if (!platform::WaitOffGuiThread([handle] { return batch::Reboot(handle); })) {
            DropIfGone(device);
            return LANGKEY("tx.fail");
        }
        // A restarting device ends its sessions, so the handle is given up here and the next
        // command logs in again.
        LogOut(device.mac, handle);
        return LANGKEY("tx.success");
    });
}

LRESULT CDlgOperate::OnBatchDefaultConfig() {
    if (!AcceptRequest(m_bResetting, "default settings", &m_targets)) return -1;
    RestoreTouchedItems();
    RestoreDefaults();
    return 1;
}

void CDlgOperate::RestoreDefaults() {
    RunDeviceLoop(m_bResetting, m_targets, [this](DeviceRecord& device) {
        // The device answers before it resets: a refusal leaves it as it was.
        const int handle = device.loginHandle;
        // Same course as a reboot: a refusal keeps a session that still answers, and a success
        // gives the handle up because the device resets.
        if (!platform::WaitOffGuiThread([handle] { return batch::RestoreDefaults(handle); })) {
            DropIfGone(device);
            return LANGKEY("tx.fail");
        }
        LogOut(device.mac, handle);
        return LANGKEY("tx.success");
    });
}

LRESULT CDlgOperate::OnBatchModifyPort(const PortChangeRequest* request) {
    // The null test comes first, so that a message without a request never starts a batch that
    // nobody would end.
    if (!request || !AcceptRequest(m_bChangingPort, "ports", &m_targets)) return -1;
    RestoreTouchedItems();
    ModifyPorts(*request);
    return 1;
}

void CDlgOperate::ModifyPorts(const PortChangeRequest& request) {
    bool anyChanged = false;
    const batch::PortChange ports{request.httpPort, request.tcpPort, request.rtspPort};
    // Clears anyChanged after posting, so that one run of changes is announced once. It captures
    // by reference and is used only while this method runs.
    auto tellList = [this, &anyChanged] {
        if (anyChanged) platform::PostUserMessage(DeviceList(), platform::UM_PORTS_CHANGED);
        anyChanged = false;
    };
    const auto changePorts = [this, &ports, &anyChanged](DeviceRecord& device) {
        const int handle = device.loginHandle;
        const batch::PortWriteResult written = platform::WaitOffGuiThread(
            [handle, ports] { return batch::WritePorts(handle, ports); });
        // Fails at once only if the settings could not be read or neither part was written. If
        // just one part was written the restart still follows, since that part needs it to take
        // effect.
        if (!written.readOk || (!written.networkWritten && !written.rtspWritten)) {
            DropIfGone(device);
            return LANGKEY("tx.fail");
        }
        // Either record takes effect only after a restart: a device that was
        // not restarted still serves its old ports, and so the record keeps
        // them (the new ones wait on the device for its next start).
        if (!platform::WaitOffGuiThread([handle] { return ProbeReboot(handle) == 1; })) {
            DropIfGone(device);
            return LANGKEY("tx.fail");
        }
        DeviceRecord* record = FindRecord(device.mac);
        // Only the HTTP and TCP ports are kept in the record here. From 80 to 8080, for example,
        // an ONVIF port that is known becomes 8080 too, while 0 stays 0.
        if (record && written.networkWritten) {
            record->httpPort = static_cast<uint16_t>(ports.httpPort);
            record->tcpPort = static_cast<uint16_t>(ports.tcpPort);
            if (record->onvifPort != 0) record->onvifPort = static_cast<uint16_t>(ports.httpPort);
            anyChanged = true;
        }
        LogOut(device.mac, handle);
        // Half a change shows as failed, although the device was restarted and the record may
        // already have its new HTTP and TCP ports.
        return written.networkWritten && written.rtspWritten ? LANGKEY("tx.success")
                                                             : LANGKEY("tx.fail");
    };
    // The list re-texts its ports before the summary; after a cancelled
    // batch too, since the devices reached before it have new ports.
    if (!RunDeviceLoop(m_bChangingPort, m_targets, changePorts, tellList)) tellList();
}

LRESULT CDlgOperate::OnBatchModifyPassword(const PasswordChangeRequest* request) {
    if (!request || !AcceptRequest(m_bChangingPassword, "password", &m_targets)) return -1;
    RestoreTouchedItems();
    ChangePasswords(request->oldPassword, request->newPassword, request->page);
    return 1;
}

// Keeps its own loop instead of RunDeviceLoop, because a password that fails a device's rule ends
// the batch in the middle. The login part follows the same steps and the same result values.
void CDlgOperate::ChangePasswords(const std::string& oldPassword, const std::string& newPassword,
                                  CDlgModifyPassword* page) {
    // Takes away the hint of an earlier attempt, so that whatever shows afterwards belongs to this
    // batch.
    if (page) page->SetRuleHint(QString());
    CDlgDevInfo* list = DeviceList();
    bool ask = true;
    std::string user, password, verifyCode;
    for (DeviceRecord& device : m_targets) {
        DeviceRecord* login = &device;
        int error = 0;
        const int result =
            list ? list->LoginDevice(&ask, &login, &error, &user, &password, &verifyCode) : -1;
        if (result == -2) {
            EndBatch(m_bChangingPassword);
            return;
        }
        DeviceRecord* record = FindRecord(device.mac);
        QTreeWidgetItem* item = ItemOfMac(device.mac);
        if (!record) continue;
        record->batchTouched = 1;
        if (result != 1) {
            SetItemResult(item, LANGKEY("info.Login_fail"));
            continue;
        }
        if (m_bShowPasswordRule) {
            // The lambda copies the whole device, so the other thread reads the user, password,
            // address and port from its own copy.
            const batch::PasswordRule rule = platform::WaitOffGuiThread([device] {
                return batch::ReadPasswordRule(device.userName, device.password, device.ip,
                                               device.tcpPort);
            });
            if (!batch::PasswordPassesRule(platform::FromAnsi(newPassword), rule)) {
                // The batch stops here without a summary: devices before this one keep their new
                // password, and this one and the rest are not changed. The hint on the page is the
                // only notice.
                if (page)
                    page->SetRuleHint(
                        batch::RuleHint(CLanguage::Text(LANGKEY("tx.PassWordRule")), rule));
                EndBatch(m_bChangingPassword);
                return;
            }
        }
        // The two passwords are captured by reference, which holds because this thread waits for
        // the answer and the sender's request lives until the batch returns.
        const int changed = platform::WaitOffGuiThread(
            [handle = device.loginHandle, user = device.userName, &oldPassword, &newPassword] {
                return batch::ChangeUserPassword(handle, user, oldPassword, newPassword);
            });
        // Later logins, rule checks and windows built from the record must
        // use the password the device now has.
        if (changed == 1) {
            device.password = newPassword;
            // Both copies are updated: device for the rest of this batch and the record for later
            // ones. The record is looked up again because the pointer from before the waits may be
            // out of date.
            if ((record = FindRecord(device.mac))) record->password = newPassword;
        } else {
            DropIfGone(device);
        }
        // Looked up again for the same reason; a null item is fine for SetItemResult.
        item = ItemOfMac(device.mac);
        SetItemResult(item, changed == 1 ? LANGKEY("tx.success") : LANGKEY("tx.fail"));
    }
    Summary();
    EndBatch(m_bChangingPassword);
}

// ---------------------------------------------------------------------------
// Import (worker)

LRESULT CDlgOperate::OnBatchImportConfig() {
    // Filled into a local first, because m_importTargets belongs to the import thread until that
    // thread has been joined below.
    std::vector<DeviceRecord> targets;
    if (!AcceptRequest(m_bImportingConfig, "configuration import", &targets)) return -1;
    RestoreTouchedItems();
    // Copied at the start, so the worker reads a path that stays the same even if another file is
    // chosen on the page.
    m_strConfigPath = m_dlgConfiguration->m_strConfigFile;
    // A thread that has finished is still joinable, and assigning to a joinable std::thread ends
    // the program. The join is short, as the former batch is already over.
    if (m_importThread.joinable()) m_importThread.join();
    m_importTargets = std::move(targets);
    // Counted before the thread exists; otherwise JoinWorkers could read zero while a worker is
    // just starting.
    ++m_nWorkersRunning;
    m_importThread = std::thread([this] {
        ImportConfigThreadProc(this);
        --m_nWorkersRunning;
    });
    return 1;
}

// Worker side of the import. It works on m_importTargets, its own copies, and goes to the GUI
// thread for each touch of the record map, the tree or the batch state. The results are 0 after a
// full run and -2 after a cancel.
int CDlgOperate::ImportConfigThreadProc(CDlgOperate* page) {
    CDlgDevInfo* list = platform::CallOnGuiThread([page] { return page->DeviceList(); });
    bool ask = true;
    std::string user, password, verifyCode;
    for (DeviceRecord& device : page->m_importTargets) {
        DeviceRecord* login = &device;
        int error = 0;
        const int result =
            list ? list->LoginDevice(&ask, &login, &error, &user, &password, &verifyCode) : -1;
        if (result == -2) {
            platform::CallOnGuiThread([page] { page->EndBatch(page->m_bImportingConfig); });
            return -2;
        }
        const std::string& mac = device.mac;
        // Returns false for a device whose record is gone, which is then skipped. mac may be
        // captured by reference, because the worker waits here for the answer.
        const bool reached = platform::CallOnGuiThread([page, &mac, result] {
            DeviceRecord* r = page->FindRecord(mac);
            if (!r) return false;
            r->batchTouched = 1;
            if (result != 1) page->SetItemResult(page->ItemOfMac(mac), LANGKEY("info.Login_fail"));
            return true;
        });
        if (!reached || result != 1) continue;
        const int handle = device.loginHandle;
        // Called directly and not through WaitOffGuiThread, since this already runs on a worker
        // and a slow device holds up no window.
        const bool imported = batch::ImportConfig(handle, page->m_strConfigPath);
        // A refused file leaves the session as it was; a session the device
        // dropped is logged out, so that the next batch logs in again.
        const bool gone = imported || !batch::SessionAlive(handle);
        platform::CallOnGuiThread([page, &mac, handle, imported, gone] {
            if (gone) page->LogOut(mac, handle);
            page->SetItemResult(page->ItemOfMac(mac),
                                imported ? LANGKEY("tx.success") : LANGKEY("tx.fail"));
        });
    }
    Summary();
    platform::CallOnGuiThread([page] { page->EndBatch(page->m_bImportingConfig); });
    return 0;
}

// ---------------------------------------------------------------------------
// Upgrade

LRESULT CDlgOperate::OnBatchUpgrade() {
    std::vector<DeviceRecord> targets;
    if (!AcceptRequest(m_bUpgrading, "upgrade", &targets)) return -1;
    RestoreTouchedItems();
    // The counters get the total before the thread starts, so that even a device failing at once
    // is counted against the right number.
    m_counters.Start(m_nTotal);
    m_strFirmwarePath = m_dlgUpgrade->m_strUpgradeFile;
    if (m_upgradeThread.joinable()) m_upgradeThread.join();
    m_upgradeTargets = std::move(targets);
    ++m_nWorkersRunning;
    m_upgradeThread = std::thread([this] {
        UpgradeThreadProc(this);
        --m_nWorkersRunning;
    });
    return 1;
}

// Asks once for a user and password, starts one upgrade session per device and then ends, usually
// long before the sessions do. Each session is handed to the GUI thread through m_polled, and
// PollUpgrades and CheckStalls bring it to its end.
int CDlgOperate::UpgradeThreadProc(CDlgOperate* page) {
    std::string user, password;
    const int answer = platform::CallOnGuiThread([&]() {
        CDlgLoginLocal dlg(nullptr);
        dlg.m_strTitle = CLanguage::Text(LANGKEY("msg.Login_first"));
        dlg.m_bShowIp = false;
        const int r = dlg.DoModal();
        if (r == IDOK) {
            user = dlg.m_utf8User;
            password = dlg.m_utf8Password;
        }
        return r;
    });
    // Nothing has been started yet at this point, so a cancelled login only has to end the batch.
    if (answer != IDOK) {
        platform::CallOnGuiThread([page] { page->EndBatch(page->m_bUpgrading); });
        return -2;
    }
    bool summaryMine = false;
    for (const DeviceRecord& target : page->m_upgradeTargets) {
        const std::string& mac = target.mac;
        const bool found = platform::CallOnGuiThread([page, &mac] {
            DeviceRecord* r = page->FindRecord(mac);
            if (r) r->batchTouched = 1;
            return r != nullptr;
        });
        // Zero means no session: it stays so if the record is gone and counts as a failed start
        // below.
        int session = 0;
        if (found) {
            const std::string key =
                Tool::GetCgiPasswordKey(target.ip, 443, user, password, target.httpPort);
            const std::string address = batch::UpgradeAddress(
                target.model, user, password, target.ip, target.tcpPort, target.httpPort);
            session = batch::StartUpgradeSession(address, key, page->m_strFirmwarePath, page);
        }
        // The record is looked up once more, since it may have gone while the session was being
        // started. The percentage and the tick count are reset with the handle, so the timers
        // start from zero for this session.
        const bool attached = platform::CallOnGuiThread([page, &mac, session] {
            DeviceRecord* r = page->FindRecord(mac);
            if (!r || !session) {
                page->SetItemResult(page->ItemOfMac(mac), LANGKEY("tx.fail"));
                return false;
            }
            r->upgradePercent = 0;
            r->upgradeStallTicks = 0;
            r->upgradeHandle = session;
            // In tree order: the batch's devices are in it, and attach in it.
            page->m_polled.push_back({mac, QString::fromUtf8(r->ip.c_str())});
            return true;
        });
        if (!attached) {
            // A session that found no record belongs to nobody else, so it must be ended here. The
            // device counts as failed, or the batch would never reach its total.
            if (session) batch::EndUpgradeSession(session);
            if (page->m_counters.AddFailed()) summaryMine = true;
        }
    }
    // The last device may be counted here or in EndUpgrade on the GUI thread. The counter call
    // that returns true owes the summary and EndBatch, and the other side then leaves them alone.
    if (summaryMine || page->m_counters.ClaimIfComplete()) {
        Summary();
        platform::CallOnGuiThread([page] { page->EndBatch(page->m_bUpgrading); });
    }
    return 0;
}

void CDlgOperate::OnTimer(int id) {
    if (id == kStallTimer)
        CheckStalls();
    else if (id == kPollTimer)
        PollUpgrades();
}

// Settles one session: queues it for stopping, shows the result, clears the record and logs out.
// True means that this was the last device and the batch has ended, so the caller must return at
// once and use none of its pointers again.
bool CDlgOperate::EndUpgrade(QTreeWidgetItem* item, DeviceRecord* record, bool succeeded) {
    // Stopping a session waits for its worker: not on the GUI thread, whose
    // poll goes on over the other sessions (StopEndedSessions).
    m_endedSessions.push_back(record->upgradeHandle);
    // The session leaves the polled list here, which ends the life of any reference PollUpgrades
    // holds to that entry.
    m_polled.erase(std::remove_if(m_polled.begin(), m_polled.end(),
                                  [&](const PolledSession& p) { return p.mac == record->mac; }),
                   m_polled.end());
    SetItemResult(item, succeeded ? LANGKEY("tx.success") : LANGKEY("tx.fail"));
    record->upgradeItem = 0;
    record->upgradePercent = 0;
    record->upgradeStallTicks = 0;
    record->upgradeHandle = 0;
    LogOut(record->mac, record->loginHandle);
    m_treeDevices->viewport()->update();
    if (!(succeeded ? m_counters.AddSucceeded() : m_counters.AddFailed())) return false;
    // Handed over before the summary, so the ended sessions do not wait until the user closes the
    // box.
    StopEndedSessions();
    FinishUpgradeBatch();
    return true;
}

void CDlgOperate::FinishUpgradeBatch() {
    // The records stay held while the box is open: a search would take them
    // (and the tree's items) from under the poll that shows it.
    Summary();
    EndBatch(m_bUpgrading);
}

void CDlgOperate::PollUpgrades() {
    // The new progress texts reach the tree together, and it repaints once:
    // a notice per item cost more than the rest of the tick.
    std::vector<std::pair<QTreeWidgetItem*, QString>> texts;
    texts.reserve(m_polled.size());
    const auto showTexts = [this, &texts] {
        if (texts.empty()) return;  // nothing changed, or no tree built yet
        m_treeDevices->SetItemTexts(texts);
        texts.clear();
    };
    // Only the devices with a session: a tick reads no record, and makes no
    // text of a MAC, for the rest of the tree (all of it between batches).
    for (size_t i = 0; i < m_polled.size();) {
        PolledSession& polled = m_polled[i];
        DeviceRecord* record = FindRecord(polled.mac);
        QTreeWidgetItem* item = ItemOfMac(polled.mac);
        // The session is over or the record is gone. i is not raised after the erase, because the
        // next entry has moved into this place.
        if (!record || !record->upgradeHandle) {
            m_polled.erase(m_polled.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (!item) {  // not in the tree: not polled
            ++i;
            continue;
        }
        const int progress = KXUpgradeGetProgress(record->upgradeHandle);
        const int status = KXUpgradeGetStatus(record->upgradeHandle);
        // Logged when the status changes (the first poll included), with the
        // progress it has then: each session's start, write and end. A line
        // for every step of the progress cost two writes per session at each
        // tick of a batch that moves.
        if (status != polled.loggedStatus) {
            KXPrintf("============>progress:%d", progress);
            KXPrintf("============>status:%d", status);
            polled.loggedStatus = status;
        }
        if (status == KXUPGRADE_STATUS_SENDING || status == KXUPGRADE_STATUS_FLASHING) {
            ++i;
            // An unchanged percentage leaves the tick count alone, and that is how CheckStalls
            // notices a session that stands still.
            if (progress == record->upgradePercent) continue;
            record->upgradeStallTicks = 0;
            record->upgradePercent = progress;
            // The result a former batch left on the item goes with its first
            // progress.
            if (!polled.showsProgress) item->setData(0, kResultKeyRole, QVariant());
            polled.showsProgress = true;
            // A device that cannot tell its progress (-1) shows no number; the
            // stall check ends it at its next tick.
            char digits[12];
            const auto digitsEnd = std::to_chars(digits, digits + sizeof digits, progress).ptr;
            texts.emplace_back(item, progress < 0
                                         ? polled.ip
                                         : polled.ip % QLatin1String("  ") %
                                               QLatin1String(digits, digitsEnd) % QLatin1Char('%'));
        } else if (status == KXUPGRADE_STATUS_FINISHED || status == KXUPGRADE_STATUS_FAILED) {
            // Shown first, because EndUpgrade may open the summary and this method then returns;
            // the texts gathered so far in this tick would be lost.
            showTexts();
            // Takes the session off m_polled: the next one is at i now.
            if (EndUpgrade(item, record, status == KXUPGRADE_STATUS_FINISHED)) return;
        } else {
            // Any other status is only waited out. The tick count is not reset, so a session that
            // stays there is ended by CheckStalls.
            ++i;
        }
    }
    showTexts();
    StopEndedSessions();
}

void CDlgOperate::StopEndedSessions() {
    if (m_endedSessions.empty()) return;
    // The list moves into the job, which ends the sessions away from the GUI thread.
    m_stopper.Post([sessions = std::move(m_endedSessions)] {
        for (int session : sessions) batch::EndUpgradeSession(session);
    });
    // A vector that was moved from has no promised content, so it is emptied explicitly before new
    // sessions are added.
    m_endedSessions.clear();
}

void CDlgOperate::CheckStalls() {
    if (!m_bUpgrading || !m_hRootItem) return;
    // Items and MACs are gathered before anything is ended, so the loop below does not depend on
    // the tree while EndUpgrade works on it.
    std::vector<std::pair<QTreeWidgetItem*, std::string>> items;
    for (int i = 0; i < m_hRootItem->childCount(); ++i)
        items.emplace_back(m_hRootItem->child(i), MacOf(m_hRootItem->child(i)));
    for (const auto& [item, mac] : items) {
        DeviceRecord* record = FindRecord(mac);
        if (!record || !record->upgradeHandle) continue;
        // A progress of -1 fails at once. Otherwise the second tick without a change does it: the
        // count goes from 0 to 1, then to 2. A still session therefore lasts between one and two
        // stall intervals, depending on when its last change fell.
        if ((record->upgradePercent == -1 || ++record->upgradeStallTicks >= 2) &&
            EndUpgrade(item, record, false))
            return;
    }
    StopEndedSessions();
}

// The messages registered in the constructor arrive here as Qt events; whatever Dispatch does not
// take goes on to QWidget.
void CDlgOperate::customEvent(QEvent* event) {
    if (!m_messages.Dispatch(event)) QWidget::customEvent(event);
}
