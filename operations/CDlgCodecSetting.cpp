/*
 * Shows and edits one channel's encoding settings, with the main or alarm stream in the left
 * column and a sub stream in the right, and saves them to a list of devices. DoModal first reads
 * the first device; ShowChannel then keeps the settings in m_codeCfg, points m_pChnCodeCfg into
 * them and fills the left column before the right, whose sizes depend on it. After a choice by the
 * user, handlers refill the lists that depend on it. Device work goes through Call, during which
 * the dialog may end; m_bEnded and m_nEndResult carry that outcome to DoModal. Saving copies the
 * controls into a request for codec::SaveToDevices.
 */
#include "CDlgCodecSetting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <functional>

#include "CDlgTip.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "Skins.h"
#include "Tool.h"

namespace {

// The template's columns (dialog units).
constexpr int kLeftLabelX = 37;
constexpr int kLeftListX = 112;
constexpr int kRightLabelX = 323;
constexpr int kRightListX = 387;
constexpr int kListWidth = 105;
constexpr int kRowHeight = 12;
constexpr int kTemplateWidth = 525;
constexpr int kTemplateHeight = 345;

// In the body, which starts under the header.
QRect Place(int x, int y, int width, int height) {
    return SkinDialog::DialogUnits(x, y, width, height);
}

// Gives -1 when nothing is selected, which callers must tell apart from real item data; MainStream
// and SubStream turn it into 0, their value for no stream.
int SelectedData(const QComboBox* list) {
    const int index = list->currentIndex();
    return index < 0 ? -1 : list->itemData(index).toInt();
}

// An entry's text is either a language key, translated here, or shown as it stands. Qt selects the
// first item as soon as it enters an empty list, so a caller that wants another entry selected
// must do so after this.
void Fill(QComboBox* list, const std::vector<codec::Entry>& entries) {
    list->clear();
    for (const codec::Entry& e : entries) {
        const QString text = e.isKey ? CLanguage::Text(e.text.toUtf8().constData()) : e.text;
        list->addItem(text, e.data);
    }
}

// Data that no item carries makes findData give -1, which leaves the list without a selection
// rather than on a wrong entry.
void SelectData(QComboBox* list, int data) {
    list->setCurrentIndex(list->findData(data));
}

// The frame rates 1 to count, rate selected when it is one of them, else the
// last. The list is expected empty.
void FillFrameRates(QComboBox* list, int count, int rate) {
    // The item data is the rate itself, one more than its index: with a count of 25, rate 15 is
    // selected at index 14, and rate 30, not being in the list, gives index 24, the last.
    for (int n = 1; n <= count; ++n) list->addItem(QString::number(n), n);
    list->setCurrentIndex(codec::FrameRateIndex(rate, count));
}

}  // namespace

