/*
 * Runs the calculator page, whose list cells are themselves the store of the channel groups. A
 * group arrives as a message from the channel group dialog, is written into a row by SetRow, and
 * is read back from the cells by CountedGroups for the capacity functions. Changes to rows and
 * checks go through Recalculate, while an edit field refreshes just the result of its own box.
 * CreateControls builds the controls and the dialog once, on first show or use, and m_list doubles
 * as the sign that this has happened. Layout, language and message handlers therefore either
 * return early without it or build first.
 */
#include "CDlgCapacityCalculator.h"

#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>

#include "CDlgCapacityChannelInfo.h"
#include "CDlgTip.h"
#include "CMyColorListCtrlEx.h"
#include "CapacityTexts.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "Skins.h"
#include "Tool.h"
#include "UserMessages.h"

// Set at the end of the constructor. The destructor clears it only if it still names the page
// being destroyed, so a second page created meanwhile keeps its own entry.
CDlgCapacityCalculator* g_pDlgCapacityCalculator = nullptr;

namespace {

// These limits bound what the edit fields may hold. The largest, 999999999, is below the int
// maximum of 2147483647, so NumberIn can return any of them as an int.
constexpr uint64_t kDiskSizeMax = 999999999;
constexpr uint64_t kHoursMax = 24;
constexpr uint64_t kDaysMax = 366;
// The main window's header and page strip.
constexpr int kParentInset = 60;

// Sizes in pixels. LayoutControls starts the three buttons at 20, 142 and 264, a step of 122,
// which is this width plus a gap of 10.
constexpr int kButtonWidth = 112;
constexpr int kButtonHeight = 28;
constexpr int kRowHeight = 28;
constexpr int kLabelWidth = 120;
constexpr int kEditWidth = 100;
// A result is drawn between these two font sizes: SetResultText starts at the larger and goes no
// lower than the smaller.
constexpr int kResultPixels = 22;
constexpr int kResultMinPixels = 12;

// The outcome of ParseInt is not looked at. The value starts at 0, so that is the answer whenever
// the parse stores nothing.
int NumberIn(const QString& text) {
    int value = 0;
    Tool::ParseInt(text, &value, 10);
    return value;
}

QLabel* MakeLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// The text given here must agree with the page's starting values (0 GB, 0 Mbps, 0 channels),
// because the Calc methods leave a label alone while its number is unchanged.
QLabel* MakeResult(QWidget* parent, const QString& text) {
    auto* label = MakeLabel(parent);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(kResultPixels);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, CDlgCapacityCalculator::kResultColour);
    label->setPalette(palette);
    label->setText(text);
    return label;
}

// Results keep the medium font while they fit their place; a long one (many
// days, say) is drawn smaller rather than cut off.
void SetResultText(QLabel* label, const QString& text) {
    // Each call starts again from the full size, so a short result after a long one grows back.
    // The label must already have its final width, and text still too wide at 12 pixels keeps that
    // size. LayoutControls gives the result labels fixed widths (185 in the boxes, 160 for the
    // total), so resizing the page needs no new fit.
    QFont font = label->font();
    font.setPixelSize(kResultPixels);
    while (font.pixelSize() > kResultMinPixels &&
           QFontMetrics(font).horizontalAdvance(text) > label->width())
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
    label->setText(text);
}

QLineEdit* MakeEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

}  // namespace

// Registers the handlers and takes a place in the parent, but builds no controls. A message may
// thus arrive before the page was ever shown, which is why the add and modify handlers call
// CreateControls themselves.
CDlgCapacityCalculator::CDlgCapacityCalculator(const QString& encodePath, QWidget* parent)
    : QWidget(parent), m_strEncodePath(encodePath) {
    using platform::LPARAM;
    using platform::WPARAM;
    m_messages
        .On(platform::UM_ADD_CHANNEL,
            [this](WPARAM, LPARAM channel) {
                OnAddChannel(reinterpret_cast<const CapacityChannel*>(channel));
                return 1;
            })
        .On(platform::UM_MODIFY_CHANNEL,
            [this](WPARAM, LPARAM channel) {
                OnModifyChannel(reinterpret_cast<const CapacityChannel*>(channel));
                return 1;
            })
        .On(platform::UM_LANGUAGE_CHANGED,
            [this](WPARAM, LPARAM) {
                OnLanguageChanged();
                return 1;
            })
        .On(platform::UM_RELAYOUT, [this](WPARAM, LPARAM) {
            OnRelayout();
            return 1;
        });
    PlaceInParent();
    g_pDlgCapacityCalculator = this;
}

