// The IP-channel page of one recorder, inside CDlgDevsOperation: lists the
// recorder's IP channels, shows and edits one at a time (address, port, user,
// password), writes the table back (Save, ClearAll, Delete), shows the shown
// channel's connection state and the recorder's bandwidth once a second, and
// carries the recorder's camera search with Add and QuickSet.
//
// The page logs in through the device list (CDlgDevInfo::LoginDevice) and
// keeps one device connection and one web-CGI client for its life
// (RecorderChannels); m_bOpened tells the host whether that worked. Every
// rule it applies lives in ChannelRules. Messages are information boxes
// (CDlgTip). The two timers' reads run on workers, one of each at a time,
// so a recorder that answers slowly neither holds the window nor piles up
// reads.
//
// The host tells the page when its window closes (WindowClosed). A call that
// runs then still ends (the GUI thread waits for it in a nested loop, so the
// host's modal run ends after it), but leads to nothing: no box, no next
// step, no timer read.
#pragma once

#include <QString>
#include <QWidget>

#include <type_traits>
#include <vector>

#include "ChannelRules.h"
#include "GuiThread.h"
#include "RecorderChannels.h"
#include "SingleFlight.h"

class CMyColorListCtrlEx;
class CxSkinButton;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
struct DeviceRecord;
namespace platform {
class TimerSet;
}

class CDlgChannelSetting final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStateTimer = 1;
    static constexpr int kBandwidthTimer = 2;
    static constexpr int kTimerMs = 1000;

    // device: the recorder's record; it stays valid while the page lives.
    explicit CDlgChannelSetting(DeviceRecord* device, QWidget* parent = nullptr);
    ~CDlgChannelSetting() override;

    // Opens the recorder and fills the page; clears m_bOpened when it cannot
    // or when the window was closed meanwhile.
    void OnInitDialog();
    bool OpenDevice();
    void LoadChannel();
    void OnBnClickedRefresh() { LoadChannel(); }
    void OnBnClickedSave();
    void OnBnClickedClearAll();
    void OnBnClickedDelete();
    void OnBnClickedSearch();
    void OnBnClickedAdd();
    void OnBnClickedQuickSet();
    void OnLvnColumnclickSearchList(int column);
    bool IsIpUsed(const QString& address);
    void OnTimer(int id);
    // The state of channel as the status shows it ("Unknown" without a
    // connection, after a failed read, or for a channel the recorder has no
    // state for). The state timer runs it on a worker: it reaches the
    // recorder through the copy of the connection handle it is given only.
    static QString GetChannelStateText(KXHANDLE connection, int channel);
    void ApplyLanguage();
    // The host's window closed (its run ends): the timers stop, and from now
    // on no call starts and no box shows (see Call).
    void WindowClosed();

    // Whether a timer's read is still on (tests wait for it).
    bool IsStateReadRunning() const { return m_stateRead.Busy(); }
    bool IsBandwidthReadRunning() const { return m_bandwidthRead.Busy(); }
    RecorderChannels& Channels() { return m_channels; }

    bool m_bOpened = true;

private:
    void BuildControls();
    int SelectedChannel() const;
    void ShowBandwidth(bool show);
    // A failed write leaves the edit in the table in memory, where the next
    // write of another channel would carry it: read the table again, and
    // leave the fields with what the user typed.
    void DiscardFailedEdit();
    // Whether the table in memory is the recorder's as last read: when the
    // last read failed it is read again first, and nothing may be written
    // until that read succeeded (the user is told when it did not).
    bool TableReady();
    // An information box with key; none once the window is closed.
    void Say(const char* key);
    // Tells the user that a step failed: with key, or, when the recorder
    // could not be reached again after its connection ended, with that.
    void SayFailed(const char* key);
    // What Call gives once the window is closed.
    static constexpr int kWindowClosed = -1000;  // no KXCore result
    // Runs a call on the recorder (which may take seconds) off the GUI
    // thread: the window keeps painting meanwhile, takes no input, and its
    // timers skip their reads, so nothing else touches m_channels.
    //
    // Every step of an action that reaches the recorder or the user goes
    // through here or Say, so this is where a closed window ends an action:
    // a call asked for after the close does not run, and one under way when
    // the window closed gives kWindowClosed whatever the recorder answered.
    // Either way its caller takes its failure path, whose box Say drops and
    // whose further calls do not run.
    template <typename F>
    int Call(F&& f) {
        static_assert(std::is_same_v<std::invoke_result_t<F>, int>, "a KXCore result");
        if (m_bWindowClosed) return kWindowClosed;
        m_bCallRunning = true;
        setEnabled(false);
        const int result = platform::WaitOffGuiThread(std::forward<F>(f));
        setEnabled(true);
        m_bCallRunning = false;
        return m_bWindowClosed ? kWindowClosed : result;
    }

    DeviceRecord* m_pDevice;
    RecorderChannels m_channels;
    std::vector<channels::ProtocolEntry> m_protocols;
    std::vector<channels::FoundCamera> m_cameras;
    // The protocol Add chose for the shown channel since it was loaded; -1 none.
    int m_nAddProtocol = -1;
    // The table in memory is the recorder's as last read (see TableReady).
    bool m_bTableRead = false;
    // A call on the recorder runs (see Call).
    bool m_bCallRunning = false;
    // The host's window closed (see WindowClosed).
    bool m_bWindowClosed = false;

    platform::TimerSet* m_timers = nullptr;
    QFrame* m_frame = nullptr;
    QLabel* m_labelBandwidthIn = nullptr;
    QLabel* m_textBandwidthIn = nullptr;
    QLabel* m_labelBandwidthOut = nullptr;
    QLabel* m_textBandwidthOut = nullptr;
    QLabel* m_labelChannel = nullptr;
    QComboBox* m_comboChannel = nullptr;
    QLabel* m_labelIp = nullptr;
    QLineEdit* m_editIp = nullptr;
    QLabel* m_labelPort = nullptr;
    QLineEdit* m_editPort = nullptr;
    QLabel* m_labelUser = nullptr;
    QLineEdit* m_editUser = nullptr;
    QLabel* m_labelPassword = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QLabel* m_labelStatus = nullptr;
    QLabel* m_textStatus = nullptr;
    CxSkinButton* m_btnSearch = nullptr;
    CMyColorListCtrlEx* m_listSearch = nullptr;
    CxSkinButton* m_btnQuickSet = nullptr;
    CxSkinButton* m_btnAdd = nullptr;
    CxSkinButton* m_btnClearAll = nullptr;
    CxSkinButton* m_btnDelete = nullptr;
    CxSkinButton* m_btnSave = nullptr;
    CxSkinButton* m_btnRefresh = nullptr;

    // Last members: destroyed first, after the destructor has closed the
    // connection their workers may wait on.
    SingleFlight m_stateRead;
    SingleFlight m_bandwidthRead;
};
