/*
 * Shows and edits which camera each channel of one recorder uses. Construction only builds the
 * controls; OnInitDialog logs in, opens the connection, fills the channel list and then starts the
 * two timers. An edit changes entries of the table held by m_channels and sends it back with
 * WriteTable; success reloads the channel, failure rereads the table. m_bTableRead tells whether
 * that table came from a successful read, m_bCallRunning keeps handlers and timer ticks out while
 * a call runs, and m_bWindowClosed stops message boxes and timed reads once the window is closed.
 */
#include "CDlgChannelSetting.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "CDlgDevInfo.h"
#include "CDlgTip.h"
#include "CMyColorListCtrlEx.h"
#include "CodePage.h"
#include "CxSkinButton.h"
#include "DeviceRecord.h"
#include "IMainWindow.h"
#include "Language.h"
#include "Skins.h"
#include "Timers.h"

namespace {

// The page is laid out in fixed coordinates. The list ends at 30 + 940 = 970, and the right-hand
// buttons are placed back from that edge, so a button 110 wide starts at 860.
constexpr int kPageWidth = 1000;
constexpr int kPageHeight = 600;
constexpr int kLabelX = 30;
constexpr int kLabelWidth = 190;
constexpr int kFieldX = 230;
constexpr int kFieldWidth = 220;
constexpr int kRightLabelX = 500;
constexpr int kRightFieldX = 670;
constexpr int kRowHeight = 26;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 32;
constexpr int kListX = 30;
constexpr int kListWidth = 940;

}  // namespace

// The device record is only pointed to, not owned: the destructor leaves it alone, so it has to
// outlive its use here.
CDlgChannelSetting::CDlgChannelSetting(DeviceRecord* device, QWidget* parent)
    : QWidget(parent), m_pDevice(device) {
    setObjectName(QStringLiteral("CDlgChannelSetting"));
    BuildControls();
}

CDlgChannelSetting::~CDlgChannelSetting() {
    // A timer's read may wait on the connection or the web service: closing
    // the one and aborting the other end those waits at once, so the workers
    // are done before the objects they use go.
    if (m_timers) {
        // The timers stop first, so that no tick starts a new read after the joins below.
        m_timers->KillTimer(kStateTimer);
        m_timers->KillTimer(kBandwidthTimer);
    }
    m_channels.CloseDevice();
    m_channels.AbortCgi();
    // The reads capture this page and the handles, so both joins must come before the members are
    // destroyed.
    m_stateRead.Join();
    m_bandwidthRead.Join();
}