// Safe to call repeatedly, since m_list is tested first. As m_list is also the first control made,
// the guards in LayoutControls and SetLanguageTexts pass from then on, so neither may be called
// before the last label below exists.
void CDlgCapacityCalculator::CreateControls() {
    if (m_list) return;  // built already
    m_list = new CMyColorListCtrlEx(this);
    m_btnAdd = new CxSkinButton(this);
    m_btnModify = new CxSkinButton(this);
    m_btnDelete = new CxSkinButton(this);
    m_editDiskSize = MakeEdit(this);
    m_editDiskHours = MakeEdit(this);
    m_editDays = MakeEdit(this);
    m_editDaysHours = MakeEdit(this);
    m_titleDiskBox = MakeLabel(this);
    m_titleDaysBox = MakeLabel(this);
    m_labelDiskSize = MakeLabel(this);
    m_labelDiskHours = MakeLabel(this);
    m_labelDiskHoursUnit = MakeLabel(this);
    m_labelDiskGBUnit = MakeLabel(this);
    m_labelDiskDays = MakeLabel(this);
    m_labelDays = MakeLabel(this);
    m_labelDaysUnit = MakeLabel(this);
    m_labelDaysHours = MakeLabel(this);
    m_labelDaysHoursUnit = MakeLabel(this);
    m_labelDaysDisk = MakeLabel(this);
    m_labelBandwidth = MakeLabel(this);
    m_labelChannels = MakeLabel(this);
    m_labelTotalBitrate = MakeLabel(this);
    m_labelSpeedTip = MakeLabel(this);
    // Starts empty because its unit is a translated word; SetLanguageTexts fills it through
    // ShowDays further down.
    m_staticDays = MakeResult(this, QString());
    m_staticDiskGB = MakeResult(this, QStringLiteral("0 GB"));
    m_staticMbps = MakeResult(this, QStringLiteral("0 Mbps"));
    m_staticChannels = MakeResult(this, QStringLiteral("0"));
    m_staticTotalBitrate = MakeResult(this, QStringLiteral("0 Kb/s"));
    m_list->setObjectName(QStringLiteral("listChannels"));
    m_btnAdd->setObjectName(QStringLiteral("btnAdd"));
    m_btnModify->setObjectName(QStringLiteral("btnModify"));
    m_btnDelete->setObjectName(QStringLiteral("btnDelete"));
    m_editDiskSize->setObjectName(QStringLiteral("editDiskSize"));
    m_editDiskHours->setObjectName(QStringLiteral("editDiskHours"));
    m_editDays->setObjectName(QStringLiteral("editDays"));
    m_editDaysHours->setObjectName(QStringLiteral("editDaysHours"));
    m_staticDays->setObjectName(QStringLiteral("lblDaysResult"));
    m_staticDiskGB->setObjectName(QStringLiteral("lblDiskResult"));
    m_staticMbps->setObjectName(QStringLiteral("lblBandwidthResult"));
    m_staticChannels->setObjectName(QStringLiteral("lblChannelsResult"));
    m_staticTotalBitrate->setObjectName(QStringLiteral("lblTotalBitrateResult"));
    // Must come before SetLanguageTexts, which shows the days result: SetResultText measures
    // against the label's width, and an unplaced label has just Qt's default one.
    LayoutControls();

    // Without focus of their own, the buttons leave the keyboard with the edit field in use when
    // they are clicked.
    for (CxSkinButton* button : {m_btnAdd, m_btnModify, m_btnDelete}) {
        button->SetSkin(skins::kStandardSkin);
        button->setFocusPolicy(Qt::NoFocus);
    }
    QFont boxTitle = m_titleDiskBox->font();
    boxTitle.setBold(true);
    m_titleDiskBox->setFont(boxTitle);
    m_titleDaysBox->setFont(boxTitle);
    m_labelSpeedTip->setWordWrap(true);

    for (const CapacityColumnInfo& column : g_CapacityColumns)
        m_list->InsertColumn(column.index, CLanguage::Text(column.key), Qt::AlignCenter,
                             column.width);
    m_list->SetResizableColumns(0xFF);

    connect(m_btnAdd, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
    connect(m_btnModify, &QPushButton::clicked, this, [this] { OnBnClickedModify(); });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnBnClickedDelete(); });
    connect(m_list, &CMyColorListCtrlEx::columnClicked, this,
            [this](int column) { OnColumnClick(column); });
    connect(m_list, &CMyColorListCtrlEx::checkChanged, this,
            [this](int row) { OnItemChanged(row); });
    // textChanged, unlike textEdited, also fires when code sets the text, so a value put in by the
    // program is clamped and calculated just like a typed one.
    connect(m_editDiskSize, &QLineEdit::textChanged, this, [this] { OnDiskSizeChanged(); });
    connect(m_editDiskHours, &QLineEdit::textChanged, this, [this] { OnDiskHoursChanged(); });
    connect(m_editDays, &QLineEdit::textChanged, this, [this] { OnDaysChanged(); });
    connect(m_editDaysHours, &QLineEdit::textChanged, this, [this] { OnDaysHoursChanged(); });

    // Needs the columns inserted above, since RelabelList sets the header text of each one again.
    SetLanguageTexts();

    // The page is the dialog's parent, so Qt deletes the dialog together with the page.
    m_pChannelInfo = new CDlgCapacityChannelInfo(m_strEncodePath, this);
    m_pChannelInfo->setObjectName(QStringLiteral("dlgChannelInfo"));
    // The main window takes no input while a group is being entered.
    m_pChannelInfo->setWindowModality(Qt::WindowModal);
    m_pChannelInfo->hide();
}