// The device list is kept as a pointer, so it must outlive the dialog. It may be null: loading
// then ends the dialog and saving does nothing.
CDlgCodecSetting::CDlgCodecSetting(QWidget* parent, std::vector<CKXUrl>* devices)
    : SkinDialog(parent), m_pDevices(devices) {
    setObjectName(QStringLiteral("CDlgCodecSetting"));
    // Under the header, so that the close box stays free while the body is
    // disabled during a call.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("body"));
    QWidget* body = m_body;
    auto combo = [body](const char* name) {
        auto* c = new QComboBox(body);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    auto check = [body](const char* name) {
        auto* c = new QCheckBox(body);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    // Qt's default tab order is the order of creation, so moving these lines changes how Tab walks
    // through the dialog. The lists are made in left and right pairs, so Tab goes across a row
    // before it goes down.
    m_cmbChannel = combo("cmbChannel");
    m_cmbMainStream = combo("cmbMainStream");
    m_cmbSubStream = combo("cmbSubStream");
    m_cmbMainComp = combo("cmbMainComp");
    m_cmbSubComp = combo("cmbSubComp");
    m_cmbMainProfile = combo("cmbMainProfile");
    m_cmbSubProfile = combo("cmbSubProfile");
    m_chkMainVideo = check("chkMainVideo");
    m_chkMainAudio = check("chkMainAudio");
    m_chkSubVideo = check("chkSubVideo");
    m_chkSubAudio = check("chkSubAudio");
    m_cmbMainRes = combo("cmbMainRes");
    m_cmbSubRes = combo("cmbSubRes");
    m_cmbMainFps = combo("cmbMainFps");
    m_cmbSubFps = combo("cmbSubFps");
    m_cmbMainBrc = combo("cmbMainBrc");
    m_cmbSubBrc = combo("cmbSubBrc");
    m_cmbMainQuality = combo("cmbMainQuality");
    m_cmbSubQuality = combo("cmbSubQuality");
    m_cmbMainBitrate = combo("cmbMainBitrate");
    m_cmbSubBitrate = combo("cmbSubBitrate");
    m_editMainGop = new QLineEdit(body);
    m_editMainGop->setObjectName(QStringLiteral("editMainGop"));
    m_editSubGop = new QLineEdit(body);
    m_editSubGop->setObjectName(QStringLiteral("editSubGop"));
    m_lblMainGopRange = new QLabel(body);
    m_lblMainGopRange->setObjectName(QStringLiteral("lblMainGopRange"));
    m_lblSubGopRange = new QLabel(body);
    m_lblSubGopRange->setObjectName(QStringLiteral("lblSubGopRange"));
    m_lblPlus = new QLabel(QStringLiteral("H264+/H265+"), body);
    m_lblPlus->setObjectName(QStringLiteral("lblPlus"));
    m_chkPlus = check("chkPlus");
    m_btnSave = new CxSkinButton(body);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnRefresh = new CxSkinButton(body);
    m_btnRefresh->setObjectName(QStringLiteral("btnRefresh"));

    // Row labels: the left column's, then the right column's.
    struct Row {
        int y;
        const char* key;
        bool right;
        // Marks the rows whose translated text gets the unit "(100ms)" appended in
        // SetLanguageTexts.
        bool withSpan;
    };
    const Row rows[] = {{19, LANGKEY("Channel"), false, false},
                        {41, LANGKEY("strMaLiuLeiXing"), false, false},
                        {64, LANGKEY("codeCodeMode"), false, false},
                        {86, LANGKEY("encode.complex"), false, false},
                        {111, LANGKEY("codeVAEnable"), false, false},
                        {132, LANGKEY("str.resolution"), false, false},
                        {154, LANGKEY("ck.Frame_Rate"), false, false},
                        {174, LANGKEY("codeBRCtl"), false, false},
                        {193, LANGKEY("ck.Image_Quality"), false, false},
                        {215, LANGKEY("codeBitStreamValue"), false, false},
                        {237, LANGKEY("codeIFrameSpan"), false, true},
                        {41, LANGKEY("strMaLiuLeiXing"), true, false},
                        {64, LANGKEY("codeCodeMode"), true, false},
                        {86, LANGKEY("encode.complex"), true, false},
                        {111, LANGKEY("codeVAEnable"), true, false},
                        {132, LANGKEY("str.resolution"), true, false},
                        {154, LANGKEY("ck.Frame_Rate"), true, false},
                        {174, LANGKEY("codeBRCtl"), true, false},
                        {193, LANGKEY("ck.Image_Quality"), true, false},
                        {215, LANGKEY("codeBitStreamValue"), true, false},
                        {237, LANGKEY("codeIFrameSpan"), true, true}};
    for (const Row& row : rows) {
        auto* label = new QLabel(body);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        const int x = row.right ? kRightLabelX : kLeftLabelX;
        // The label stops 3 units short of its list: 112 - 37 - 3 = 72 units in the left column
        // and 387 - 323 - 3 = 61 in the right.
        const int width = (row.right ? kRightListX : kLeftListX) - x - 3;
        // Two lines of room: the longer texts wrap rather than run under the list.
        label->setGeometry(Place(x, row.y - 5, width, 22));
        // The key is kept beside the label because SetLanguageTexts, called at the end of this
        // constructor, sets the text from it.
        m_labels.push_back({label, row.key, row.withSpan});
    }

    struct Placed {
        QWidget* left;
        QWidget* right;
        int y;
    };
    // The y values must match those of the row labels above. Rows 111 and 237 are absent because
    // they hold check boxes and edits, which are placed one by one below.
    const Placed lists[] = {{m_cmbChannel, nullptr, 19},
                            {m_cmbMainStream, m_cmbSubStream, 41},
                            {m_cmbMainComp, m_cmbSubComp, 64},
                            {m_cmbMainProfile, m_cmbSubProfile, 86},
                            {m_cmbMainRes, m_cmbSubRes, 132},
                            {m_cmbMainFps, m_cmbSubFps, 154},
                            {m_cmbMainBrc, m_cmbSubBrc, 174},
                            {m_cmbMainQuality, m_cmbSubQuality, 193},
                            {m_cmbMainBitrate, m_cmbSubBitrate, 215}};
    for (const Placed& p : lists) {
        p.left->setGeometry(Place(kLeftListX, p.y, kListWidth, kRowHeight));
        if (p.right) p.right->setGeometry(Place(kRightListX, p.y, kListWidth, kRowHeight));
    }
    m_chkMainVideo->setGeometry(Place(kLeftListX, 111, 50, kRowHeight));
    m_chkMainAudio->setGeometry(Place(kLeftListX + 55, 111, 50, kRowHeight));
    m_chkSubVideo->setGeometry(Place(kRightListX, 111, 50, kRowHeight));
    m_chkSubAudio->setGeometry(Place(kRightListX + 55, 111, 50, kRowHeight));
    m_editMainGop->setGeometry(Place(kLeftListX, 237, 77, kRowHeight));
    m_lblMainGopRange->setGeometry(Place(199, 237, 50, kRowHeight));
    m_editSubGop->setGeometry(Place(kRightListX, 237, 77, kRowHeight));
    m_lblSubGopRange->setGeometry(Place(477, 237, 45, kRowHeight));
    m_lblPlus->setGeometry(Place(kLeftLabelX, 260, kLeftListX - kLeftLabelX - 3, kRowHeight));
    m_chkPlus->setGeometry(Place(kLeftListX, 260, 20, kRowHeight));
    m_btnSave->setGeometry(Place(190, 293, 60, 16));
    m_btnRefresh->setGeometry(Place(275, 293, 60, 16));
    const QRect all = Place(0, 0, kTemplateWidth, kTemplateHeight);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the height. The
    // dialog's height below adds the header the same way.
    m_body->setGeometry(0, kHeaderHeight, all.width(), all.bottom() + 1);
    setFixedSize(all.width(), kHeaderHeight + all.bottom() + 1);

    // The lists are connected through activated, which Qt emits for a choice by the user and not
    // for setCurrentIndex in code. Filling the lists therefore starts none of these handlers, and
    // the code that fills them must update the dependent controls itself.
    connect(m_cmbChannel, QOverload<int>::of(&QComboBox::activated), this,
            [this] { OnChannelChanged(); });
    connect(m_cmbMainStream, QOverload<int>::of(&QComboBox::activated), this,
            [this] { ShowMainColumn(); });
    connect(m_cmbSubStream, QOverload<int>::of(&QComboBox::activated), this,
            [this] { ShowSubColumn(); });
    connect(m_cmbMainComp, QOverload<int>::of(&QComboBox::activated), this,
            [this] { OnMainCompressionChanged(); });
    connect(m_cmbSubComp, QOverload<int>::of(&QComboBox::activated), this,
            [this] { OnSubCompressionChanged(); });
    connect(m_cmbMainBrc, QOverload<int>::of(&QComboBox::activated), this,
            [this] { OnMainBrcChanged(); });
    connect(m_cmbSubBrc, QOverload<int>::of(&QComboBox::activated), this,
            [this] { OnSubBrcChanged(); });
    // Quality and bit rate are two views of one choice.
    connect(m_cmbMainQuality, QOverload<int>::of(&QComboBox::activated), m_cmbMainBitrate,
            &QComboBox::setCurrentIndex);
    // The pair of connections does not loop, since setCurrentIndex emits no activated. Both lists
    // must keep the same order, because the position alone links a quality to its bit rate.
    connect(m_cmbMainBitrate, QOverload<int>::of(&QComboBox::activated), m_cmbMainQuality,
            &QComboBox::setCurrentIndex);
    connect(m_cmbSubQuality, QOverload<int>::of(&QComboBox::activated), m_cmbSubBitrate,
            &QComboBox::setCurrentIndex);
    connect(m_cmbSubBitrate, QOverload<int>::of(&QComboBox::activated), m_cmbSubQuality,
            &QComboBox::setCurrentIndex);
    // The order matters: FollowLeftSize refills the frame rates, the bit rates are computed from
    // the size and the frame rate then selected, and the right column is limited last by the new
    // left size.
    connect(m_cmbMainRes, QOverload<int>::of(&QComboBox::activated), this, [this] {
        FollowLeftSize();
        FillMainBitrates();
        FollowMainSize();
    });
    connect(m_cmbMainFps, QOverload<int>::of(&QComboBox::activated), this, [this] {
        FillMainBitrates();
        FollowMainSize();
    });
    connect(m_cmbSubRes, QOverload<int>::of(&QComboBox::activated), this,
            [this] { FillSubBitrates(); });
    connect(m_cmbSubFps, QOverload<int>::of(&QComboBox::activated), this,
            [this] { FillSubBitrates(); });
    // Qt emits editingFinished on Enter as well as on loss of focus, so the check runs in both
    // cases.
    connect(m_editMainGop, &QLineEdit::editingFinished, this,
            &CDlgCodecSetting::OnMainGopKillFocus);
    connect(m_editSubGop, &QLineEdit::editingFinished, this, &CDlgCodecSetting::OnSubGopKillFocus);
    // clicked, unlike toggled, is not emitted by setChecked, so ShowMainColumn calls the handler
    // itself after setting the box.
    connect(m_chkPlus, &QCheckBox::clicked, this, &CDlgCodecSetting::OnH264PlusClicked);
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgCodecSetting::OnBnClickedSave);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgCodecSetting::OnBnClickedRefresh);
    PrepareControls();
    SetLanguageTexts();
}