void CDlgChannelSetting::BuildControls() {
    resize(kPageWidth, kPageHeight);
    m_frame = new QFrame(this);
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setGeometry(10, 5, kPageWidth - 20, kPageHeight - 10);

    auto label = [this](const char* name, int x, int y, int width) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, width, kRowHeight);
        return l;
    };
    auto edit = [this](const char* name, int x, int y) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(x, y, kFieldWidth, kRowHeight);
        return e;
    };
    auto button = [this](const char* name, int x, int y) {
        auto* b = new CxSkinButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->SetSkin(skins::kStandardSkin);
        b->setGeometry(x, y, kButtonWidth, kButtonHeight);
        // Enter must not press the focused button: the page has no default
        // action.
        b->setAutoDefault(false);
        return b;
    };

    // Object names are set on the controls so that they can be found by name; the visible texts
    // come later from ApplyLanguage.
    m_labelBandwidthIn = label("labelBandwidthIn", kLabelX, 20, kLabelWidth);
    m_textBandwidthIn = label("textBandwidthIn", kFieldX, 20, 400);
    m_labelBandwidthOut = label("labelBandwidthOut", kLabelX, 50, kLabelWidth);
    m_textBandwidthOut = label("textBandwidthOut", kFieldX, 50, 400);

    m_labelChannel = label("labelChannel", kLabelX, 90, kLabelWidth);
    m_comboChannel = new QComboBox(this);
    m_comboChannel->setObjectName(QStringLiteral("comboChannel"));
    m_comboChannel->setGeometry(kFieldX, 90, kFieldWidth, kRowHeight);

    m_labelIp = label("labelIp", kLabelX, 130, kLabelWidth);
    m_editIp = edit("editIp", kFieldX, 130);
    // Each number is optional and limited to 0 to 255, with at most three dots, so an address can
    // be typed step by step: "192.168." is accepted, "256" and "1.2.3.4.5" are not. An unfinished
    // address therefore passes the validator too.
    static const QRegularExpression kPartialAddress(QStringLiteral(
        R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)?\.){0,3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)?$)"));
    m_editIp->setValidator(new QRegularExpressionValidator(kPartialAddress, m_editIp));
    m_editIp->setMaxLength(15);
    m_labelPort = label("labelPort", kRightLabelX, 130, 160);
    m_editPort = edit("editPort", kRightFieldX, 130);

    m_labelUser = label("labelUser", kLabelX, 170, kLabelWidth);
    m_editUser = edit("editUser", kFieldX, 170);
    m_labelPassword = label("labelPassword", kRightLabelX, 170, 160);
    m_editPassword = edit("editPassword", kRightFieldX, 170);
    m_editPassword->setEchoMode(QLineEdit::Password);

    m_labelStatus = label("labelStatus", kLabelX, 210, kLabelWidth);
    m_textStatus = label("textStatus", kFieldX, 210, 500);

    m_btnSearch = button("buttonSearch", kListX + kListWidth - kButtonWidth, 245);
    m_listSearch = new CMyColorListCtrlEx(this);
    m_listSearch->setObjectName(QStringLiteral("listSearch"));
    m_listSearch->setGeometry(kListX, 285, kListWidth, 200);
    m_btnQuickSet = button("buttonQuickSet", kListX + kListWidth - 2 * kButtonWidth - 10, 495);
    m_btnAdd = button("buttonAdd", kListX + kListWidth - kButtonWidth, 495);

    const int bottom = kPageHeight - kButtonHeight - 20;
    m_btnClearAll = button("buttonClearAll", kListX, bottom);
    m_btnDelete = button("buttonDelete", kListX + kButtonWidth + 10, bottom);
    m_btnSave = button("buttonSave", kListX + kListWidth - 2 * kButtonWidth - 10, bottom);
    m_btnRefresh = button("buttonRefresh", kListX + kListWidth - kButtonWidth, bottom);

    // activated comes only from a choice of the user, so filling the combo box and setting its
    // index in OpenDevice do not start a load of their own.
    connect(m_comboChannel, qOverload<int>(&QComboBox::activated), this,
            [this](int) { LoadChannel(); });
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgChannelSetting::OnBnClickedSave);
    connect(m_btnClearAll, &QPushButton::clicked, this, &CDlgChannelSetting::OnBnClickedClearAll);
    connect(m_btnDelete, &QPushButton::clicked, this, &CDlgChannelSetting::OnBnClickedDelete);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgChannelSetting::OnBnClickedRefresh);
    connect(m_btnSearch, &QPushButton::clicked, this, &CDlgChannelSetting::OnBnClickedSearch);
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgChannelSetting::OnBnClickedAdd);
    connect(m_btnQuickSet, &QPushButton::clicked, this, &CDlgChannelSetting::OnBnClickedQuickSet);
    connect(m_listSearch, &CMyColorListCtrlEx::columnClicked, this,
            &CDlgChannelSetting::OnLvnColumnclickSearchList);

    // Created after the controls that a tick writes to. No timer runs until OnInitDialog has
    // opened the device.
    m_timers = new platform::TimerSet([this](int id) { OnTimer(id); }, this);
}