CDlgCapacityCalculator::~CDlgCapacityCalculator() {
    if (g_pDlgCapacityCalculator == this) g_pDlgCapacityCalculator = nullptr;
}

// Moves just the left and top edges, leaving the right and bottom ones on the parent's. A parent
// of 1000 by 700 gives a page at (60, 60) of 940 by 640. Without a parent the geometry stays as it
// is.
void CDlgCapacityCalculator::PlaceInParent() {
    if (QWidget* parent = parentWidget())
        setGeometry(parent->rect().adjusted(kParentInset, kParentInset, 0, 0));
}

// Places the controls and also sets the areas that paintEvent fills, so the two stay in step. With
// a page 1000 wide, the right panel spans 670 to 990, its boxes 680 to 980 and the left frame 10
// to 640.
void CDlgCapacityCalculator::LayoutControls() {
    if (!m_list) return;
    const QRect client = rect();
    const int L = client.left();
    const int T = client.top();
    // Left plus width, not QRect::right(), which for historical reasons in Qt is one less.
    const int R = client.left() + client.width();
    const int B = client.top() + client.height();

    m_rcRightPanel = QRect(R - 330, T + 10, 320, B - T - 20);
    const int boxX = R - 320;
    // The boxes are stacked with gaps of 20: the first ends at 58 + 170 = 228 and the next starts
    // at 248, which ends at 418 before the third at 438.
    m_rcDiskBox = QRect(boxX, T + 58, 300, 170);
    m_rcDaysBox = QRect(boxX, T + 248, 300, 170);
    m_rcBandwidthBox = QRect(boxX, T + 438, 300, 150);

    m_rcLeftFrame = QRect(L + 10, T + 10, (boxX - 40) - (L + 10), B - T - 20);
    m_btnAdd->setGeometry(L + 20, T + 20, kButtonWidth, kButtonHeight);
    m_btnModify->setGeometry(L + 142, T + 20, kButtonWidth, kButtonHeight);
    m_btnDelete->setGeometry(L + 264, T + 20, kButtonWidth, kButtonHeight);
    const int listLeft = m_rcLeftFrame.left() + 10;
    const int listWidth = m_rcLeftFrame.width() - 20;
    const int frameBottom = m_rcLeftFrame.top() + m_rcLeftFrame.height();
    // The list stops 60 above the frame's bottom and the band starts 55 above it. For a page 700
    // high the frame ends at 690, so the list runs from 58 to 630 and the band from 635 to 685.
    m_list->setGeometry(listLeft, T + 58, listWidth, frameBottom - 60 - (T + 58));
    m_rcBottomBand = QRect(listLeft, frameBottom - 55, listWidth, 50);

    // Rows of a calculation box: title, then label | edit or result | unit.
    auto placeRow = [](const QRect& box, int row, QLabel* label, QWidget* value, QLabel* unit) {
        // Rows start 48 below the box's top, under the title, and are 38 apart. Row 2 begins at
        // 124 and its label ends at 152, inside the box height of 170. A null unit marks a result
        // row, with a narrower label and a wider value.
        const int y = box.top() + 48 + row * 38;
        label->setGeometry(box.left() + 10, y, unit ? kLabelWidth : 98, kRowHeight);
        if (unit) {
            value->setGeometry(box.left() + 135, y + 1, kEditWidth, kRowHeight - 2);
            unit->setGeometry(box.left() + 242, y, 54, kRowHeight);
        } else {
            // A result's large digits and Arabic marks need more than the row.
            value->setGeometry(box.left() + 110, y - 3, box.width() - 115, kRowHeight + 6);
        }
    };
    m_titleDiskBox->setGeometry(m_rcDiskBox.left() + 10, m_rcDiskBox.top() + 10, 280, 26);
    placeRow(m_rcDiskBox, 0, m_labelDiskSize, m_editDiskSize, m_labelDiskGBUnit);
    placeRow(m_rcDiskBox, 1, m_labelDiskHours, m_editDiskHours, m_labelDiskHoursUnit);
    placeRow(m_rcDiskBox, 2, m_labelDiskDays, m_staticDays, nullptr);
    m_titleDaysBox->setGeometry(m_rcDaysBox.left() + 10, m_rcDaysBox.top() + 10, 280, 26);
    placeRow(m_rcDaysBox, 0, m_labelDays, m_editDays, m_labelDaysUnit);
    placeRow(m_rcDaysBox, 1, m_labelDaysHours, m_editDaysHours, m_labelDaysHoursUnit);
    placeRow(m_rcDaysBox, 2, m_labelDaysDisk, m_staticDiskGB, nullptr);

    const QRect bw = m_rcBandwidthBox;
    m_labelBandwidth->setGeometry(bw.left() + 10, bw.top() + 30, 98, kRowHeight);
    m_staticMbps->setGeometry(bw.left() + 110, bw.top() + 29, bw.width() - 115, kRowHeight + 2);
    m_labelChannels->setGeometry(bw.left() + 10, bw.top() + 85, 98, kRowHeight);
    m_staticChannels->setGeometry(bw.left() + 110, bw.top() + 84, bw.width() - 115, kRowHeight + 2);

    const QRect band = m_rcBottomBand;
    m_labelTotalBitrate->setGeometry(band.left() + 10, band.top() + 11, 170, kRowHeight);
    m_staticTotalBitrate->setGeometry(band.left() + 185, band.top() + 10, 160, kRowHeight + 2);
    // In a narrow page the band can be less than 365 wide; the width is then held at 0 instead of
    // going negative.
    m_labelSpeedTip->setGeometry(band.left() + 355, band.top() + 3, std::max(band.width() - 365, 0),
                                 band.height() - 6);
    // The painted areas may have moved along with the controls, so the background has to be drawn
    // again.
    update();
}