// The first device is read before the window shows. When that already ended the dialog, m_bEnded
// is set and the modal run is skipped, as it would otherwise wait for an end that has already
// happened.
int CDlgCodecSetting::DoModal() {
    OnInitDialog();
    const int result = m_bEnded ? m_nEndResult : SkinDialog::DoModal();
    // The first device's connection ends with the run; its goodbye waits for
    // the device, off the GUI thread as every call.
    codec::DeviceConnection last = std::move(m_hDevice);
    // The local is captured by reference, which works because the wait returns only after Close
    // has finished on the other thread.
    platform::WaitOffGuiThread([&last] { last.Close(); });
    return result;
}

void CDlgCodecSetting::OnInitDialog() {
    LoadFirstDevice();
}

void CDlgCodecSetting::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // No OK while a save or a read runs: its counts are not known yet.
        if (m_bCallRunning) {
            event->accept();
            return;
        }
        // A save that stopped early leaves its counts in these members while the dialog stays
        // open. Leaving with Enter resets them, so that IDOK does not report an earlier save's
        // numbers.
        m_nSucceeded = 0;
        m_nFailed = 0;
        EndDialog(IDOK);
        event->accept();
        return;
    }
    SkinDialog::keyPressEvent(event);
}

// Ends the dialog whether or not it is on screen. While loading before the modal run there is no
// window to close, so just the outcome is recorded for DoModal; once visible, done ends the run.
void CDlgCodecSetting::EndDialog(int result) {
    m_bEnded = true;
    m_nEndResult = result;
    if (isVisible()) done(result);
}

// Overridden because closing a dialog through Qt, as reject does, comes here without passing
// EndDialog. Recording the end here too lets code that waited for a device see that the dialog is
// over.
void CDlgCodecSetting::done(int result) {
    m_bEnded = true;
    m_nEndResult = result;
    SkinDialog::done(result);
}

// The focus widget must be noted before the body is disabled, because Qt moves the focus away from
// a widget that becomes disabled.
void CDlgCodecSetting::BeginCall() {
    m_bCallRunning = true;
    m_focusBeforeCall = focusWidget();
    m_body->setEnabled(false);
}

// The body is enabled first: a child of a disabled parent counts as disabled itself, so the test
// below would fail and the focus would not return. The widget's own state is tested as well, since
// it may have been disabled separately.
void CDlgCodecSetting::EndCall() {
    m_body->setEnabled(true);
    m_bCallRunning = false;
    if (m_focusBeforeCall && m_focusBeforeCall->isEnabled() && focusWidget() != m_focusBeforeCall)
        m_focusBeforeCall->setFocus();
    m_focusBeforeCall = nullptr;
}