// The closed flag is tested after OpenDevice because the window can be closed while that runs. On
// either failure no column is inserted and no timer started.
void CDlgChannelSetting::OnInitDialog() {
    // A window closed while it opened is not to be shown: the host's run is
    // over before it began.
    if (!OpenDevice() || m_bWindowClosed) {
        m_bOpened = false;
        return;
    }
    for (const ListColumnInfo& c : g_ChannelSearchColumns)
        m_listSearch->InsertColumn(c.index, QString::fromUtf8(c.textKey), Qt::AlignCenter, c.width);
    // The columns were inserted with their text keys; this replaces the keys with the texts in the
    // current language and hides the bandwidth row until a read succeeds.
    ApplyLanguage();
    m_timers->SetTimer(kStateTimer, kTimerMs);
    m_timers->SetTimer(kBandwidthTimer, kTimerMs);
}

// Works in steps that each need the one before: log in, open the recorder with the record, read
// its facts, fill the channel list, load the first channel. Returns false at the first step that
// fails.
bool CDlgChannelSetting::OpenDevice() {
    if (!m_pDevice) return false;
    auto* list = g_pMainDlg ? qobject_cast<CDlgDevInfo*>(g_pMainDlg->DeviceListPage()) : nullptr;
    int result = -1;
    if (list) {
        bool ask = true;
        int error = 0;
        std::string user, password, verifyCode;
        // The record pointer is passed by address, so the login can put another record in its
        // place; what follows must read the record through m_pDevice and not through an earlier
        // copy of the pointer.
        result = list->LoginDevice(&ask, &m_pDevice, &error, &user, &password, &verifyCode);
    } else {
        // Without a device list there is no one to log in through: the
        // record must carry a login already.
        result = m_pDevice->loggedIn == 1 ? 1 : -1;
    }
    // A result of -2 ends the opening without a message, whereas -1 is reported as a failed login.
    if (result == -2) return false;
    if (result == -1) {
        Say(LANGKEY("info.Login_fail"));
        return false;
    }
    if (m_pDevice->userName.empty()) return false;
    // Said as what failed: the login, or the recorder after it.
    const int opened = Call([this, record = *m_pDevice] { return m_channels.Open(record); });
    if (opened != KXCORE_OK) {
        Say(opened == KXCORE_ERR_LOGIN ? LANGKEY("info.Login_fail") : LANGKEY("tx.fail"));
        return false;
    }
    // Without the recorder's facts there is no channel to show.
    if (Call([this] { return m_channels.ReadInfo(); }) != KXCORE_OK) {
        Say(LANGKEY("info.channel_table_unreadable"));
        return false;
    }
    // The list counts from 1 for the user, while the item data keeps the channel number from 0:
    // channel 0 is shown as "1-" and the network text. Code that needs the channel must take the
    // data, not the text.
    m_comboChannel->clear();
    const QString network = CLanguage::Text("menu.Network");
    for (int ch = 0; ch < m_channels.IpChannelCount(); ++ch)
        m_comboChannel->addItem(QStringLiteral("%1-").arg(ch + 1) + network, ch);
    if (m_comboChannel->count() > 0) m_comboChannel->setCurrentIndex(0);
    LoadChannel();
    return true;
}

// Returns -1 when nothing is selected, as with a recorder without IP channels. Callers that edit
// pass it on to Entry and check the result for null.
int CDlgChannelSetting::SelectedChannel() const {
    const QVariant data = m_comboChannel->currentData();
    return data.isValid() ? data.toInt() : -1;
}