void CDlgCapacityCalculator::SetLanguageTexts() {
    if (!m_list) return;
    const struct {
        CxSkinButton* button;
        const char* key;
    } buttons[] = {
        {m_btnAdd, LANGKEY("tx.Add_channel")},
        {m_btnModify, LANGKEY("tx.Modify_channel")},
        {m_btnDelete, LANGKEY("tx.Del_channel")},
    };
    for (const auto& b : buttons) {
        const QString text = CLanguage::Text(b.key);
        // SetText belongs to the skin button and setText to Qt's button class. Both are kept the
        // same, so that Qt's own text() agrees with the skin's.
        b.button->SetText(text);
        b.button->setText(text);
        b.button->SetToolTipText(text);
        b.button->update();
    }
    m_titleDiskBox->setText(CLanguage::GetText(QStringLiteral("tx.Disk_space_given")));
    m_titleDaysBox->setText(CLanguage::GetText(QStringLiteral("tx.Recording_time_given")));
    const QString diskSpace = CLanguage::GetText(QStringLiteral("tx.Disk_space"));
    const QString perDay = CLanguage::GetText(QStringLiteral("tx.Record_time_per_day"));
    const QString hours = CLanguage::GetText(QStringLiteral("tx.Hours"));
    const QString recordTime = CLanguage::GetText(QStringLiteral("tx.Record_time"));
    m_labelDiskSize->setText(diskSpace);
    m_labelDaysDisk->setText(diskSpace);
    m_labelDiskHours->setText(perDay);
    m_labelDaysHours->setText(perDay);
    m_labelDiskHoursUnit->setText(hours);
    m_labelDaysHoursUnit->setText(hours);
    m_labelDiskDays->setText(recordTime);
    m_labelDays->setText(recordTime);
    m_labelDaysUnit->setText(CLanguage::GetText(QStringLiteral("tx.Days")));
    m_labelDiskGBUnit->setText(CLanguage::GetText(QStringLiteral("GB")));
    m_labelBandwidth->setText(CLanguage::GetText(QStringLiteral("K2684_Bandwidth")));
    m_labelChannels->setText(CLanguage::GetText(QStringLiteral("Total Channel")));
    m_labelTotalBitrate->setText(CLanguage::GetText(QStringLiteral("tx.Total_bitrate_tip")));
    m_labelSpeedTip->setText(CLanguage::GetText(QStringLiteral("tx.Internet_speed_tip")));
    // The days result contains a translated word, so it is written again although its number has
    // not changed; CalcRecordDays would return early here. The other results have units that are
    // not translated.
    ShowDays();
    RelabelList();
}