// The H264+/H265+ row stays hidden until ShowMainColumn finds a stream that supports it. Until
// then a save reports the row as not visible.
void CDlgCodecSetting::PrepareControls() {
    m_lblPlus->hide();
    m_chkPlus->hide();
    m_btnSave->SetSkin(skins::kStandardSkin);
    m_btnRefresh->SetSkin(skins::kStandardSkin);
}

void CDlgCodecSetting::SetLanguageTexts() {
    SetTitle(CLanguage::Text(LANGKEY("ck.ModifyCodec")));
    for (const RowLabel& row : m_labels) {
        QString text = CLanguage::Text(row.key);
        if (row.withSpan) text += QStringLiteral("(100ms)");
        row.label->setText(text);
    }
    for (QCheckBox* video : {m_chkMainVideo, m_chkSubVideo})
        video->setText(CLanguage::Text(LANGKEY("strShipin")));
    for (QCheckBox* audio : {m_chkMainAudio, m_chkSubAudio})
        audio->setText(CLanguage::Text(LANGKEY("strAudio")));
    m_btnSave->SetText(CLanguage::Text(LANGKEY("Save")));
    // The plain button text is taken from the caption, so SetText has to come first.
    m_btnSave->setText(m_btnSave->Caption());
    m_btnRefresh->SetText(CLanguage::Text(LANGKEY("Refresh")));
    m_btnRefresh->setText(m_btnRefresh->Caption());
}