// Rereads the whole table and not just one entry, so the fields show what the recorder holds now.
// The handlers call it after a successful write, which replaces the typed values with the stored
// ones.
void CDlgChannelSetting::LoadChannel() {
    const int channel = SelectedChannel();
    if (m_bCallRunning || !m_channels.IsOpen()) return;
    m_channels.EnsureCgi(*m_pDevice);
    m_bTableRead = Call([this] { return m_channels.ReadTable(); }) == KXCORE_OK;
    // A protocol taken over from the search belongs to the channel it was added for; without this
    // reset, a save of the next channel would write it there.
    m_nAddProtocol = -1;
    if (!m_bTableRead) {
        // Fields of a table never read would be taken for the recorder's.
        SayFailed(LANGKEY("info.channel_table_unreadable"));
        return;
    }
    const CKXSingleChnSetting* entry = m_channels.Entry(channel);
    if (!entry) return;
    // An entry can give null for its texts; the field is then emptied instead of converting a null
    // pointer.
    m_editIp->setText(entry->GetIP() ? platform::FromAnsi(entry->GetIP()) : QString());
    m_editPort->setText(QString::number(entry->GetPort()));
    m_editUser->setText(
        platform::FromAnsi(entry->GetDeviceUserName() ? entry->GetDeviceUserName() : ""));
    m_editPassword->setText(
        platform::FromAnsi(entry->GetDevicePassword() ? entry->GetDevicePassword() : ""));
    // Search, Add and QuickSet work with this copy, so the protocols they know are those of the
    // last successful load.
    m_protocols = m_channels.Protocols();
}

// After a failed write the local table still holds the changed entries, and a later save would
// send them along. Reading again replaces them; if that fails too, m_bTableRead turns false and
// TableReady has to read before the next edit.
void CDlgChannelSetting::DiscardFailedEdit() {
    m_bTableRead = Call([this] { return m_channels.ReadTable(); }) == KXCORE_OK;
}

// Reads only when the last read failed, otherwise the table in hand is used. The user is told of a
// failure here, so callers just return on false.
bool CDlgChannelSetting::TableReady() {
    if (!m_channels.IsOpen()) return false;
    if (!m_bTableRead) m_bTableRead = Call([this] { return m_channels.ReadTable(); }) == KXCORE_OK;
    if (!m_bTableRead) SayFailed(LANGKEY("info.channel_table_unreadable"));
    return m_bTableRead;
}

void CDlgChannelSetting::Say(const char* key) {
    // A box after the close would stand over no window.
    if (m_bWindowClosed) return;
    CDlgTip::Message(QString::fromUtf8(key), 0x40);
}

// A connection that could not be opened again explains the failure better than the step that met
// it, so its message takes the place of key.
void CDlgChannelSetting::SayFailed(const char* key) {
    Say(m_channels.ReopenFailed() ? LANGKEY("info.login_con_host") : key);
}

void CDlgChannelSetting::OnBnClickedSave() {
    if (m_bCallRunning) return;
    int port = 0;
    // The port is checked before the table is touched, so a refused value leaves the entry
    // unchanged.
    if (!channels::PortFromField(m_editPort->text(), &port)) {
        Say(LANGKEY("PortOutOfRange"));
        return;
    }
    if (!TableReady()) return;
    CKXSingleChnSetting* entry = m_channels.Entry(SelectedChannel());
    if (!entry) {
        Say(LANGKEY("SaveFail"));
        return;
    }
    // These calls change only the local table; the recorder learns of them with WriteTable below.
    entry->SetIP(channels::AddressFromField(m_editIp->text()).c_str());
    entry->SetPort(port);
    entry->SetDeviceUserName(platform::ToAnsi(m_editUser->text()).c_str());
    entry->SetDevicePassword(platform::ToAnsi(m_editPassword->text()).c_str());
    // -1 means that no protocol was taken over from the search, and the entry keeps the one it
    // has.
    if (m_nAddProtocol >= 0) entry->SetProtocol(m_nAddProtocol);
    if (Call([this] { return m_channels.WriteTable(); }) == KXCORE_OK) {
        Say(LANGKEY("SaveSuccess"));
        LoadChannel();
    } else {
        SayFailed(LANGKEY("SaveFail"));
        DiscardFailedEdit();
    }
}