void CDlgCapacityCalculator::RelabelList() {
    for (const CapacityColumnInfo& column : g_CapacityColumns)
        m_list->SetColumnText(column.index, CLanguage::Text(column.key));
    // Quality is the one cell text translated here. Its number is kept as the row's item data,
    // from which the words can be rebuilt in the new language.
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        m_list->SetItemText(row, 4, QualityText(static_cast<int>(m_list->GetItemData(row))));
}

// When inserting, the row InsertItem returns is the one filled, not the one asked for. Columns 1
// and 7 must stay plain numbers, because CountedGroups parses them back. The check in column 0 is
// not touched, so a modified row keeps its state.
void CDlgCapacityCalculator::SetRow(const CapacityChannel& channel, int row, bool insert) {
    if (insert) row = m_list->InsertItem(row, QString());
    m_list->SetItemText(row, 1, QString::number(channel.channels));
    m_list->SetItemText(row, 2, QString::fromUtf8(channel.standard.c_str()));
    m_list->SetItemText(row, 3, QString::fromUtf8(channel.codec.c_str()));
    m_list->SetItemText(row, 4, QualityText(channel.quality));
    m_list->SetItemText(row, 5, QString::fromUtf8(channel.resolution.c_str()));
    m_list->SetItemText(row, 6, QString::number(channel.frameRate));
    m_list->SetItemText(row, 7, QString::number(channel.bitRate));
    m_list->SetItemData(row, static_cast<quintptr>(channel.quality));
}

// The group is copied into cells before returning and the pointer is not kept. The check-all flag
// is worked out again because a new unchecked row ends an all-checked state.
void CDlgCapacityCalculator::OnAddChannel(const CapacityChannel* channel) {
    if (!channel) return;
    CreateControls();
    SetRow(*channel, m_list->GetItemCount(), true);
    SyncAllChecked();
    Recalculate();
}

// Writes the same group over each checked row. Checks do not change here, so the check-all flag
// needs no update.
void CDlgCapacityCalculator::OnModifyChannel(const CapacityChannel* channel) {
    if (!channel) return;
    CreateControls();
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (m_list->GetCheck(row)) SetRow(*channel, row, false);
    }
    Recalculate();
}

// show() returns at once, so no result is available here; the dialog's answer comes later as an
// add or modify message. The mode is set before the show, and the centre is converted to screen
// coordinates because the dialog is a window of its own.
void CDlgCapacityCalculator::ShowChannelDialog(bool modify) {
    m_pChannelInfo->m_bModify = modify;
    const QPoint centre = mapToGlobal(rect().center());
    m_pChannelInfo->move(centre -
                         QPoint(m_pChannelInfo->width() / 2, m_pChannelInfo->height() / 2));
    m_pChannelInfo->show();
    m_pChannelInfo->activateWindow();
}

void CDlgCapacityCalculator::OnBnClickedAdd() {
    CreateControls();
    ShowChannelDialog(false);
}

void CDlgCapacityCalculator::OnBnClickedModify() {
    CreateControls();
    // With no row checked, OnModifyChannel would have nothing to write to, so the user is told
    // before entering a group.
    if (!AnyRowChecked()) {
        CDlgTip::Message(QString::fromLatin1(LANGKEY("msg.sel_channel_first")), MB_ICONINFORMATION);
        return;
    }
    ShowChannelDialog(true);
}

