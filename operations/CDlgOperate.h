// The batch page: the devices of the last search as a tree with check boxes,
// five request pages, and the batches they ask for over the checked devices
// (reboot, default settings, ports, passwords, configuration import and
// firmware upgrade), each device's result written into its tree item.
//
// Busy flags: one per batch kind, set when a request is accepted and cleared
// when its batch ends, after its summary box; everything that would collide
// with a batch (the device list's commands, Quit, the request pages, Find and
// All) refuses while any is set. For the same span the batch holds the
// records of its devices through the record owner (RecordOwner.h), so no
// search replaces them and no command of the device list changes them; a
// batch that runs on the GUI thread keeps every other command off while it
// waits for a device (CommandGate.h), and the request pages, Find and All
// refuse while a command of the device list runs.
//
// A batch copies its devices' records when it is accepted, on the GUI thread,
// and works on those copies (address, ports, login); it comes back to the
// map's record only by MAC, on the GUI thread, to write a result. The reboot,
// default, port and password batches run on the GUI thread inside the
// request; the upgrade and import run on workers that never touch a record
// or the tree but through calls on the GUI thread.
//
// The upgrade's counters live in m_counters: every change and every
// completion test is made under its lock, and exactly one of the worker, the
// polls and the stall check shows the batch's summary.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "BatchRequests.h"
#include "BatchRules.h"
#include "DeviceRecord.h"
#include "KXObject.h"
#include "RecordOwner.h"
#include "SerialWorker.h"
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
    // The outcome of one device's operation: the key its item shows. device
    // is the batch's copy, logged in (its handle, user and password); what
    // the operation changes in the map's record it finds by MAC. The device
    // calls run off the GUI thread (WaitOffGuiThread).
    using DeviceOperation = std::function<const char*(DeviceRecord& device)>;

    void PlacePage();
    void CreateControls();
    void CreatePages();
    // Acceptance: at least one checked device that has a record, a main
    // window and a root.
    // On success: copies of the checked devices' records in targets (tree
    // order), m_nTotal their number, flag set, and the records held for the
    // batch under name.
    bool AcceptRequest(std::atomic<bool>& flag, const char* name,
                       std::vector<DeviceRecord>* targets);
    // The batch has ended (GUI thread): its flag cleared, its records free.
    void EndBatch(std::atomic<bool>& flag);
    // Logs each target in and runs op on it (GUI thread). Returns false when
    // the login dialog was cancelled (batch ended, no summary); else shows
    // the summary and ends the batch.
    // beforeSummary runs after the last device, before the summary box.
    bool RunDeviceLoop(std::atomic<bool>& flag, std::vector<DeviceRecord>& targets,
                       const DeviceOperation& op, const std::function<void()>& beforeSummary = {});
    // After a failed call: a session the device no longer serves (dropped by
    // a restart, cut or timed out) is logged out, so that the next batch
    // logs in again instead of failing on it.
    void DropIfGone(const DeviceRecord& device);
    // The MACs of the checked devices, in tree order.
    std::vector<std::string> CheckedMacs() const;
    DeviceRecord* FindRecord(const std::string& mac) const;
    CDlgDevInfo* DeviceList() const;
    // The device dropped its session (GUI thread): release the library's
    // handle and show mac's record as logged out.
    void LogOut(const std::string& mac, int loginHandle);
    // An upgrade session ended with succeeded or not (GUI thread). True when
    // that ended the batch: its records are free again, so the caller must
    // not go on over them.
    bool EndUpgrade(QTreeWidgetItem* item, DeviceRecord* record, bool succeeded);
    void FinishUpgradeBatch();
    void SetPageButtonStates();

    platform::UserMessageMap m_messages;
    platform::TimerSet m_timers;
    QString m_strIniPath;
    std::thread m_upgradeThread;
    std::thread m_importThread;
    // The child item of each MAC the tree shows (items are made and dropped
    // with the tree only: FilterTree and a search start).
    std::unordered_map<std::string, QTreeWidgetItem*> m_itemOfMac;
    // The running batch's hold on its records.
    RecordOwner::Hold m_batchHold;
    // The devices of the batch that runs on the GUI thread, and those of the
    // workers, copied when their batch was accepted (a worker's are read by
    // the worker alone until it ends).
    std::vector<DeviceRecord> m_targets;
    std::vector<DeviceRecord> m_importTargets;
    std::vector<DeviceRecord> m_upgradeTargets;
    std::atomic<int> m_nWorkersRunning{0};
    // The devices whose records hold an upgrade session, in tree order: the
    // ones the poll asks. A session's end takes its device off.
    struct PolledSession {
        std::string mac;
        // The record's address, for the progress texts (the batch holds the
        // record: its address stays as it is until the session ends).
        QString ip;
        int loggedStatus = -1;  // the status last written to the debug log
        bool showsProgress = false;
    };
    std::vector<PolledSession> m_polled;
    // Stops ended upgrade sessions off the GUI thread, one after another;
    // the page's end waits for it (no session outlives the page).
    SerialWorker m_stopper;
    // The sessions that ended in the running tick, handed to the stopper
    // together when the tick is over (or before its summary box). A stop
    // takes the library's locks that the tick's polls take, and joins the
    // library's thread of its session, whose stack's unmapping interrupts
    // every processor the program runs on: beside the tick, 64 stops made
    // the tick of their ends two to three times as dear.
    std::vector<int> m_endedSessions;
    void StopEndedSessions();
};