// Reads the table afresh even when one is at hand, so that writing it back does not return older
// values for the fields that are not cleared.
void CDlgChannelSetting::OnBnClickedClearAll() {
    if (m_bCallRunning || !m_channels.IsOpen()) return;
    m_bTableRead = Call([this] { return m_channels.ReadTable(); }) == KXCORE_OK;
    if (!m_bTableRead) {
        SayFailed(LANGKEY("info.channel_table_unreadable"));
        return;
    }
    // Every channel is cleared or none: a table without an entry for one of
    // them is left as the recorder has it.
    std::vector<CKXSingleChnSetting*> entries;
    for (int i = 0; i < m_comboChannel->count(); ++i) {
        CKXSingleChnSetting* entry = m_channels.Entry(m_comboChannel->itemData(i).toInt());
        if (!entry) {
            Say(LANGKEY("ClearFail"));
            return;
        }
        entries.push_back(entry);
    }
    // Only now, with an entry found for each channel, is the table changed. Clearing empties the
    // address alone; port, user and password stay in the entry.
    for (CKXSingleChnSetting* entry : entries) entry->SetIP("");
    if (Call([this] { return m_channels.WriteTable(); }) == KXCORE_OK) {
        Say(LANGKEY("ClearSuccess"));
        LoadChannel();
    } else {
        SayFailed(LANGKEY("ClearFail"));
        DiscardFailedEdit();
    }
}

void CDlgChannelSetting::OnBnClickedDelete() {
    if (m_bCallRunning || !TableReady()) return;
    CKXSingleChnSetting* entry = m_channels.Entry(SelectedChannel());
    if (!entry) {
        Say(LANGKEY("DeleteFail"));
        return;
    }
    // A channel is deleted by emptying its address, as in OnBnClickedClearAll; the entry itself
    // stays in the table.
    entry->SetIP("");
    if (Call([this] { return m_channels.WriteTable(); }) == KXCORE_OK) {
        Say(LANGKEY("DeleteSuccess"));
        LoadChannel();
    } else {
        SayFailed(LANGKEY("DeleteFail"));
        DiscardFailedEdit();
    }
}

// The button is disabled and the list's redrawing switched off for the whole search. There is no
// return between here and the end, so both are restored on failure as well; a new return must
// restore them too.
void CDlgChannelSetting::OnBnClickedSearch() {
    if (m_bCallRunning) return;
    m_btnSearch->setEnabled(false);
    m_listSearch->SetRedraw(false);
    // The old rows go before the read, so a failed search leaves an empty list and not the cameras
    // of an earlier one.
    m_listSearch->DeleteAllItems();
    const int filter = channels::FilterProtocol(m_protocols);
    if (m_channels.IsOpen() &&
        Call([this] { return m_channels.ReadCameras(&m_cameras); }) == KXCORE_OK) {
        const auto rows = channels::BuildSearchRows(m_cameras, filter, m_protocols);
        for (size_t r = 0; r < rows.size(); ++r) {
            const int row = m_listSearch->InsertItem(static_cast<int>(r), QString::number(r + 1));
            // The camera value travels with the row as item data, independent of the number shown.
            m_listSearch->SetItemData(row, static_cast<quintptr>(rows[r].camera));
            // Column 0 holds the running number, so text c belongs in column c + 1: the six texts
            // fill columns 1 to 6.
            for (int c = 0; c < 6; ++c) m_listSearch->SetItemText(row, c + 1, rows[r].texts[c]);
        }
    } else if (m_channels.ReopenFailed()) {
        // A failed search says nothing, but a recorder no longer reachable
        // is worth a word.
        Say(LANGKEY("info.login_con_host"));
    }
    m_listSearch->SetRedraw(true);
    m_btnSearch->setEnabled(true);
}

// A click on the first column's header acts as a switch for all rows. If one row is unchecked, all
// become checked; only when all are checked already does the click clear them. With two of three
// rows checked, the third is added.
void CDlgChannelSetting::OnLvnColumnclickSearchList(int column) {
    if (column != 0) return;
    const int count = m_listSearch->GetItemCount();
    bool allChecked = true;
    for (int r = 0; r < count; ++r)
        if (!m_listSearch->GetCheck(r)) allChecked = false;
    for (int r = 0; r < count; ++r) m_listSearch->SetCheck(r, !allChecked);
}