void CDlgCapacityCalculator::OnBnClickedDelete() {
    CreateControls();
    if (!AnyRowChecked()) {
        CDlgTip::Message(QString::fromLatin1(LANGKEY("msg.sel_channel_first")), MB_ICONINFORMATION);
        return;
    }
    // Exactly the checked rows go: the check-all flag may be stale (a row
    // added after everything was checked is not checked).
    m_list->SetRedraw(false);
    // Goes from the bottom up, because a deletion moves the later rows up by one. With rows 1 and
    // 2 checked, deleting 1 first would put the old row 2 in its place and the loop would step
    // past it.
    for (int row = m_list->GetItemCount() - 1; row >= 0; --row) {
        if (m_list->GetCheck(row)) m_list->DeleteItem(row);
    }
    m_list->SetRedraw(true);
    SyncAllChecked();
    Recalculate();
}

// Reads m_list without a test, so callers must have built the controls.
bool CDlgCapacityCalculator::AnyRowChecked() const {
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (m_list->GetCheck(row)) return true;
    }
    return false;
}

// An empty list counts as all checked, as no row contradicts it. OnAddChannel calls this again, so
// the first unchecked row sets the flag back to false.
void CDlgCapacityCalculator::SyncAllChecked() {
    bool all = true;
    for (int row = 0; row < m_list->GetItemCount() && all; ++row) all = m_list->GetCheck(row);
    m_bAllChecked = all;
}

// Clicks on other headers and on an empty list do nothing. The loop uses a copy of the new state,
// because OnItemChanged can write m_bAllChecked while rows are being checked. Totals are not
// refreshed here but in OnItemChanged.
void CDlgCapacityCalculator::OnColumnClick(int column) {
    if (column != 0 || m_list->GetItemCount() == 0) return;
    m_bAllChecked = !m_bAllChecked;
    const bool check = m_bAllChecked;
    for (int row = 0; row < m_list->GetItemCount(); ++row) m_list->SetCheck(row, check);
}

// While the flag is set, one unchecked row is enough to clear it. Otherwise the list is scanned,
// as this may have been the last row missing: with two of three rows checked, checking the third
// sets the flag, and the next header click unchecks them all.
void CDlgCapacityCalculator::OnItemChanged(int row) {
    if (m_bAllChecked) {
        if (!m_list->GetCheck(row)) m_bAllChecked = false;
    } else {
        SyncAllChecked();
    }
    Recalculate();
}

// The clamp comes first so that the calculation reads a value within range. The disk fields affect
// just the recording days, so the other results are left alone.
void CDlgCapacityCalculator::OnDiskSizeChanged() {
    Tool::ClampEditNumber(m_editDiskSize, 0, kDiskSizeMax);
    CalcRecordDays(CountedGroups());
}

void CDlgCapacityCalculator::OnDiskHoursChanged() {
    Tool::ClampEditNumber(m_editDiskHours, 0, kHoursMax);
    CalcRecordDays(CountedGroups());
}

// The counterpart for the second box: its fields feed just the disk space result.
void CDlgCapacityCalculator::OnDaysChanged() {
    Tool::ClampEditNumber(m_editDays, 0, kDaysMax);
    CalcDiskSpace(CountedGroups());
}

void CDlgCapacityCalculator::OnDaysHoursChanged() {
    Tool::ClampEditNumber(m_editDaysHours, 0, kHoursMax);
    CalcDiskSpace(CountedGroups());
}

// Despite the name, unchecked rows are included too, each carrying its check state, followed by
// the channel count from column 1 and the bit rate from column 7.
capacity::Groups CDlgCapacityCalculator::CountedGroups() const {
    // The numbers are read back from the cells, as the user sees them.
    capacity::Groups groups;
    groups.reserve(m_list->GetItemCount());
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        groups.push_back({m_list->GetCheck(row), NumberIn(m_list->GetItemText(row, 1)),
                          NumberIn(m_list->GetItemText(row, 7))});
    }
    return groups;
}

// All results are worked out from one reading of the list, so they agree with each other. The
// total bit rate has no remembered value and is written each time.
void CDlgCapacityCalculator::Recalculate() {
    const capacity::Groups groups = CountedGroups();
    CalcRecordDays(groups);
    CalcDiskSpace(groups);
    CalcBandwidth(groups);
    SetResultText(m_staticTotalBitrate,
                  QStringLiteral("%1 Kb/s").arg(capacity::SumBitrates(groups)));
}

