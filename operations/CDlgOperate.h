// The batch page: the devices of the last search as a tree with check boxes,
// five request pages, and the batches they ask for over the checked devices
// (reboot, default settings, ports, passwords, configuration import and
// firmware upgrade), each device's result written into its tree item.
//
// Busy flags: one per batch kind, set when a request is accepted and cleared
// when its batch ends; everything that would collide with a batch (search,
// the device list's commands, Quit, the request pages, Find and All) refuses
// while any is set. The reboot, default, port and password batches run on the
// GUI thread inside the request; the upgrade and import run on workers that
// touch records and the tree only through calls on the GUI thread, and find a
// record again by its MAC after every wait.
//
// The upgrade's counters live in m_counters: every change and every
// completion test is made under its lock, and exactly one of the worker, the
// polls and the stall check shows the batch's summary.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BatchRequests.h"
#include "BatchRules.h"
#include "KXObject.h"
#include "Timers.h"
#include "UserMessages.h"

class CDlgConfiguration;
class CDlgDevInfo;
class CDlgModifyPassword;
class CDlgModifyPort;
class CDlgReboot;
class CDlgUpgrade;
class CMyTreeCtrl;
class CxSkinButton;
class QFrame;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;
struct DeviceRecord;

class CDlgOperate : public QWidget, public CKXObject {
    Q_OBJECT
public:
    static constexpr int kPageId = 3;
    static constexpr int kStallTimer = 1;
    static constexpr int kPollTimer = 2;
    // The timers' intervals; tests shorten them before the page is built.
    static inline int s_nStallIntervalMs = 30000;
    static inline int s_nPollIntervalMs = 1000;

    // configPath: Config.ini, for the password-rule switch and the port
    // page's defaults.
    CDlgOperate(QWidget* mainWindow, const QString& configPath);
    ~CDlgOperate() override;

    bool IsBusy() const;

    // Layout and texts.
    void LayoutControls();
    void ApplyTexts();
    void MovePage(QWidget* page) const;

    // Tree.
    void RebuildTree();
    void FilterTree(const std::string& text);
    void OnBnClickedFind();
    void OnBnClickedAll();
    void OnNMClickTree(QTreeWidgetItem* item, Qt::CheckState before);
    void SetItemResult(QTreeWidgetItem* item, const char* key);
    void RestoreTouchedItems();
    // The item that shows mac, or null.
    QTreeWidgetItem* ItemOfMac(const std::string& mac) const;

    // Page buttons.
    void ShowPage(int pageId);
    void OnBnClickedUpgradePage() { ShowPage(9); }
    void OnBnClickedConfigurationPage() { ShowPage(10); }
    void OnBnClickedPasswordPage() { ShowPage(7); }
    void OnBnClickedPortPage() { ShowPage(8); }
    void OnBnClickedRebootPage() { ShowPage(11); }

    // Requests.
    platform::LRESULT OnBatchReboot();
    platform::LRESULT OnBatchDefaultConfig();
    platform::LRESULT OnBatchModifyPort(const PortChangeRequest* request);
    platform::LRESULT OnBatchModifyPassword(const PasswordChangeRequest* request);
    platform::LRESULT OnBatchImportConfig();
    platform::LRESULT OnBatchUpgrade();

    // The loops.
    void RestoreDefaults();
    void RebootDevices();
    void ModifyPorts(const PortChangeRequest& request);
    void ChangePasswords(const std::string& oldPassword, const std::string& newPassword,
                         CDlgModifyPassword* page);
    static int ImportConfigThreadProc(CDlgOperate* page);
    static int UpgradeThreadProc(CDlgOperate* page);

    // Upgrade progress.
    void OnTimer(int id);
    void PollUpgrades();
    void CheckStalls();

    // Waits for the upgrade and import workers to end, delivering the calls
    // they make on the GUI thread meanwhile (tests, shutdown).
    void JoinWorkers();

    // Busy flags.
    std::atomic<bool> m_bRebooting{false};
    std::atomic<bool> m_bResetting{false};
    std::atomic<bool> m_bChangingPassword{false};
    std::atomic<bool> m_bChangingPort{false};
    std::atomic<bool> m_bUpgrading{false};
    std::atomic<bool> m_bImportingConfig{false};

    int m_nTotal = 0;
    batch::BatchCounters m_counters;
    std::string m_strFirmwarePath;
    std::string m_strConfigPath;
    bool m_bAllShown = true;
    // The last search ended while the page was hidden: its tree is built
    // when the page is shown.
    bool m_bTreeStale = false;
    bool m_bShowPasswordRule = false;
    QRect m_rcPage;
    int m_nCurPage = 0;
    QWidget* m_pCurPage = nullptr;

    // Controls: null until the page is first shown (CreateControls); the
    // messages it gets while hidden only mark the tree for rebuilding.
    CMyTreeCtrl* m_treeDevices = nullptr;
    QTreeWidgetItem* m_hRootItem = nullptr;
    QLineEdit* m_editFind = nullptr;
    CxSkinButton* m_btnFind = nullptr;
    CxSkinButton* m_btnAll = nullptr;
    QLabel* m_stLeftPanel = nullptr;
    QLabel* m_stRightPanel = nullptr;
    QFrame* m_stSeparator = nullptr;
    QLabel* m_stTitleMarker = nullptr;
    QLabel* m_stTitle = nullptr;
    CxSkinButton* m_btnUpgrade = nullptr;
    CxSkinButton* m_btnConfiguration = nullptr;
    CxSkinButton* m_btnPassword = nullptr;
    CxSkinButton* m_btnPort = nullptr;
    CxSkinButton* m_btnReboot = nullptr;
    // The request pages: null until the page is first shown (CreatePages).
    CDlgModifyPassword* m_dlgModifyPassword = nullptr;
    CDlgModifyPort* m_dlgModifyPort = nullptr;
    CDlgUpgrade* m_dlgUpgrade = nullptr;
    CDlgConfiguration* m_dlgConfiguration = nullptr;
    CDlgReboot* m_dlgReboot = nullptr;

protected:
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The outcome of one device's operation: the key its item shows.
    using DeviceOperation = std::function<const char*(DeviceRecord* record)>;

    void PlacePage();
    void CreateControls();
    void CreatePages();
    // Acceptance: at least one checked device, a main window and a root.
    // Sets m_nTotal on success.
    bool AcceptRequest();
    // Logs each checked device in and runs op on it (GUI thread). Returns
    // false when the login dialog was cancelled (flag cleared, no summary);
    // else shows the summary and clears flag.
    bool RunDeviceLoop(std::atomic<bool>& flag, const DeviceOperation& op);
    // The MACs of the checked devices, in tree order.
    std::vector<std::string> CheckedMacs() const;
    DeviceRecord* FindRecord(const std::string& mac) const;
    CDlgDevInfo* DeviceList() const;
    // The device dropped its session: release the library's handle and show
    // the record as logged out.
    void LogOut(DeviceRecord* record);
    // An upgrade session ended with succeeded or not (GUI thread).
    void EndUpgrade(QTreeWidgetItem* item, DeviceRecord* record, bool succeeded);
    void FinishUpgradeBatch();
    void SetPageButtonStates();

    platform::UserMessageMap m_messages;
    platform::TimerSet m_timers;
    QString m_strIniPath;
    std::thread m_upgradeThread;
    std::thread m_importThread;
    std::atomic<int> m_nWorkersRunning{0};
};