// Takes the first checked row only and copies it into the edit fields. Nothing is sent until the
// user saves.
void CDlgChannelSetting::OnBnClickedAdd() {
    int row = -1;
    for (int r = 0; r < m_listSearch->GetItemCount() && row < 0; ++r)
        if (m_listSearch->GetCheck(r)) row = r;
    if (row < 0) {
        Say(LANGKEY("msg.Sel_one_dev_first"));
        return;
    }
    const QString address = m_listSearch->GetItemText(row, channels::kColAddress);
    // The comparison is with the address field of the selected channel, not with the other
    // channels.
    if (address == m_editIp->text()) {
        Say(LANGKEY("msg.theIPAddressHaveBeenAdded"));
        return;
    }
    m_editIp->setText(address);
    m_editPort->setText(m_listSearch->GetItemText(row, channels::kColPort));
    const QString protocol = m_listSearch->GetItemText(row, channels::kColProtocol);
    if (protocol.isEmpty()) return;
    for (const channels::ProtocolEntry& p : m_protocols) {
        if (p.name == protocol) {
            // Kept for OnBnClickedSave, which writes it into the entry; LoadChannel resets it.
            m_nAddProtocol = p.id;
            return;
        }
    }
}

bool CDlgChannelSetting::IsIpUsed(const QString& address) {
    // The number of items in the combo box is the number of channels searched.
    return channels::IsIpUsed(m_channels.Slots(m_comboChannel->count()), address);
}

// Spreads the checked cameras over the channels in one write. The selection is collected before
// the connection is looked at, so a missing selection is reported first.
void CDlgChannelSetting::OnBnClickedQuickSet() {
    channels::QuickSetCollection collection;
    for (int r = 0; r < m_listSearch->GetItemCount(); ++r) {
        if (m_listSearch->GetCheck(r))
            collection.Add(m_listSearch->GetItemText(r, channels::kColAddress),
                           m_listSearch->GetItemText(r, channels::kColPort));
    }
    if (collection.IsEmpty()) {
        Say(LANGKEY("msg.Sel_one_dev_first"));
        return;
    }
    if (m_bCallRunning || !m_channels.IsOpen()) return;
    // The plan depends on how the channels are occupied, so it is made from a table read just now
    // and not from the one shown.
    m_bTableRead = Call([this] { return m_channels.ReadTable(); }) == KXCORE_OK;
    if (!m_bTableRead) {
        SayFailed(LANGKEY("info.channel_table_unreadable"));
        return;
    }
    // One user name and password, taken from the edit fields, serve all cameras placed in this
    // run.
    const std::string user = platform::ToAnsi(m_editUser->text());
    const std::string password = platform::ToAnsi(m_editPassword->text());
    const auto placements =
        channels::PlanQuickSet(collection, m_channels.Slots(m_comboChannel->count()));
    // With nothing to place, the table is left as read and no write is sent.
    if (placements.empty()) {
        Say(LANGKEY("QuickSetFail"));
        return;
    }
    const int protocol = channels::QuickSetProtocol(m_protocols);
    // The placements change the local table one by one, but a single WriteTable sends them
    // together.
    for (const channels::Placement& p : placements) {
        CKXSingleChnSetting* entry = m_channels.Entry(p.channel);
        if (!entry) continue;
        entry->SetIP(platform::ToAnsi(p.address).c_str());
        entry->SetPort(p.port);
        entry->SetProtocol(protocol);
        entry->SetDeviceUserName(user.c_str());
        entry->SetDevicePassword(password.c_str());
    }
    if (Call([this] { return m_channels.WriteTable(); }) == KXCORE_OK) {
        Say(LANGKEY("QuickSetSuccess"));
        LoadChannel();
    } else {
        SayFailed(LANGKEY("QuickSetFail"));
        DiscardFailedEdit();
    }
}

// Labels and values are shown or hidden together, so no caption stands without its number.
void CDlgChannelSetting::ShowBandwidth(bool show) {
    for (QWidget* w :
         {static_cast<QWidget*>(m_labelBandwidthIn), static_cast<QWidget*>(m_textBandwidthIn),
          static_cast<QWidget*>(m_labelBandwidthOut), static_cast<QWidget*>(m_textBandwidthOut)}) {
        w->setVisible(show);
    }
}