// The exact comparison of floats is enough here, as it just avoids rewriting an unchanged result.
// m_fDays must be stored before ShowDays, which takes its number from there.
void CDlgCapacityCalculator::CalcRecordDays(const capacity::Groups& groups) {
    const float days = capacity::RecordDays(NumberIn(m_editDiskSize->text()),
                                            NumberIn(m_editDiskHours->text()), groups);
    if (days == m_fDays) return;
    m_fDays = days;
    ShowDays();
}

void CDlgCapacityCalculator::ShowDays() {
    SetResultText(m_staticDays, capacity::DaysNumberText(m_fDays) + QLatin1Char(' ') +
                                    CLanguage::GetText(QStringLiteral("tx.Days")));
}

void CDlgCapacityCalculator::CalcDiskSpace(const capacity::Groups& groups) {
    const int32_t gb = capacity::DiskSpaceGB(NumberIn(m_editDays->text()),
                                             NumberIn(m_editDaysHours->text()), groups);
    if (gb == m_nDiskGB) return;
    m_nDiskGB = gb;
    SetResultText(m_staticDiskGB, QStringLiteral("%1 GB").arg(gb));
}

// The two results are compared separately, since a changed bit rate can alter the bandwidth while
// the channel total stays the same.
void CDlgCapacityCalculator::CalcBandwidth(const capacity::Groups& groups) {
    const int32_t mbps = capacity::BandwidthMbps(groups);
    if (mbps != m_nMbps) {
        m_nMbps = mbps;
        SetResultText(m_staticMbps, QStringLiteral("%1 Mbps").arg(mbps));
    }
    const int32_t channels = capacity::ChannelTotal(groups);
    if (channels != m_nChannels) {
        m_nChannels = channels;
        SetResultText(m_staticChannels, QString::number(channels));
    }
}

void CDlgCapacityCalculator::OnLanguageChanged() {
    if (!m_list) return;  // the controls take the texts when they are built
    SetLanguageTexts();
    // The dialog exists here, because CreateControls makes it in the same run as m_list.
    platform::PostUserMessage(m_pChannelInfo, platform::UM_LANGUAGE_CHANGED, 0, 0);
}

// The layout is called directly because Qt sends no resize event when the new geometry has the
// same size. The page does not watch its parent's size, so this message is what makes it follow.
void CDlgCapacityCalculator::OnRelayout() {
    PlaceInParent();
    LayoutControls();
    update();
}

void CDlgCapacityCalculator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

// Qt's show() and hide() both go through this virtual method. Hiding builds nothing, so a page
// that is never shown stays without controls.
void CDlgCapacityCalculator::setVisible(bool visible) {
    // Built before the show, so the new controls are shown with the page.
    if (visible) CreateControls();
    QWidget::setVisible(visible);
}

void CDlgCapacityCalculator::showEvent(QShowEvent* event) {
    // Shown with its parent without a show of its own: the controls come
    // after the page's children were shown, so they are shown here.
    if (!m_list) {
        CreateControls();
        // Direct children are enough, as their own children appear with them. The channel group
        // dialog is also a child but a window, and must stay hidden until asked for.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isWindow()) child->show();
    }
    QWidget::showEvent(event);
}

// The order matters: the white boxes lie on top of the panels filled before them. The bandwidth
// area gets no white fill, so its labels stand on the panel colour. Before the first layout these
// areas are empty and just the white page is drawn.
void CDlgCapacityCalculator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(m_rcLeftFrame, kPanelColour);
    painter.fillRect(m_rcRightPanel, kPanelColour);
    painter.fillRect(m_rcDiskBox, Qt::white);
    painter.fillRect(m_rcDaysBox, Qt::white);
    painter.fillRect(m_rcBottomBand, Qt::white);
}

// Qt hands a key event that a child ignores on to its parent, so keys from the edit fields can end
// up here. Accepting the event stops that climb; other keys take the default path.
void CDlgCapacityCalculator::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape must not reach the main window.
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Events for which the message map reports no handling go on to the base class.
void CDlgCapacityCalculator::customEvent(QEvent* event) {
    if (!m_messages.Dispatch(event)) QWidget::customEvent(event);
}