// Opens the first device again and fills the dialog from it, both at the start and for Refresh.
// Gives false when the dialog ended on the way: no devices, a failed login, a failed read, or an
// end during the call.
bool CDlgCodecSetting::LoadFirstDevice() {
    if (!m_pDevices || m_pDevices->empty()) {
        EndDialog(IDCANCEL);
        return false;
    }
    // The new connection replaces the old one, which goes first (its goodbye
    // waits for the device too).
    const int remembered = std::max(0, m_cmbChannel->currentIndex());
    std::optional<codec::FirstDevice> first =
        Call([old = std::move(m_hDevice), url = m_pDevices->front(), remembered]() mutable {
            old.Close();
            return codec::ReadFirstDevice(url, remembered);
        });
    // Ended meanwhile: the connection goes with the result.
    if (!first) return false;
    if (first->opened != KXCORE_OK) {
        CDlgTip::Message(QStringLiteral(LANGKEY("info.Login_fail")), MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return false;
    }
    // The connection is taken over only after the login is known to have worked; on the earlier
    // returns it goes with the local result.
    m_hDevice = std::move(first->connection);
    m_cmbChannel->clear();
    for (const codec::ChannelItem& channel : first->channels) {
        const QString text = channel.ipChannel ? QStringLiteral("%1_%2")
                                                     .arg(channel.number)
                                                     .arg(CLanguage::Text(LANGKEY("menu.Network")))
                                               : QString::number(channel.number);
        // The text counts from 1 and the data from 0: an IP channel numbered 5 shows "5_" followed
        // by the translated word and carries 4. Reads and saves use the position in the list as
        // the channel, so the items must stay in channel order.
        m_cmbChannel->addItem(text, channel.number - 1);
    }
    if (m_cmbChannel->count() > 0) m_cmbChannel->setCurrentIndex(first->channel);
    ShowChannel(std::move(first->read), first->channel);
    // ShowChannel ends the dialog when the channel's read failed, so the outcome is known only
    // after it.
    return !m_bEnded;
}

// Reads the chosen channel over the connection that is already open. The worker gets a copy of the
// handle rather than the member, and an empty result means that the dialog ended meanwhile, so
// nothing is shown.
void CDlgCodecSetting::OnChannelChanged() {
    const int channel = std::max(0, m_cmbChannel->currentIndex());
    std::optional<codec::ChannelRead> read = Call([handle = m_hDevice.Handle(), channel] {
        return codec::ReadChannelSettings(handle, channel);
    });
    if (read) ShowChannel(std::move(*read), channel);
}

void CDlgCodecSetting::ShowChannel(codec::ChannelRead read, int channel) {
    // m_pChnCodeCfg points into this object, so it has to be set again on each path after this
    // assignment; the old pointer refers to settings that were just replaced.
    m_codeCfg = std::move(read.cfg);
    if (read.result != KXCORE_OK) {
        // Cleared before the box opens, so that a handler running while it shows, such as one for
        // an edit losing the focus, finds no settings instead of a stale pointer.
        m_pChnCodeCfg = nullptr;
        CDlgTip::Message(QStringLiteral(LANGKEY("info.Login_fail")), MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return;
    }
    // A read without this channel: the last channel's settings are gone with
    // the object they were in, and are no longer to be pointed at.
    CKXChnCodeCfg* cfg = read.hasChannel ? m_codeCfg.GetChnCodeCfg(channel) : nullptr;
    m_pChnCodeCfg = cfg;
    if (!cfg) return;
    Fill(m_cmbMainStream, codec::MainStreamEntries(*cfg));
    m_cmbMainStream->setCurrentIndex(0);
    Fill(m_cmbSubStream, codec::SubStreamEntries(*cfg));
    m_cmbSubBrc->setEnabled(m_cmbSubStream->count() > 0);
    if (m_cmbSubStream->count() > 0) m_cmbSubStream->setCurrentIndex(0);
    // The left column goes first: ShowSubColumn reads the size selected there, and m_mainSizes, to
    // find the sizes allowed on the right.
    ShowMainColumn();
    ShowSubColumn();
    m_btnSave->setEnabled(read.editable);
    m_btnRefresh->setEnabled(read.editable);
}

// Gives 0 when no stream is selected or listed. Callers treat 0 as no stream and must test for it
// before asking the settings about a stream.
int CDlgCodecSetting::MainStream() const {
    return std::max(0, SelectedData(m_cmbMainStream));
}
int CDlgCodecSetting::SubStream() const {
    return std::max(0, SelectedData(m_cmbSubStream));
}

// Fills the profiles that stream has under one compression. The settings must be loaded, as
// m_pChnCodeCfg is used without a test here. The selection is left to the caller, which has to
// make it after the fill.
void CDlgCodecSetting::FillProfiles(QComboBox* list, int kind, int stream) {
    const CKXChnCodeCfg& cfg = *m_pChnCodeCfg;
    list->setEnabled(cfg.GetIsStreamSupportComplexity(stream));
    Fill(list, codec::ProfileEntries(cfg, kind, stream));
    list->setEnabled(cfg.GetIsStreamComplexityVariable(stream));
}

// Leaves one of the two lists open to the user: position 0, constant bit rate, frees the bit rate,
// and position 1, variable bit rate, frees the quality. With no mode selected both keep their
// state.
void CDlgCodecSetting::ApplyBrc(QComboBox* brc, QComboBox* quality, QComboBox* bitrate) {
    const int index = brc->currentIndex();
    if (index < 0) return;
    quality->setEnabled(index == 1);
    bitrate->setEnabled(index == 0);
}

// Computes the bit rates for the selected size and frame rate. Without settings, a valid size or a
// rate, the list stays empty, so ReadColumn later reports -1 as the bit rate.
void CDlgCodecSetting::FillBitrates(QComboBox* res, QComboBox* fps, QComboBox* quality,
                                    QComboBox* bitrate, int stream,
                                    const std::vector<CKXSize>& sizes) {
    bitrate->clear();
    const int sizeIndex = res->currentIndex();
    const int rate = SelectedData(fps);
    if (!m_pChnCodeCfg || sizeIndex < 0 || sizeIndex >= static_cast<int>(sizes.size()) || rate < 0)
        return;
    for (int value :
         codec::Bitrates(*m_pChnCodeCfg, stream, sizes[static_cast<size_t>(sizeIndex)], rate))
        bitrate->addItem(QString::number(value), value);
    // The quality's position picks the bit rate, so quality must be selected before this runs:
    // quality 3 takes the fourth bit rate. A position past the end leaves no selection.
    bitrate->setCurrentIndex(quality->currentIndex());
}

// Fills everything below the size in one column. Three stream numbers are passed because the
// values come from different streams: stream gives the mode, quality and GOP, rateStream the
// current frame rate and the bit rates, and abilityStream the GOP range. With the alarm stream on
// the left, the last two are still the main stream. Callers must have loaded settings and a
// selected size.
void CDlgCodecSetting::FillColumnRates(QComboBox* res, QComboBox* fps, QComboBox* brc,
                                       QComboBox* quality, QComboBox* bitrate, QLineEdit* gop,
                                       QLabel* range, int stream, int rateStream,
                                       int abilityStream) {
    const CKXChnCodeCfg& cfg = *m_pChnCodeCfg;
    const std::vector<CKXSize>& sizes = res == m_cmbMainRes ? m_mainSizes : m_subSizes;
    fps->clear();
    const int sizeIndex = res->currentIndex();
    if (sizeIndex >= 0 && sizeIndex < static_cast<int>(sizes.size())) {
        const int count = codec::FrameRateCount(cfg, stream, sizes[static_cast<size_t>(sizeIndex)]);
        FillFrameRates(fps, count, cfg.GetStreamCurFPS(rateStream));
    }
    brc->clear();
    brc->addItem(CLanguage::Text(LANGKEY("str_XIANDINGMALIU")), KX_CAPTURE_BRC_CBR);
    brc->addItem(CLanguage::Text(LANGKEY("str_KEBIANMALIU")), KX_CAPTURE_BRC_VBR);
    static const char* const kQualities[] = {
        LANGKEY("tx.Image_quality_lowest"),   LANGKEY("tx.Image_quality_low"),
        LANGKEY("tx.Image_quality_standard"), LANGKEY("tx.Image_quality_good"),
        LANGKEY("tx.Image_quality_better"),   LANGKEY("tx.Image_quality_best")};
    quality->clear();
    for (int q = 0; q < 6; ++q) quality->addItem(CLanguage::Text(kQualities[q]), q);
    const int current = cfg.GetStreamCurBRC(stream);
    // The device's mode is used directly as a list position, so the two items above must be added
    // in the order of their constants. A mode other than these two leaves the list without a
    // selection.
    brc->setCurrentIndex(current == KX_CAPTURE_BRC_CBR || current == KX_CAPTURE_BRC_VBR ? current
                                                                                        : -1);
    ApplyBrc(brc, quality, bitrate);
    SelectData(quality, cfg.GetStreamQuality(stream));
    brc->setEnabled(cfg.GetIsStreamBRCVariable(stream));
    // Comes after the frame rate and the quality have been selected, because both decide which bit
    // rate is shown.
    FillBitrates(res, fps, quality, bitrate, rateStream, sizes);
    // A stream without a GOP of its own shows nothing rather than the last
    // channel's value.
    gop->setText(codec::GopEditText(cfg.GetStreamGOP(stream)));
    // The label also stores the range: leaving the GOP edit and saving both parse it back with
    // ParseGopRange. A change to this text's format must keep it readable there.
    range->setText(codec::GopRangeText(codec::ShownGopRange(cfg.GetStreamAbility(abilityStream))));
}

void CDlgCodecSetting::ShowMainColumn() {
    const int s = MainStream();
    if (!m_pChnCodeCfg || s == 0) return;
    const CKXChnCodeCfg& cfg = *m_pChnCodeCfg;
    Fill(m_cmbMainComp, codec::CompressionEntries(cfg, KX_STREAM_MAIN));
    // The compression is selected before the profiles are filled, since the profiles offered
    // depend on it.
    SelectData(m_cmbMainComp, codec::CompressionEntryOf(cfg.GetCurCompression(s)));
    FillProfiles(m_cmbMainProfile, SelectedData(m_cmbMainComp), s);
    m_cmbMainProfile->setEnabled(cfg.GetIsStreamComplexityVariable(s));
    SelectData(m_cmbMainProfile, cfg.GetCuriEncProfile(s));
    // The left stream's video box only shows the state; it cannot be changed here, while audio
    // can.
    m_chkMainVideo->setEnabled(false);
    m_chkMainAudio->setEnabled(true);
    m_chkMainVideo->setChecked(cfg.GetIsStreamVideoEnable(s));
    m_chkMainAudio->setChecked(cfg.GetIsStreamAudioEnable(s));
    m_cmbMainRes->clear();
    // m_mainSizes runs parallel to the size list: position n in the list is element n here. The
    // two must be refilled together, as the handlers and ReadColumn look sizes up by position.
    m_mainSizes = codec::MainSizes(cfg);
    for (const CKXSize& size : m_mainSizes)
        m_cmbMainRes->addItem(QStringLiteral("%1x%2").arg(size.GetWidth()).arg(size.GetHeight()));
    m_cmbMainRes->setCurrentIndex(codec::IndexOfSize(m_mainSizes, cfg.GetCurReType(s)));
    FillColumnRates(m_cmbMainRes, m_cmbMainFps, m_cmbMainBrc, m_cmbMainQuality, m_cmbMainBitrate,
                    m_editMainGop, m_lblMainGopRange, s, KX_STREAM_MAIN, KX_STREAM_MAIN);
    const bool plus = cfg.GetIsStreamSupportH264Plus(s);
    m_lblPlus->setVisible(plus);
    m_chkPlus->setVisible(plus);
    m_chkPlus->setChecked(cfg.GetIsStreamH246PlusEnable(s));
    // Runs last because it overrides what FillColumnRates just set: with the box checked, the GOP
    // and mode are locked and the quality is freed.
    OnH264PlusClicked();
}

void CDlgCodecSetting::ShowSubColumn() {
    const int s = SubStream();
    if (!m_pChnCodeCfg || s == 0) return;
    const CKXChnCodeCfg& cfg = *m_pChnCodeCfg;
    Fill(m_cmbSubComp, codec::CompressionEntries(cfg, KX_STREAM_SUB));
    SelectData(m_cmbSubComp, codec::CompressionEntryOf(cfg.GetCurCompression(s)));
    FillProfiles(m_cmbSubProfile, SelectedData(m_cmbSubComp), KX_STREAM_MAIN);
    // FillProfiles was given the main stream and enabled the list by that stream's flag, so the
    // shown sub stream's own flag has to replace it.
    m_cmbSubProfile->setEnabled(cfg.GetIsStreamComplexityVariable(s));
    SelectData(m_cmbSubProfile, cfg.GetCuriEncProfile(s));
    m_chkSubVideo->setEnabled(cfg.GetIsStreamVideoVariable(s));
    m_chkSubAudio->setEnabled(cfg.GetIsStreamAudioVariable(s));
    m_chkSubVideo->setChecked(cfg.GetIsStreamVideoEnable(s));
    m_chkSubAudio->setChecked(cfg.GetIsStreamAudioEnable(s));
    m_cmbSubRes->clear();
    const int leftIndex = m_cmbMainRes->currentIndex();
    // The pointer is null when the left column has no valid size. It points into m_mainSizes, so
    // it holds only until that vector changes.
    const CKXSize* leftSize = leftIndex >= 0 && leftIndex < static_cast<int>(m_mainSizes.size())
                                  ? &m_mainSizes[static_cast<size_t>(leftIndex)]
                                  : nullptr;
    m_subSizes = codec::SubSizes(cfg, s, MainStream(), leftSize);
    if (m_subSizes.empty()) return;
    for (const CKXSize& size : m_subSizes)
        m_cmbSubRes->addItem(QStringLiteral("%1x%2").arg(size.GetWidth()).arg(size.GetHeight()));
    m_cmbSubRes->setCurrentIndex(codec::IndexOfSize(m_subSizes, cfg.GetCurReType(s)));
    FillColumnRates(m_cmbSubRes, m_cmbSubFps, m_cmbSubBrc, m_cmbSubQuality, m_cmbSubBitrate,
                    m_editSubGop, m_lblSubGopRange, s, s, KX_STREAM_SUB);
}

// Offers the profiles of the newly chosen compression and selects the device's current one again.
// If that profile is not offered under the new compression, nothing is selected. The list position
// stands for the stream: 0 is the main stream, another one the alarm stream.
void CDlgCodecSetting::OnMainCompressionChanged() {
    if (!m_pChnCodeCfg) return;
    const int stream = m_cmbMainStream->currentIndex() == 0 ? KX_STREAM_MAIN : KX_STREAM_ALARM;
    FillProfiles(m_cmbMainProfile, SelectedData(m_cmbMainComp), stream);
    SelectData(m_cmbMainProfile, m_pChnCodeCfg->GetCuriEncProfile(stream));
}

void CDlgCodecSetting::OnSubCompressionChanged() {
    if (!m_pChnCodeCfg || SubStream() == 0) return;
    FillProfiles(m_cmbSubProfile, SelectedData(m_cmbSubComp), KX_STREAM_MAIN);
    SelectData(m_cmbSubProfile, m_pChnCodeCfg->GetCuriEncProfile(SubStream()));
}

void CDlgCodecSetting::OnMainBrcChanged() {
    ApplyBrc(m_cmbMainBrc, m_cmbMainQuality, m_cmbMainBitrate);
}
void CDlgCodecSetting::OnSubBrcChanged() {
    ApplyBrc(m_cmbSubBrc, m_cmbSubQuality, m_cmbSubBitrate);
}

// Uses the main stream's bit rates even while the alarm stream is shown, the same choice
// ShowMainColumn makes when it first fills the list.
void CDlgCodecSetting::FillMainBitrates() {
    FillBitrates(m_cmbMainRes, m_cmbMainFps, m_cmbMainQuality, m_cmbMainBitrate, KX_STREAM_MAIN,
                 m_mainSizes);
}

void CDlgCodecSetting::FillSubBitrates() {
    if (SubStream() == 0) return;
    FillBitrates(m_cmbSubRes, m_cmbSubFps, m_cmbSubQuality, m_cmbSubBitrate, SubStream(),
                 m_subSizes);
}

void CDlgCodecSetting::FollowLeftSize() {
    // The frame rates the new size allows; the user's rate stays while it is
    // one of them, else the fastest is taken.
    const int index = m_cmbMainRes->currentIndex();
    if (!m_pChnCodeCfg || index < 0 || index >= static_cast<int>(m_mainSizes.size())) return;
    // The choice is read before the list is cleared. If 25 was chosen and the new size allows up
    // to 12, 12 is selected; a choice of 10 would stay.
    const int chosen = SelectedData(m_cmbMainFps);
    const int count = codec::FrameRateCount(*m_pChnCodeCfg, MainStream(),
                                            m_mainSizes[static_cast<size_t>(index)]);
    m_cmbMainFps->clear();
    FillFrameRates(m_cmbMainFps, count, chosen > 0 ? chosen : count);
}

// Recomputes the right column's sizes after a change on the left and keeps the user's size and
// frame rate there as far as the new lists allow.
void CDlgCodecSetting::FollowMainSize() {
    const int s = SubStream();
    if (!m_pChnCodeCfg || s == 0) return;
    const CKXChnCodeCfg& cfg = *m_pChnCodeCfg;
    const int chosenIndex = m_cmbSubRes->currentIndex();
    const bool hadChoice = chosenIndex >= 0 && chosenIndex < static_cast<int>(m_subSizes.size());
    // Copied by value, because m_subSizes is replaced below before the size is looked up again.
    const CKXSize chosen = hadChoice ? m_subSizes[static_cast<size_t>(chosenIndex)] : CKXSize();
    const int chosenFps = SelectedData(m_cmbSubFps);
    const int leftIndex = m_cmbMainRes->currentIndex();
    const CKXSize* leftSize = leftIndex >= 0 && leftIndex < static_cast<int>(m_mainSizes.size())
                                  ? &m_mainSizes[static_cast<size_t>(leftIndex)]
                                  : nullptr;
    m_subSizes = codec::SubSizes(cfg, s, MainStream(), leftSize);
    m_cmbSubRes->clear();
    m_cmbSubFps->clear();
    for (const CKXSize& size : m_subSizes)
        m_cmbSubRes->addItem(QStringLiteral("%1x%2").arg(size.GetWidth()).arg(size.GetHeight()));
    // With no size possible on the right, its bit rates go too, so that a save does not pick up a
    // value that belonged to a former size.
    if (m_subSizes.empty()) {
        m_cmbSubBitrate->clear();
        return;
    }
    int index = hadChoice ? codec::IndexOfSize(m_subSizes, &chosen) : -1;
    // A size no longer offered gives way to the first one, so the frame rates and bit rates below
    // have a valid size to work from.
    if (index < 0) index = 0;
    m_cmbSubRes->setCurrentIndex(index);
    const int count = codec::FrameRateCount(cfg, s, m_subSizes[static_cast<size_t>(index)]);
    FillFrameRates(m_cmbSubFps, count, chosenFps > 0 ? chosenFps : count);
    FillSubBitrates();
}

void CDlgCodecSetting::OnMainGopKillFocus() {
    // An emptied edit, or the device's own value, stays as it is: the save
    // then writes the device's value back.
    codec::GopRange range;
    if (m_pChnCodeCfg && MainStream() != 0 &&
        codec::GopKeptOnLeave(m_editMainGop->text(), m_pChnCodeCfg->GetStreamGOP(MainStream())))
        return;
    if (!m_editMainGop->text().trimmed().isEmpty() &&
        codec::ParseGopRange(m_lblMainGopRange->text(), &range))
        Tool::ClampEditNumber(m_editMainGop, static_cast<uint64_t>(range.min),
                              static_cast<uint64_t>(range.max));
}

// Works as for the left edit. Without a sub stream or settings there is no device value to compare
// with, and the range in the label alone decides; a label that does not parse leaves the edit
// alone.
void CDlgCodecSetting::OnSubGopKillFocus() {
    codec::GopRange range;
    if (m_pChnCodeCfg && SubStream() != 0 &&
        codec::GopKeptOnLeave(m_editSubGop->text(), m_pChnCodeCfg->GetStreamGOP(SubStream())))
        return;
    if (!m_editSubGop->text().trimmed().isEmpty() &&
        codec::ParseGopRange(m_lblSubGopRange->text(), &range))
        Tool::ClampEditNumber(m_editSubGop, static_cast<uint64_t>(range.min),
                              static_cast<uint64_t>(range.max));
}

void CDlgCodecSetting::OnH264PlusClicked() {
    const bool checked = m_chkPlus->isChecked();
    if (checked) {
        // This selection emits no activated, so OnMainBrcChanged does not run and the two lists
        // are set here by hand. Unchecking later leaves variable bit rate selected, which still
        // fits an open quality list and a locked bit rate list.
        SelectData(m_cmbMainBrc, KX_CAPTURE_BRC_VBR);
        m_cmbMainQuality->setEnabled(true);
        m_cmbMainBitrate->setEnabled(false);
    }
    m_editMainGop->setEnabled(!checked);
    m_cmbMainBrc->setEnabled(!checked);
}

// Copies one column into plain data, so the save works from values rather than widgets. A list
// without a selection gives -1, and a column without a valid size leaves hasSize as it was.
codec::ColumnChoice CDlgCodecSetting::ReadColumn(int stream, QComboBox* comp, QComboBox* profile,
                                                 QCheckBox* video, QCheckBox* audio, QComboBox* res,
                                                 const std::vector<CKXSize>& sizes, QComboBox* fps,
                                                 QComboBox* brc, QComboBox* quality,
                                                 QComboBox* bitrate, QLineEdit* gop,
                                                 QLabel* range) const {
    codec::ColumnChoice c;
    c.stream = stream;
    c.compression = SelectedData(comp);
    c.profile = SelectedData(profile);
    c.video = video->isChecked() ? 1 : 0;
    c.audio = audio->isChecked() ? 1 : 0;
    const int sizeIndex = res->currentIndex();
    if (sizeIndex >= 0 && sizeIndex < static_cast<int>(sizes.size())) {
        c.hasSize = true;
        c.size = sizes[static_cast<size_t>(sizeIndex)];
    }
    c.fps = SelectedData(fps);
    c.brc = SelectedData(brc);
    c.bitrate = SelectedData(bitrate);
    c.quality = SelectedData(quality);
    // The whole bit rate list goes along, in list order, so an index into it matches a quality
    // position.
    for (int i = 0; i < bitrate->count(); ++i) c.bitrates.push_back(bitrate->itemData(i).toInt());
    c.gopText = gop->text();
    // Text that does not parse gives a default range, so nothing that a failed parse may have
    // written is passed on.
    if (!codec::ParseGopRange(range->text(), &c.gopRange)) c.gopRange = codec::GopRange{};
    return c;
}

void CDlgCodecSetting::OnBnClickedSave() {
    m_nSucceeded = 0;
    m_nFailed = 0;
    if (!m_pDevices) return;
    codec::SaveRequest request;
    request.channel = m_cmbChannel->currentIndex();
    // As in OnMainCompressionChanged, the list position stands for the stream: 1 is the alarm
    // stream, and another position, or no selection, the main stream.
    request.left = ReadColumn(
        m_cmbMainStream->currentIndex() == 1 ? KX_STREAM_ALARM : KX_STREAM_MAIN, m_cmbMainComp,
        m_cmbMainProfile, m_chkMainVideo, m_chkMainAudio, m_cmbMainRes, m_mainSizes, m_cmbMainFps,
        m_cmbMainBrc, m_cmbMainQuality, m_cmbMainBitrate, m_editMainGop, m_lblMainGopRange);
    request.hasRight = SubStream() != 0;
    if (request.hasRight)
        request.right =
            ReadColumn(SubStream(), m_cmbSubComp, m_cmbSubProfile, m_chkSubVideo, m_chkSubAudio,
                       m_cmbSubRes, m_subSizes, m_cmbSubFps, m_cmbSubBrc, m_cmbSubQuality,
                       m_cmbSubBitrate, m_editSubGop, m_lblSubGopRange);
    // isHidden tells whether the box itself was hidden by ShowMainColumn, whereas isVisible would
    // also be false whenever a parent is not on screen.
    request.plusVisible = !m_chkPlus->isHidden();
    request.plusChecked = m_chkPlus->isChecked();
    codec::SaveHooks hooks;
    hooks.confirmReboot = [] {
        return CDlgTip::Message(QStringLiteral(LANGKEY("Config.RebootPrompt")),
                                MB_ICONINFORMATION) == IDOK;
    };
    // The body is enabled again after each device's call, so these two buttons need their own lock
    // for as long as the save reports itself busy; otherwise a second save or a refresh could
    // start between two devices.
    hooks.busy = [this](bool busy) {
        m_btnSave->setEnabled(!busy);
        m_btnRefresh->setEnabled(!busy);
    };
    // The counts are copied into the members as the save goes on, so a dialog closed halfway still
    // holds what was reached by then.
    hooks.counted = [this](const codec::SaveResult& counts) {
        m_nSucceeded = counts.succeeded;
        m_nFailed = counts.failed;
    };
    // The true returned inside has no meaning of its own; it gives Call a value, so that an empty
    // result can stand for a dialog that ended during the call, which the hook reports as false.
    hooks.deviceCall = [this](const std::function<void()>& call) {
        const std::optional<bool> made = Call([&call] {
            call();
            return true;
        });
        return made.has_value();
    };
    const codec::SaveResult result = codec::SaveToDevices(m_codeCfg, *m_pDevices, request, hooks);
    // Ended (or gone) during a device's call: nothing more for this dialog.
    if (result.abandoned) return;
    // Set only after the abandoned test, as members must not be touched once the dialog may be
    // gone.
    m_nSucceeded = result.succeeded;
    m_nFailed = result.failed;
    // A negative value means there is no quality to show. Setting the position here emits no
    // activated, so the bit rate list does not follow.
    if (result.leftQuality >= 0) m_cmbMainQuality->setCurrentIndex(result.leftQuality);
    if (result.rightQuality >= 0) m_cmbSubQuality->setCurrentIndex(result.rightQuality);
    // A stopped save keeps the dialog open with the user's choices still in it; otherwise the
    // dialog ends with IDOK and the counts stay in the members.
    if (result.stopped) return;
    EndDialog(IDOK);
}

// Reconnects and refills the controls from the device, so edits that were not saved are lost. A
// failed login or read ends the dialog, as at the first load.
void CDlgCodecSetting::OnBnClickedRefresh() {
    LoadFirstDevice();
}