// Ends the page's activity without destroying it: the flag silences Say and makes OnTimer return,
// also for a tick already on its way. The connection stays open until the destructor closes it.
void CDlgChannelSetting::WindowClosed() {
    m_bWindowClosed = true;
    m_timers->KillTimer(kStateTimer);
    m_timers->KillTimer(kBandwidthTimer);
}

void CDlgChannelSetting::OnTimer(int id) {
    // A call owns the connection meanwhile; a closed window reads nothing.
    if (m_bCallRunning || m_bWindowClosed) return;
    if (id == kStateTimer) {
        // Handle and channel are taken here, before the read starts, so the read itself does not
        // have to ask a widget.
        const KXHANDLE handle = m_channels.Handle();
        const int channel = SelectedChannel();
        // The read has two parts: the outer function fetches the text and touches no control, and
        // the function it returns puts the text on the page.
        m_stateRead.Run(this, [this, handle, channel]() -> std::function<void()> {
            const QString text = GetChannelStateText(handle, channel);
            return [this, channel, text]() {
                // The user may have chosen another channel meanwhile.
                if (channel != SelectedChannel()) return;
                m_textStatus->setText(text);
            };
        });
    } else if (id == kBandwidthTimer) {
        const KXCGI_HANDLE cgi = m_channels.Cgi();
        m_bandwidthRead.Run(this, [this, cgi]() -> std::function<void()> {
            QString incoming, outgoing;
            // The result is kept in locals and handed on by value, so the labels change only in
            // the returned function. A failed read hides the row instead of leaving old figures in
            // view.
            const bool ok = RecorderChannels::ReadBandwidth(cgi, &incoming, &outgoing);
            return [this, ok, incoming, outgoing]() {
                if (ok) {
                    m_textBandwidthIn->setText(incoming);
                    m_textBandwidthOut->setText(outgoing);
                }
                ShowBandwidth(ok);
            };
        });
    }
}

QString CDlgChannelSetting::GetChannelStateText(KXHANDLE connection, int channel) {
    const int state = RecorderChannels::ReadChannelState(connection, channel);
    // State 0 passes false as the first argument, any other state true, together with the state
    // itself.
    return CLanguage::Text(channels::ChannelStateKey(state != 0, state));
}

void CDlgChannelSetting::ApplyLanguage() {
    m_labelBandwidthIn->setText(CLanguage::Text("BandWidthIn"));
    m_labelBandwidthOut->setText(CLanguage::Text("BandwidthOut"));
    m_labelChannel->setText(CLanguage::Text("Channel"));
    m_labelIp->setText(CLanguage::Text("tx.Ip"));
    m_labelPort->setText(CLanguage::Text("Port"));
    m_labelUser->setText(CLanguage::Text("tx.Username"));
    m_labelPassword->setText(CLanguage::Text("tx.Password"));
    m_labelStatus->setText(CLanguage::Text("Status"));
    m_btnSearch->SetText(CLanguage::Text("tx.Search"));
    m_btnQuickSet->SetText(CLanguage::Text("QuickSet"));
    m_btnAdd->SetText(CLanguage::Text("Add"));
    m_btnClearAll->SetText(CLanguage::Text("ClearAll"));
    m_btnDelete->SetText(CLanguage::Text("Delete"));
    m_btnSave->SetText(CLanguage::Text("Save"));
    m_btnRefresh->SetText(CLanguage::Text("Refresh"));
    // The figures are dropped and the row hidden; the next successful bandwidth read fills and
    // shows it again.
    m_textBandwidthIn->clear();
    m_textBandwidthOut->clear();
    for (const ListColumnInfo& c : g_ChannelSearchColumns)
        m_listSearch->SetColumnText(c.index, CLanguage::Text(c.textKey));
    ShowBandwidth(false);
    update();
}
