// The program's one top-level window: a frameless window with a dark 60-pixel
// header (logo, product name, caption buttons) over the pages, which it owns
// for its whole life. It also holds what several parts of the program share:
// the devices of the last search, the search buffer, the pending logouts and
// the configuration values (AppConfig). Other windows reach it through
// g_pMainDlg.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <atomic>
#include <thread>
#include <vector>

#include "AppConfig.h"
#include "DeviceRecord.h"
#include "IMainWindow.h"
#include "Provisioning.h"
#include "RecordOwner.h"
#include "SearchPeriod.h"
#include "SearchSession.h"
#include "SurfacePages.h"
#include "Timers.h"
#include "UserMessages.h"

class CDlgCapacityCalculator;
class CDlgOperate;
class CDlgDevInfo;
class CDlgMainMenu;
class CDlgSetting;
class CxSkinButton;
class QLabel;

class CSweepsmithDlg : public QDialog, public AppConfig, public IMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 1211;
    static constexpr int kHeight = 700;
    static constexpr int kHeaderHeight = 60;
    static constexpr int kHeaderButtonSize = 20;  // the caption buttons are square
    static constexpr int kSearchTimer = 101;
    // The latest the first search waits for the window's first frame.
    static constexpr int kFirstSearchLatestMs = 1000;

    // exeDir: the folder whose "Config File" tree is read; empty means the
    // program's own folder (tests pass a folder of their own).
    explicit CSweepsmithDlg(const QString& exeDir = QString());
    ~CSweepsmithDlg() override;

    void LayoutHeader(const QRect& windowRect);

    // Commands and handlers. A search is asked of the record owner, which
    // starts it when nothing holds a record, else when the last holder lets
    // go; asked while a search runs, it is dropped.
    void OnBnClickedSearch();
    void OnTimer(int id);
    void OnBnClickedMax();
    void OnBnClickedMin();
    void OnBnClickedHelp();
    void OnBnClickedQuit();
    platform::LRESULT OnLanguageChanged(platform::WPARAM index, platform::LPARAM lParam);
    platform::LRESULT OnColumnsChanged(platform::WPARAM mask, platform::LPARAM);
    platform::LRESULT OnSearchStart(platform::WPARAM, platform::LPARAM);
    platform::LRESULT OnSearchPeriodChanged(platform::WPARAM period, platform::LPARAM);
    // From the search worker, on the GUI thread: the page on screen is rebuilt
    // at once, the other one when it next gets to its messages.
    platform::LRESULT OnSearchDone(platform::WPARAM generation, platform::LPARAM);

    // The search worker and its customer filter.
    static int SearchThreadProc(void* mainWindow);
    int FilterByCustomer(DeviceMap* devices);

    // The provisioning exchanges of the network settings of one device and
    // of the batch address setter. They run on a worker (see ModifyNetwork),
    // so they take nothing of the window: the sockets belong to the one
    // exchange that opened them, and the values are copies.
    // OpenConfigSockets binds them for the device's localIp and returns 1 or
    // -1 to -7.
    static int OpenConfigSockets(provisioning::SocketPair* sockets, const std::string& localIp);
    // The sockets must be open. V2: 1 the device answers from its new
    // address, -1 not located, not sent or not moved, -8 the first locate
    // request failed. V3: 1 confirmed, -1 refused or other values, -3 no
    // answer, -8 not sent.
    static int SendNetworkConfigV2(const provisioning::SocketPair& sockets, const DeviceRecord& newValues);
    static int SendNetworkConfigV3(const provisioning::SocketPair& sockets, const DeviceRecord& newValues);

    // What the pages may ask (IMainWindow).
    DeviceMap& Devices() override { return m_devices; }
    int ProbeCount() const override { return m_nProbeCount; }
    bool IsSearching() const override { return m_search.IsSearching(); }
    void AddPendingLogout(int loginHandle) override { m_pendingLogouts.push_back(loginHandle); }
    RecordOwner& Records() override { return m_records; }
    // One of the batch page's six jobs runs (none before the batch page exists).
    bool IsBatchBusy() const override;
    QObject* MainWindowObject() override { return this; }
    QObject* DeviceListPage() const override;
    QObject* BatchPage() const override;
    int ColumnMask() const override { return m_nColumnMask; }
    const QFont& LargeFont() const override { return m_fontLarge; }
    int ModifyNetworkV2(const DeviceRecord* newValues, const DeviceRecord* device) override;
    int ModifyNetworkV3(const DeviceRecord* newValues, const DeviceRecord* device) override;
    int RunCodecSetting(QWidget* parent, std::vector<CKXUrl>* devices, int* succeeded, int* failed) override;
    void RunChannelSetting(QWidget* parent, DeviceRecord* device) override;
    int RunModifyModel(QWidget* parent, const QString& mac, const QString& model, QString* newModel) override;
    void RunPreview(int loginHandle, const QString& ip, const QString& userName, const QString& password,
                    int tcpPort, int channel, int streamType, int httpPort) override;
    const QPixmap* PageLogo() const override { return m_hLogoBitmap.isNull() ? nullptr : &m_hLogoBitmap; }
    // A page or batch job that must finish before a quit.
    bool IsConfiguring() const;
    // Shows page 0 (device list), 3 (batch page) or 14 (calculator).
    void SwitchPage(int page);
    bool IsSearchTimerArmed() const { return m_timers.IsActive(kSearchTimer); }
    int SearchTimerInterval() const { return m_timers.Interval(kSearchTimer); }

    // Pages, in construction order.
    CDlgMainMenu* m_dlgMainMenu = nullptr;
    CDlgOperate* m_dlgOperate = nullptr;
    CDlgDevInfo* m_dlgDevInfo = nullptr;
    CDlgCapacityCalculator* m_dlgCapacity = nullptr;
    // The settings window, made on the first press of the strip's settings
    // button with the values of that moment, then kept until the end.
    CDlgSetting* m_dlgSetting = nullptr;
    CDlgSetting* SettingWindow();
    int m_nCurPage = 0;  // 0 device list, 3 batch page, 14 calculator
    QWidget* m_pCurPage = nullptr;

    // The one owner of the records: declared before the search whose records
    // it guards, and asked by every search start.
    RecordOwner m_records;
    // The search and its results, written by the search worker; the names
    // below are the session's members as the rest of the program knows them.
    SearchSession m_search;
    int& m_nProbeCount = m_search.ProbeCount();
    platform::ZeroedPages& m_probeResults = m_search.Results();  // 1024 records of 532 bytes
    DeviceMap& m_devices = m_search.Devices();
    std::vector<int>& m_pendingLogouts = m_search.PendingLogouts();
    int& m_nDeviceCount = m_search.DeviceCount();
    // Set on the GUI thread when a search is accepted, cleared by its worker.
    std::atomic<bool>& m_bSearching = m_search.SearchingFlag();

    QColor m_crText{255, 255, 255};
    QColor m_crBack{49, 49, 49};
    QFont m_fontLarge;
    QFont m_fontMedium;
    QIcon m_hIcon;
    QPixmap m_hLogoBitmap;
    QPixmap m_hHelpBitmap;  // empty until HelpBitmap() first reads it
    // "Help.bmp" at 640 x 528, read on the first call; empty when missing.
    const QPixmap& HelpBitmap();
    bool m_bMaximized = false;
    QRect m_rcRestore;

    // Header controls.
    CxSkinButton* m_btnQuit = nullptr;
    CxSkinButton* m_btnMax = nullptr;
    CxSkinButton* m_btnMin = nullptr;
    CxSkinButton* m_btnHelp = nullptr;
    QLabel* m_stLogo = nullptr;
    QLabel* m_stTitle = nullptr;

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnInitDialog();
    void LoadImages();
    void CreateHeader();
    void ArmSearchTimer();
    // Starts a search now: only the record owner calls this, when nothing
    // holds a record. The period counts from here.
    void BeginSearch();
    // The first search and the search timer, which OnInitDialog leaves to
    // the first paint (see paintEvent) or kFirstSearchLatestMs, whichever
    // comes first; later calls do nothing.
    void StartFirstSearch();
    // Opens the provisioning sockets, runs one exchange and closes them, on a
    // worker while the GUI thread's event loop runs (an exchange waits up to
    // 13 s). newValues and the device's localIp are copied before the wait;
    // neither record is read again. One exchange at a time: a second one,
    // started from that loop, finds the fixed reply port taken and fails
    // with -1 without touching the first one's sockets.
    int ModifyNetwork(const DeviceRecord* newValues, const DeviceRecord* device,
                      int (*exchange)(const provisioning::SocketPair&, const DeviceRecord&));
    // Quit's checks and question: true when the user confirmed the exit.
    bool ConfirmQuit();
    void PostToPages(unsigned msg, platform::WPARAM wParam, platform::LPARAM lParam, bool withSetting);

    platform::UserMessageMap m_messages;
    platform::TimerSet m_timers;
    std::thread m_searchThread;
    bool m_bCloseConfirmed = false;
    bool m_bFirstSearchDue = false;
    SurfacePages m_surface;
};
