#include "CDlgDevInfo.h"

#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QUrl>
#include <array>
#include <bitset>
#include <ctime>

#include "BatchPanelRules.h"
#include "KXBase.h"
#include "ProvisioningRules.h"

#include "BuildSettings.h"
#include "ActivateDlg.h"
#include "CDlgLoginLocal.h"
#include "CDlgTip.h"
#include "CommandGate.h"
#include "CMyColorListCtrlEx.h"
#include "CodePage.h"
#include "CDlgModifyNetworkNew.h"
#include "CxSkinButton.h"
#include "DeviceListColumns.h"
#include "DeviceLogin.h"
#include "GuiThread.h"
#include "IMainWindow.h"
#include "Language.h"
#include "LineEditStyle.h"
#include "ModalResponder.h"
#include "ModelChange.h"
#include "SecurityQuestions.h"
#include "Skins.h"
#include "TextFormat.h"
#include "Tool.h"
#include "libprobe.h"

using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

namespace {

constexpr int kPageLeft = 60;
constexpr int kPageTop = 60;

// An address field of the batch panel: up to four dotted decimal numbers of 0
// to 255.
QLineEdit* NewAddressEdit(QWidget* parent, const char* name, const char* text) {
    auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    static const QRegularExpression kPartialAddress(QStringLiteral(
        R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)?\.){0,3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)?$)"));
    edit->setValidator(new QRegularExpressionValidator(kPartialAddress, edit));
    edit->setMaxLength(15);
    return edit;
}

QLabel* NewCaption(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The captions are narrow: a longer text takes a second line.
    label->setWordWrap(true);
    return label;
}

}  // namespace

CDlgDevInfo::CDlgDevInfo(QWidget* mainWindow) : QWidget(mainWindow) {
    // The page paints every pixel itself: the main window need not fill
    // what it covers.
    setAttribute(Qt::WA_OpaquePaintEvent);
    OnInitDialog();
}

void CDlgDevInfo::OnInitDialog() {
    m_messages.On(platform::UM_LANGUAGE_CHANGED, [this](WPARAM w, LPARAM l) { return OnLanguageChanged(w, l); })
        .On(platform::UM_COLUMNS_CHANGED, [this](WPARAM w, LPARAM l) { return OnColumnsChanged(w, l); })
        .On(platform::UM_SEARCH_START, [this](WPARAM w, LPARAM l) { return OnSearchStart(w, l); })
        .On(platform::UM_SEARCH_DONE, [this](WPARAM w, LPARAM l) { return OnSearchDone(w, l); })
        .On(platform::UM_RELAYOUT, [this](WPARAM w, LPARAM l) { return OnRelayout(w, l); })
        .On(platform::UM_DEVICE_ACTIVATED, [this](WPARAM w, LPARAM l) { return OnDeviceActivated(w, l); })
        .On(platform::UM_PORTS_CHANGED, [this](WPARAM, LPARAM) { return OnPortsChanged(); });
    PlacePage();
    m_editFind = new QLineEdit(this);
    m_editFind->setObjectName(QStringLiteral("editFind"));
    m_btnFind = new CxSkinButton(this);
    m_btnFind->setObjectName(QStringLiteral("btnFind"));
    m_btnAll = new CxSkinButton(this);
    m_btnAll->setObjectName(QStringLiteral("btnAll"));
    m_btnSearch = new CxSkinButton(this);
    m_btnSearch->setObjectName(QStringLiteral("btnSearch"));
    m_btnNet = new CxSkinButton(this);
    m_btnNet->setObjectName(QStringLiteral("btnNet"));
    m_lineBeforeNet = new QFrame(this);
    m_lineAfterNet = new QFrame(this);
    for (QFrame* line : {m_lineBeforeNet, m_lineAfterNet}) {
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, QColor(200, 200, 200));
        line->setPalette(palette);
    }
    m_lblCountCaption = new QLabel(this);
    m_lblCount = new QLabel(QStringLiteral("0"), this);
    m_lblCount->setObjectName(QStringLiteral("lblCount"));
    m_picQr = new QLabel(this);
    m_listDevices = new CMyColorListCtrlEx(this);
    m_listDevices->setObjectName(QStringLiteral("listDevices"));
    // Shown always: a scroll bar that came and went with every search and
    // fill would resize the rows' area and the other scroll bar each time,
    // and lay out and paint the whole list again for it.
    m_listDevices->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editUser = new QLineEdit(QStringLiteral("admin"), this);
    m_editUser->setObjectName(QStringLiteral("editUser"));
    m_editUser->hide();  // only holds the user of the page's own logins
    m_lblPassword = NewCaption(this);
    m_editPassword = new QLineEdit(QString::fromUtf8(buildsettings::kDefaultDevicePassword), this);
    m_editPassword->setObjectName(QStringLiteral("editPassword"));
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_btnExport = new CxSkinButton(this);
    m_btnExport->setObjectName(QStringLiteral("btnExport"));
    m_lblBeginIp = NewCaption(this);
    m_editBeginIp = NewAddressEdit(this, "editBeginIp", "192.168.2.113");
    m_lblMask = NewCaption(this);
    m_editMask = NewAddressEdit(this, "editMask", "");
    m_lblGateway = NewCaption(this);
    m_editGateway = NewAddressEdit(this, "editGateway", "");
    m_lblDns1 = NewCaption(this);
    m_editDns1 = NewAddressEdit(this, "editDns1", "");
    m_lblDns2 = NewCaption(this);
    m_editDns2 = NewAddressEdit(this, "editDns2", "");
    // Six of the page's edits share one size: their frame is drawn once.
    LineEditStyle::ApplyTo(this);
    m_btnModifyIp = new CxSkinButton(this);
    m_btnModifyIp->setObjectName(QStringLiteral("btnModifyIp"));
    m_btnModifyCodec = new CxSkinButton(this);
    m_btnModifyCodec->setObjectName(QStringLiteral("btnModifyCodec"));
    m_lblSuccessCaption = NewCaption(this);
    m_lblSuccess = new QLabel(QStringLiteral("0"), this);
    m_lblSuccess->setObjectName(QStringLiteral("lblSuccess"));
    m_lblFailCaption = NewCaption(this);
    m_lblFail = new QLabel(QStringLiteral("0"), this);
    m_lblFail->setObjectName(QStringLiteral("lblFail"));
    m_lblTotalCaption = NewCaption(this);
    m_lblTotal = new QLabel(QStringLiteral("0"), this);
    m_lblTotal->setObjectName(QStringLiteral("lblTotal"));
    LayoutControls();

    m_btnFind->SetSkin(skins::kFindSkin);
    m_btnAll->SetSkin(skins::kAllSkin);
    m_btnNet->SetSkin(skins::kNetSkin);
    m_btnExport->SetSkin(skins::kExportSkin);
    m_btnModifyIp->SetSkin(skins::kStandardSkin);
    m_btnModifyCodec->SetSkin(skins::kStandardSkin);
    m_btnSearch->SetSkin(skins::kTabSkin);
    m_btnSearch->m_nForcedState = 1;  // always shows its pressed image
    m_btnSearch->m_crCaption = Qt::white;
    m_btnSearch->update();
    if (g_pMainDlg) m_lblCount->setFont(g_pMainDlg->LargeFont());
    m_lblCount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    connect(m_btnFind, &QPushButton::clicked, this, &CDlgDevInfo::OnBnClickedFind);
    connect(m_btnAll, &QPushButton::clicked, this, &CDlgDevInfo::OnBnClickedAll);
    connect(m_btnSearch, &QPushButton::clicked, this, &CDlgDevInfo::OnBnClickedSearch);
    connect(m_btnNet, &QPushButton::clicked, this, &CDlgDevInfo::OnBnClickedNet);
    connect(m_btnModifyIp, &QPushButton::clicked, this, &CDlgDevInfo::OnBnClickedModifyIp);
    connect(m_btnModifyCodec, &QPushButton::clicked, this, &CDlgDevInfo::OnBnClickedModifyCodec);
    connect(m_listDevices, &CMyColorListCtrlEx::columnClicked, this, &CDlgDevInfo::OnLvnColumnClick);
    connect(m_listDevices, &CMyColorListCtrlEx::itemDoubleClicked, this,
            [this](int row, int) { OnNMDblclkList(row); });
    connect(m_btnExport, &QPushButton::clicked, this, &CDlgDevInfo::OnBnClickedExport);
    connect(m_listDevices, &CMyColorListCtrlEx::itemClicked, this, [this](int row, int) { OnNMClickList(row); });
    // A click below the rows reaches no item: the viewport reports it.
    m_listDevices->viewport()->installEventFilter(this);
    m_picQr->setObjectName(QStringLiteral("picQr"));
    m_picQr->hide();
    m_listDevices->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listDevices, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_listDevices->indexAt(pos);
        OnNMRClickList(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
    });

    // Columns: the key stands as the header until the texts are applied; a
    // hidden column has width 0 and cannot be dragged open.
    if (g_pMainDlg) m_nColumnMask = g_pMainDlg->ColumnMask();
    for (const ListColumnInfo& c : g_DevInfoColumns) {
        const bool shown = (m_nColumnMask >> c.index) & 1;
        m_listDevices->InsertColumn(c.index, QString::fromUtf8(c.textKey), Qt::AlignCenter, shown ? c.width : 0);
    }
    m_listDevices->SetResizableColumns(static_cast<quint32>(m_nColumnMask));
    ApplyLanguage();
}

void CDlgDevInfo::PlacePage() {
    const QWidget* parent = parentWidget();
    if (!parent) return;
    setGeometry(kPageLeft, kPageTop, parent->width() - kPageLeft, parent->height() - kPageTop);
}

void CDlgDevInfo::LayoutControls() {
    const int W = width(), H = height();
    m_editFind->setGeometry(10, 20, 154, 28);
    m_btnFind->setGeometry(174, 20, 28, 28);
    m_btnAll->setGeometry(212, 20, 28, 28);
    m_lineBeforeNet->setGeometry(250, 20, 1, 28);
    m_btnNet->setGeometry(260, 20, 28, 28);
    m_lineAfterNet->setGeometry(298, 20, 1, 28);
    m_btnSearch->setGeometry(417, 20, 84, 28);
    // Two pixels taller than a line, on the same middle: Arabic marks reach
    // past the line's height.
    m_lblCountCaption->setGeometry(511, 33, 155, 16);
    // Four digits in the large font: a search lists up to 1024 devices.
    m_lblCount->setGeometry(666, 18, 100, 28);
    m_picQr->setGeometry(851, 10, 46, 46);
    m_listDevices->setGeometry(10, 76, W - 310, H - 86);
    m_editUser->setGeometry(W - 220, H - 620, 160, 30);
    m_lblPassword->setGeometry(W - 280, H - 560, 70, 30);
    m_editPassword->setGeometry(W - 200, H - 560, 180, 30);
    m_btnExport->setGeometry(309, 20, 28, 28);
    const struct {
        QLabel* caption;
        QWidget* field;
        int y;
    } rows[] = {{m_lblBeginIp, m_editBeginIp, H - 525}, {m_lblMask, m_editMask, H - 490},
                {m_lblGateway, m_editGateway, H - 455}, {m_lblDns1, m_editDns1, H - 420},
                {m_lblDns2, m_editDns2, H - 385},       {m_lblSuccessCaption, m_lblSuccess, H - 265},
                {m_lblFailCaption, m_lblFail, H - 230}, {m_lblTotalCaption, m_lblTotal, H - 195}};
    for (const auto& row : rows) {
        row.caption->setGeometry(W - 280, row.y, 70, 30);
        row.field->setGeometry(W - 200, row.y, 180, 30);
    }
    m_btnModifyIp->setGeometry(W - 280, H - 350, 110, 30);
    m_btnModifyCodec->setGeometry(W - 130, H - 350, 110, 30);
}

void CDlgDevInfo::ApplyLanguage() {
    struct Labelled {
        CxSkinButton* button;
        const char* key;
    } buttons[] = {{m_btnFind, LANGKEY("tx.Find")}, {m_btnAll, LANGKEY("tx.All")},
                   {m_btnNet, LANGKEY("tx.NetworkModify")}, {m_btnSearch, LANGKEY("tx.Search")},
                   {m_btnExport, LANGKEY("tx.Export")}};
    for (const Labelled& b : buttons) {
        b.button->setText(CLanguage::Text(b.key));
        b.button->SetToolTipText(CLanguage::Text(b.key));
    }
    m_btnSearch->SetText(CLanguage::Text(LANGKEY("tx.Search")));
    m_btnSearch->update();
    m_lblCountCaption->setText(CLanguage::Text(LANGKEY("tx.dev_num_descri")));
    m_lblPassword->setText(CLanguage::Text(LANGKEY("tx.Password")));
    m_lblBeginIp->setText(CLanguage::Text(LANGKEY("tx.Beginip")));
    m_lblGateway->setText(CLanguage::Text(LANGKEY("tx.Gateway")));
    m_lblMask->setText(CLanguage::Text(LANGKEY("tx.Mask")));
    m_lblDns1->setText(CLanguage::Text(LANGKEY("tx.PriDns")));
    m_lblDns2->setText(CLanguage::Text(LANGKEY("tx.SndDns")));
    m_lblTotalCaption->setText(CLanguage::Text(LANGKEY("tx.ModifyTotal")));
    m_lblSuccessCaption->setText(CLanguage::Text(LANGKEY("tx.ModifySuccess")));
    m_lblFailCaption->setText(CLanguage::Text(LANGKEY("tx.ModifyFail")));
    for (const Labelled& b : {Labelled{m_btnModifyIp, LANGKEY("tx.Modifyip")},
                              Labelled{m_btnModifyCodec, LANGKEY("ck.ModifyCodec")}}) {
        b.button->SetText(CLanguage::Text(b.key));
        b.button->setText(b.button->Caption());
    }
    RelabelColumns();
}

void CDlgDevInfo::RelabelColumns() {
    for (const ListColumnInfo& c : g_DevInfoColumns)
        m_listDevices->SetColumnText(c.index, CLanguage::GetText(QString::fromUtf8(c.textKey)));
    // The cells that hold a word rather than a value follow the language too.
    for (int row = 0; row < m_listDevices->GetItemCount(); ++row) {
        const DeviceRecord* r = RowRecord(row);
        if (!r) continue;
        SetLoginCell(row, r->loggedIn == 1);
        m_listDevices->SetItemText(row, kColActivation, ActivationText(r->activation));
    }
}

DeviceRecord* CDlgDevInfo::RowRecord(int row) const {
    return reinterpret_cast<DeviceRecord*>(m_listDevices->GetItemData(row));
}

void CDlgDevInfo::SetLoginCell(int row, bool loggedIn) {
    m_listDevices->SetItemText(row, kColLoginState, LoginStateText(loggedIn));
}

void CDlgDevInfo::AddDeviceRow(CMyColorListCtrlEx* list, DeviceRecord* record, const DeviceCellTexts& texts) {
    const int row = list->GetItemCount();
    // The texts first: a row of Latin-1 texts (the usual one) is built whole
    // in one block, any other row is made at its size once and filled. A
    // cell beyond Latin-1 (rare) is looked up again when it is set.
    std::array<DeviceCellTexts::Digits, kDevInfoColumnCount> digits;
    std::array<QLatin1StringView, kDevInfoColumnCount> latin1;
    std::bitset<kDevInfoColumnCount> isLatin1;
    // The row's number, written from its last digit back.
    std::array<char, 12> numberDigits;
    char* const numberEnd = numberDigits.data() + numberDigits.size();
    char* first = numberEnd;
    for (unsigned n = static_cast<unsigned>(row) + 1; first == numberEnd || n != 0; n /= 10)
        *--first = static_cast<char>('0' + n % 10);
    latin1[0] = QLatin1StringView(first, numberEnd - first);
    isLatin1[0] = true;
    for (int column = 1; column < kDevInfoColumnCount; ++column) {
        const size_t c = static_cast<size_t>(column);
        isLatin1[c] = texts.Latin1Cell(*record, column, digits[c], &latin1[c]);
    }
    if (isLatin1.all()) {
        list->AppendItem(latin1.data(), kDevInfoColumnCount, reinterpret_cast<quintptr>(record));
        if (list == m_listDevices) m_rowIndex.Add(record, row);
        return;
    }
    int chars = 0;
    for (int column = 0; column < kDevInfoColumnCount; ++column) {
        const size_t c = static_cast<size_t>(column);
        chars += static_cast<int>(isLatin1[c] ? latin1[c].size() : texts.Cell(*record, column).size());
    }
    list->InsertItem(row, QString(latin1[0]), chars);
    for (int column = 1; column < kDevInfoColumnCount; ++column) {
        const size_t c = static_cast<size_t>(column);
        if (isLatin1[c])
            list->SetItemText(row, column, latin1[c]);
        else
            list->SetItemText(row, column, texts.Cell(*record, column));
    }
    list->SetItemData(row, reinterpret_cast<quintptr>(record));
    if (list == m_listDevices) m_rowIndex.Add(record, row);
}

void CDlgDevInfo::ClearRows() {
    m_listDevices->DeleteAllItems();
    m_rowIndex.Clear();
}

int CDlgDevInfo::RowOfMac(const std::string& mac) {
    // The row's record pointer tells whether the row still shows the device
    // the index knew there; the record itself stays unread.
    DeviceRowIndex::Hit hit = m_rowIndex.Find(mac);
    if (hit.row >= 0 && RowRecord(hit.row) == hit.record) return hit.row;
    // A device the list does not show (after a find) costs no scan.
    if (hit.row < 0 && m_rowIndex.Size() == static_cast<size_t>(m_listDevices->GetItemCount()))
        return -1;
    // Rows changed behind the index's back (a row added or deleted through
    // the list itself): one scan brings it up to date.
    m_rowIndex.Rebuild(m_listDevices->GetItemCount(), [this](int r) { return RowRecord(r); });
    hit = m_rowIndex.Find(mac);
    return hit.row >= 0 && RowRecord(hit.row) == hit.record ? hit.row : -1;
}

void CDlgDevInfo::FillList(CMyColorListCtrlEx* list, const DeviceMap& devices) {
    list->SetRedraw(false);
    list->DeleteAllItems();
    if (list == m_listDevices) m_rowIndex.Clear();
    // The rows and the index made at their size once.
    list->ReserveItems(static_cast<int>(devices.size()));
    if (list == m_listDevices) m_rowIndex.Reserve(static_cast<int>(devices.size()));
    const DeviceCellTexts texts;
    for (const auto& entry : devices) AddDeviceRow(list, const_cast<DeviceRecord*>(&entry.second), texts);
    list->SetRedraw(true);
    m_lblCount->setText(QString::number(list->GetItemCount()));
}

void CDlgDevInfo::FilterDevices(const std::string& findText, const DeviceMap& devices) {
    if (devices.empty() || findText.empty()) return;
    m_listDevices->SetRedraw(false);
    ClearRows();
    const DeviceCellTexts texts;
    for (const auto& entry : devices)
        if (DeviceMatchesFind(entry.second, findText, m_nColumnMask))
            AddDeviceRow(m_listDevices, const_cast<DeviceRecord*>(&entry.second), texts);
    m_listDevices->SetRedraw(true);
}

void CDlgDevInfo::SetFindEnabled(bool enabled) {
    m_btnFind->setEnabled(enabled);
    m_btnAll->setEnabled(enabled);
}

void CDlgDevInfo::OnBnClickedFind() {
    // The map is the search worker's until its search is done.
    if (!g_pMainDlg || g_pMainDlg->IsSearching()) return;
    const QString text = m_editFind->text();
    if (text.isEmpty()) return;
    // A running command finds its device by its row again after each wait.
    if (RefuseWhileCommandRuns()) return;
    std::string utf8;
    Tool::WideToUtf8(text, utf8);
    FilterDevices(utf8, g_pMainDlg->Devices());
    m_bShowingAll = m_listDevices->GetItemCount() == static_cast<int>(g_pMainDlg->Devices().size());
}

void CDlgDevInfo::OnBnClickedAll() {
    if (!g_pMainDlg || g_pMainDlg->IsSearching() || m_bShowingAll) return;
    if (RefuseWhileCommandRuns()) return;
    FillList(m_listDevices, g_pMainDlg->Devices());
    m_bShowingAll = true;
}

void CDlgDevInfo::RenumberRows() {
    for (int row = 0; row < m_listDevices->GetItemCount(); ++row)
        m_listDevices->SetItemText(row, kColNumber, QString::number(row + 1));
}

void CDlgDevInfo::OnLvnColumnClick(int column) {
    // Sorting moves the rows under a running command; a header click is no
    // command, so it does nothing then rather than bring up a box.
    if (column != kColNumber && commandgate::CommandRunning()) return;
    const int rows = m_listDevices->GetItemCount();
    if (column == kColNumber) {
        bool anyUnchecked = false;
        for (int row = 0; row < rows && !anyUnchecked; ++row) anyUnchecked = !m_listDevices->GetCheck(row);
        for (int row = 0; row < rows; ++row) m_listDevices->SetCheck(row, anyUnchecked);
        return;
    }
    if (column < 1 || column >= kDevInfoColumnCount) return;
    ListColumnInfo& info = g_DevInfoColumns[column];
    const bool ascending = info.sortState == 1;
    info.sortState = ascending ? 2 : 1;
    // A column of numbers sorts by each row's number, worked out once; the
    // texts, and a list with a row that has no record, by comparisons.
    const bool keyed = m_listDevices->SortItemsByKey(
        [column](quintptr data, uint64_t* key) {
            const auto* record = reinterpret_cast<const DeviceRecord*>(data);
            return record && DeviceSortKey(*record, column, key);
        },
        !ascending);
    if (!keyed)
        m_listDevices->SortItems([column, ascending](quintptr a, quintptr b) {
            const auto* ra = reinterpret_cast<const DeviceRecord*>(a);
            const auto* rb = reinterpret_cast<const DeviceRecord*>(b);
            if (!ra || !rb) return 0;
            return ascending ? CompareDevicesAscending(*ra, *rb, column)
                             : CompareDevicesDescending(*ra, *rb, column);
        });
    RenumberRows();
    m_rowIndex.Rebuild(rows, [this](int row) { return RowRecord(row); });
}

LRESULT CDlgDevInfo::OnColumnsChanged(WPARAM wParam, LPARAM) {
    const int mask = static_cast<int>(wParam);
    if (mask == m_nColumnMask || mask == 0 || mask == 1) return 1;
    for (int column = 1; column < kDevInfoColumnCount; ++column)
        m_listDevices->SetColumnWidth(column, ((mask >> column) & 1) ? g_DevInfoColumns[column].width : 0);
    m_nColumnMask = mask;
    m_listDevices->SetResizableColumns(static_cast<quint32>(mask));
    return 1;
}

void CDlgDevInfo::OnBnClickedSearch() {
    if (!g_pMainDlg) return;
    const bool fromTimer = m_bTimerSearch;
    m_bTimerSearch = false;
    // The user is told to wait while anything works on devices. A tick of the
    // timer is dropped without a word and leaves nothing behind: a search
    // made when the holder lets go would come right after a batch (rebooted
    // devices still restarting drop out of the list, and the batch's results
    // go with the tree). The timer keeps its period; its next tick searches.
    // (A search that runs already serves the ask: the main window drops it.)
    if (!commandgate::MayStart({})) {
        if (!fromTimer)
            CDlgTip::Message(QStringLiteral(LANGKEY("info.Configuring_wait")), MB_ICONINFORMATION);
        return;
    }
    platform::PostUserMessage(g_pMainDlg->MainWindowObject(), platform::UM_SEARCH_START);
    m_picQr->clear();
    m_picQr->hide();
}

LRESULT CDlgDevInfo::OnSearchStart(WPARAM generation, LPARAM) {
    m_nSearchGeneration = generation;
    m_btnSearch->m_nForcedState = 3;
    m_btnSearch->setEnabled(false);
    m_btnSearch->update();
    SetFindEnabled(false);
    m_lblCount->setText(QStringLiteral("0"));
    SetTotals(0, 0, 0);
    ClearRows();
    return 1;
}

LRESULT CDlgDevInfo::OnSearchDone(WPARAM generation, LPARAM) {
    // A late message of an earlier search: the map belongs to the running
    // search's worker, so neither the buttons nor the list may come back.
    if (generation != m_nSearchGeneration) return 0;
    ResetDevInfoSortStates();
    m_btnSearch->m_nForcedState = 1;
    m_btnSearch->setEnabled(true);
    m_btnSearch->update();
    SetFindEnabled(true);
    if (!g_pMainDlg) return -1;
    if (g_pMainDlg->ProbeCount() > 0) FillList(m_listDevices, g_pMainDlg->Devices());
    return 1;
}

LRESULT CDlgDevInfo::OnRelayout(WPARAM, LPARAM) {
    PlacePage();
    LayoutControls();
    return 1;
}

LRESULT CDlgDevInfo::OnLanguageChanged(WPARAM, LPARAM) {
    ApplyLanguage();
    return 1;
}

int CDlgDevInfo::LoginRow(int row, DeviceRecord* record, const std::string& user, const std::string& password,
                          int* error, bool useKey) {
    // The device answers off the GUI thread, from a copy: the window keeps
    // painting, and the command's hold keeps every other command off and the
    // record and its row where they are meanwhile.
    int code = 0;
    const int handle = platform::WaitOffGuiThread([device = *record, user, password, useKey, &code] {
        return DeviceLogin::Open(device, user, password, useKey, &code);
    });
    *error = code;
    if (handle != 0) DeviceLogin::Store(record, handle, user, password);
    SetLoginCell(row, handle != 0);
    return handle != 0 ? 1 : -1;
}

int CDlgDevInfo::LoginItem(int row, DeviceRecord** record, int* error) {
    DeviceRecord* r = RowRecord(row);
    *record = r;
    if (!r) return -1;
    if (r->loggedIn == 1) {
        *error = -10;
        return 1;
    }
    if (!g_pMainDlg) return -1;
    std::string user, password;
    Tool::WideToUtf8(m_editUser->text(), user);
    Tool::WideToUtf8(m_editPassword->text(), password);
    return LoginRow(row, r, user, password, error, false);
}

int CDlgDevInfo::LoginItemWithDialog(int row, DeviceRecord** record, int* error) {
    DeviceRecord* r = RowRecord(row);
    *record = r;
    if (!r) return -1;
    if (r->loggedIn == 1) {
        *error = -10;
        return 1;
    }
    if (!g_pMainDlg) return -1;
    CDlgLoginLocal dlg(this);
    dlg.m_bShowIp = true;
    dlg.m_strIp = platform::FromAnsi(r->ip);
    if (dlg.DoModal() != IDOK) return -2;
    return LoginRow(row, r, dlg.m_utf8User, dlg.m_utf8Password, error, true);
}

int CDlgDevInfo::LoginDevice(bool* ask, DeviceRecord** record, int* error, std::string* user,
                             std::string* password, std::string* verifyCode) {
    // The caller's record: a batch's own copy (on the batch's thread), or the
    // map's record when a window calls on the GUI thread.
    DeviceRecord* r = *record;
    if (!r) return -1;
    if (r->loggedIn == 1) return 1;
    if (*ask) {
        *ask = false;
        // Windows live on the GUI thread: a worker's dialog is built and run
        // there while the worker waits.
        QWidget* owner = platform::IsGuiThread() ? this : nullptr;
        const int result = platform::CallOnGuiThread([&]() {
            CDlgLoginLocal dlg(owner);
            dlg.m_strTitle = CLanguage::Text(LANGKEY("msg.Login_first"));
            dlg.m_bShowIp = false;
            const int r = dlg.DoModal();
            if (r == IDOK) {
                *user = dlg.m_utf8User;
                *password = dlg.m_utf8Password;
                *verifyCode = dlg.m_utf8VerifyCode;
            }
            return r;
        });
        if (result != IDOK) return -2;
    }
    // Off the GUI thread when called there (a batch of the batch page, a
    // window), which keeps painting meanwhile; with a copy, so that nothing
    // but the GUI thread reads the map's record.
    const int handle = platform::WaitOffGuiThread([device = *r, &user, &password, error] {
        const int h = DeviceLogin::Open(device, *user, *password, true, error);
        if (h == 0) ProbeLoginFailed();  // the calling thread's error, forgotten here
        return h;
    });
    if (handle == 0) return -1;
    DeviceLogin::Store(r, handle, *user, *password);
    // The map's record is the GUI thread's (the list, its sorting): it is
    // found by its MAC and written there.
    const std::string mac = r->mac;
    platform::CallOnGuiThread([&]() {
        if (DeviceRecord* kept = MapRecord(mac); kept && kept != r)
            DeviceLogin::Store(kept, handle, *user, *password);
        SetDeviceLoginState(mac, 1);
    });
    return 1;
}

LRESULT CDlgDevInfo::OnPortsChanged() {
    // The batch page wrote new ports into the records it changed.
    for (int row = 0; row < m_listDevices->GetItemCount(); ++row) {
        const DeviceRecord* record = RowRecord(row);
        if (!record) continue;
        for (const int column : {kColHttpPort, kColTcpPort, kColOnvifPort})
            m_listDevices->SetItemText(row, column, DeviceCellText(*record, column));
    }
    return 1;
}

void CDlgDevInfo::SetDeviceLoginState(const std::string& mac, int state) {
    platform::CallOnGuiThread([&]() {
        const int row = RowOfMac(mac);
        if (row < 0) return;
        if (state == 0 || state == 1) {
            RowRecord(row)->loggedIn = static_cast<uint8_t>(state);
            SetLoginCell(row, state == 1);
        } else {
            m_listDevices->SetItemText(row, kColLoginState, QString());
        }
    });
}

LRESULT CDlgDevInfo::OnDeviceIpChanged(DeviceRecord** record, int row) {
    DeviceRecord* r = *record;
    if (!r) return 1;
    if (g_pMainDlg) g_pMainDlg->AddPendingLogout(r->loginHandle);
    r->loggedIn = 0;
    r->loginHandle = 0;
    SetLoginCell(row, false);
    m_listDevices->SetItemText(row, kColIp, QString::fromUtf8(r->ip.c_str()));
    if (g_pMainDlg)
        platform::SendUserMessage(g_pMainDlg->BatchPage(), platform::UM_DEVICE_IP_CHANGED,
                                  reinterpret_cast<WPARAM>(&r->mac), 0);
    return 1;
}

RecordOwner::Hold CDlgDevInfo::HoldRecords(const char* command, std::vector<std::string> macs) {
    if (!g_pMainDlg) return {};
    return g_pMainDlg->Records().Take(RecordOwner::HolderKind::Command, command, std::move(macs));
}

DeviceRecord* CDlgDevInfo::MapRecord(const std::string& mac) {
    if (!g_pMainDlg) return nullptr;
    DeviceMap& devices = g_pMainDlg->Devices();
    const auto it = devices.find(mac);
    return it == devices.end() ? nullptr : &it->second;
}

bool CDlgDevInfo::RefuseWhileCommandRuns() {
    if (!commandgate::CommandRunning()) return false;
    CDlgTip::Message(QStringLiteral(LANGKEY("info.Configuring_wait")), MB_ICONINFORMATION);
    return true;
}

std::vector<std::string> CDlgDevInfo::CheckedMacs() const {
    std::vector<std::string> macs;
    for (int row = 0; row < m_listDevices->GetItemCount(); ++row)
        if (m_listDevices->GetCheck(row))
            if (const DeviceRecord* record = RowRecord(row)) macs.push_back(record->mac);
    return macs;
}

void CDlgDevInfo::OnNMDblclkList(int row) {
    const DeviceRecord* target = RowRecord(row);
    if (!target) return;
    // A batch logs its devices in with its own handles and reads their
    // addresses meanwhile: a second login would leave one handle behind.
    if (commandgate::Refuse({target->mac})) return;
    const RecordOwner::Hold hold = HoldRecords("login", {target->mac});
    DeviceRecord* record = nullptr;
    int error = 0;
    if (LoginItem(row, &record, &error) == 1) return;
    ShowLoginFailure(error);
}

void CDlgDevInfo::ShowLoginFailure(int error) {
    QString errorText;
    Tool::GetLoginErrorText(error, errorText);
    CDlgTip tip(this);
    tip.SetKey(QStringLiteral("info.login_fail_s"));
    tip.SetTip(FormatText(CLanguage::Text(LANGKEY("info.login_fail_s")), {errorText}),
               CLanguage::Text(LANGKEY("msg.Msg")), false, true, MB_ICONINFORMATION);
    tip.DoModal();
}

void CDlgDevInfo::customEvent(QEvent* event) {
    if (!m_messages.Dispatch(event)) QWidget::customEvent(event);
}

void CDlgDevInfo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void CDlgDevInfo::OnBnClickedNet() {
    if (commandgate::RefuseAny()) return;
    const int row = m_listDevices->GetFirstSelectedItem();
    if (row < 0) {
        CDlgTip::Message(QStringLiteral(LANGKEY("msg.Sel_one_dev_first")), MB_ICONINFORMATION);
        return;
    }
    const DeviceRecord* record = RowRecord(row);
    const RecordOwner::Hold hold =
        HoldRecords("network settings", {record ? record->mac : std::string()});
    m_bModifyingNetwork = true;
    ModifyDeviceNetwork(row);
    m_bModifyingNetwork = false;
}

void CDlgDevInfo::ModifyDeviceNetwork(int row) {
    // The record stays valid meanwhile: the caller's flag keeps searches off.
    DeviceRecord* record = RowRecord(row);
    if (!record) {
        CDlgTip::Message(QStringLiteral(LANGKEY("info.operate_fail")), MB_ICONWARNING);
        return;
    }
    CDlgModifyNetworkNew dlg(this);
    DeviceRecord& values = dlg.m_device;
    values.ip = record->ip;
    values.mac = record->mac;
    values.subnetMask = record->subnetMask;
    values.gateway = record->gateway;
    values.dns1 = record->dns1;
    values.dns2 = record->dns2;
    values.dhcpMode = record->dhcpMode;
    values.capability = record->capability & 0xFF;
    if (dlg.DoModal() != IDOK) return;

    const int result = dlg.m_bExtended ? ModifyNetworkV3(&values, record) : ModifyNetworkV2(&values, record);
    if (result == 1) {
        record->ip = values.ip;
        record->subnetMask = values.subnetMask;
        record->gateway = values.gateway;
        if (dlg.m_bExtended) {
            record->dns1 = values.dns1;
            record->dns2 = values.dns2;
            record->dhcpMode = values.dhcpMode;
        }
        OnDeviceIpChanged(&record, row);
        CDlgTip::Message(QStringLiteral(LANGKEY("info.operate_success")), MB_ICONWARNING);
    } else if (result == -3) {
        CDlgTip::Message(QStringLiteral(LANGKEY("info.operate_timeout")), MB_ICONWARNING);
    } else {
        CDlgTip::Message(QStringLiteral(LANGKEY("info.operate_fail")), MB_ICONWARNING);
    }
}

void CDlgDevInfo::SetActivatingDevice(int row) {
    const DeviceRecord* record = RowRecord(row);
    m_strActivatingMac = record ? record->mac : std::string();
    m_nActivatingRow = record ? row : -1;
}

DeviceRecord* CDlgDevInfo::FindActivatingDevice() {
    m_nActivatingRow = m_strActivatingMac.empty() ? -1 : RowOfMac(m_strActivatingMac);
    return m_nActivatingRow >= 0 ? RowRecord(m_nActivatingRow) : nullptr;
}

LRESULT CDlgDevInfo::OnDeviceActivated(WPARAM, LPARAM) {
    DeviceRecord* record = FindActivatingDevice();
    if (!record) return 0;
    m_listDevices->SetItemText(m_nActivatingRow, kColActivation, ActivationText(record->activation));
    SecurityQuestions dlg(this);
    dlg.m_device = *record;
    const RecordOwner::Hold hold = HoldRecords("security questions", {record->mac});
    dlg.DoModal();
    return 0;
}

void CDlgDevInfo::SetTotals(int total, int succeeded, int failed) {
    m_lblTotal->setText(QString::number(total));
    m_lblSuccess->setText(QString::number(succeeded));
    m_lblFail->setText(QString::number(failed));
}

void CDlgDevInfo::OnBnClickedModifyIp() {
    const uint32_t start = provisioning::AddressFieldValue(m_editBeginIp->text());
    std::vector<int> rows;
    for (int row = 0; row < m_listDevices->GetItemCount(); ++row)
        if (m_listDevices->GetCheck(row)) rows.push_back(row);
    if (rows.empty()) {
        CDlgTip::Message(QStringLiteral(LANGKEY("msg.Sel_one_dev_first")), MB_ICONWARNING);
        return;
    }
    // The run rewrites the records' addresses, which a batch reads.
    const std::vector<std::string> macs = CheckedMacs();
    if (commandgate::Refuse(macs)) return;
    // The fields and the list alone decide the run, so it is refused before
    // any device changes: every address a host's, none held by another
    // listed device. A checked row without a device takes no address.
    const batchpanel::AddressPlan plan = batchpanel::PlanSequentialAddresses(
        start, provisioning::AddressFieldValue(m_editMask->text()),
        provisioning::AddressFieldValue(m_editGateway->text()), static_cast<int>(macs.size()));
    const char* refusal = plan.errorKey;
    if (!refusal && g_pMainDlg)
        refusal = batchpanel::CheckAddressesFree(plan, macs, g_pMainDlg->Devices());
    if (refusal) {
        CDlgTip::Message(QString::fromLatin1(refusal), MB_ICONWARNING);
        return;
    }
    batchpanel::NetworkFields fields;
    Tool::WideToUtf8(m_editMask->text(), fields.mask);
    Tool::WideToUtf8(m_editGateway->text(), fields.gateway);
    Tool::WideToUtf8(m_editDns1->text(), fields.dns1);
    Tool::WideToUtf8(m_editDns2->text(), fields.dns2);
    Tool::WideToUtf8(m_editPassword->text(), fields.password);
    DeviceRecord values;
    int succeeded = 0, failed = 0;
    size_t next = 0;  // the next address of the plan
    const RecordOwner::Hold hold = HoldRecords("sequential addresses", macs);
    for (const int row : rows) {
        DeviceRecord* record = RowRecord(row);
        // A row without a device cannot take an address; the devices before
        // it already have theirs, so the run goes on and reports it.
        if (!record) {
            ++failed;
            continue;
        }
        batchpanel::FillNewValues(values, *record, plan.addresses[next++], fields);
        const bool extended = batchpanel::UsesExtendedExchange(*record);
        const int result = extended ? ModifyNetworkV3(&values, record) : ModifyNetworkV2(&values, record);
        if (result != 1) {
            ++failed;
            continue;
        }
        ++succeeded;
        batchpanel::KeepNetworkChange(*record, values, extended);
        OnDeviceIpChanged(&record, row);
    }
    const int total = static_cast<int>(rows.size());
    SetTotals(total, succeeded, failed);
    CDlgTip::Message(QString::fromLatin1(batchpanel::ModifyIpResultKey(total, succeeded, failed)), MB_ICONWARNING);
}

void CDlgDevInfo::OnBnClickedModifyCodec() {
    std::vector<const DeviceRecord*> checked;
    for (int row = 0; row < m_listDevices->GetItemCount(); ++row)
        if (m_listDevices->GetCheck(row))
            if (const DeviceRecord* record = RowRecord(row)) checked.push_back(record);
    if (const char* refusal = batchpanel::CheckCodecSelection(checked)) {
        CDlgTip::Message(QString::fromLatin1(refusal), MB_ICONINFORMATION);
        return;
    }
    const std::vector<std::string> macs = CheckedMacs();
    if (commandgate::Refuse(macs)) return;
    std::string password;
    Tool::WideToUtf8(m_editPassword->text(), password);
    std::vector<CKXUrl> devices;
    for (const DeviceRecord* record : checked)
        devices.emplace_back(batchpanel::CodecDeviceAddress(*record, password).c_str());
    if (!g_pMainDlg) return;
    int succeeded = 0, failed = 0;
    const RecordOwner::Hold hold = HoldRecords("stream settings", macs);
    if (g_pMainDlg->RunCodecSetting(this, &devices, &succeeded, &failed) != IDOK) return;
    succeeded = std::max(0, succeeded);
    failed = std::max(0, failed);
    SetTotals(succeeded + failed, succeeded, failed);
}

std::function<int(const std::vector<devmenu::MenuEntry>&)> CDlgDevInfo::s_menuResponder;

int CDlgDevInfo::RunMenu(const std::vector<devmenu::MenuEntry>& entries) {
    if (s_menuResponder) return s_menuResponder(entries);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menuDevice"));
    std::function<void(QMenu*, const std::vector<devmenu::MenuEntry>&)> fill =
        [&fill](QMenu* into, const std::vector<devmenu::MenuEntry>& items) {
            for (const devmenu::MenuEntry& entry : items) {
                const QString text = CLanguage::Text(entry.key);
                if (entry.command == 0) {
                    fill(into->addMenu(text), entry.children);
                } else {
                    into->addAction(text)->setData(entry.command);
                }
            }
        };
    fill(&menu, entries);
    const QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() : 0;
}

void CDlgDevInfo::OnNMRClickList(int row, int column) {
    const DeviceRecord* record = row >= 0 ? RowRecord(row) : nullptr;
    if (!record) return;
    // No second menu inside a command that waits for its device. While a
    // batch runs, the menu still opens and its command is refused below.
    if (RefuseWhileCommandRuns()) return;
    // The menu runs an event loop, and so do the command's dialogs and
    // windows: the record is held until the command has ended.
    const RecordOwner::Hold hold = HoldRecords("device menu", {record->mac});
    m_bMenuBusy = true;
    const int command = RunMenu(devmenu::BuildMenu(*record, column, m_bModelMode));
    if (!devmenu::IsCommand(command)) {
        m_bMenuBusy = false;
        return;
    }
    if (commandgate::RefuseAny(&hold)) {
        m_bMenuBusy = false;
        return;
    }
    switch (command) {
        case devmenu::kMainStream:
            PreviewDevice(row, 2);
            break;
        case devmenu::kSubStream:
            PreviewDevice(row, 3);
            break;
        case devmenu::kOpenWeb:
            OpenDeviceWebPage(row);
            break;
        case devmenu::kNetwork:
            m_bModifyingNetwork = true;
            ModifyDeviceNetwork(row);
            m_bModifyingNetwork = false;
            break;
        case devmenu::kLogin:
            LoginFromMenu(row);
            break;
        case devmenu::kExport:
            ExportDeviceConfig(row);
            break;
        case devmenu::kModifyModel: ModifyDeviceModel(row); break;
        case devmenu::kCopy:
            CopyCellText(row, column);
            break;
        case devmenu::kChannelSetting:
            ShowChannelSetting(row);
            break;
        case devmenu::kActivate:
            ShowActivateDialog(row);
            break;
        default:
            break;
    }
    m_bMenuBusy = false;
}

bool CDlgDevInfo::LoginForCommand(int row, DeviceRecord** record, bool tellAlready) {
    int error = 0;
    const int result = LoginItemWithDialog(row, record, &error);
    if (result == -2) return false;
    if (result == 1) {
        if (error == -10 && tellAlready)
            CDlgTip::Message(QStringLiteral(LANGKEY("msg.Already_logined")), MB_ICONINFORMATION);
        return true;
    }
    ShowLoginFailure(error);
    return false;
}

void CDlgDevInfo::LoginFromMenu(int row) {
    DeviceRecord* record = nullptr;
    LoginForCommand(row, &record, true);
}

void CDlgDevInfo::PreviewDevice(int row, int streamType) {
    DeviceRecord* record = nullptr;
    if (!LoginForCommand(row, &record, false) || !record || !g_pMainDlg) return;
    g_pMainDlg->RunPreview(record->loginHandle, platform::FromAnsi(record->ip),
                           platform::FromAnsi(record->userName), platform::FromAnsi(record->password),
                           record->tcpPort, 0, streamType, record->httpPort);
}

int CDlgDevInfo::OpenDeviceWebPage(int row) {
    const DeviceRecord* record = RowRecord(row);
    if (!record) return -1;
    const std::string ip = m_listDevices->GetItemText(row, kColIp).toStdString();
    const QString httpPort = m_listDevices->GetItemText(row, kColHttpPort);
    // Checked before anything is sent: the cell text goes into an address.
    if (!devmenu::IsDottedIPv4(ip)) return -1;
    const bool http = Tool::ProbeCgiHttp(record->ip, "admin", "", record->httpPort, 443);
    const QString address = devmenu::WebPageAddress(ip, httpPort, http);
    QDesktopServices::openUrl(QUrl(address));
    return 1;
}

void CDlgDevInfo::ExportDeviceConfig(int row) {
    DeviceRecord* record = nullptr;
    if (!LoginForCommand(row, &record, false) || !record) return;
    char buffer[64] = {};
    int length = 0;
    ProbeGetInfoText(record->loginHandle, PROBE_INFO_VERSION, buffer, sizeof buffer, &length, 1000);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const QString proposed =
        devmenu::ExportFileName(devmenu::BoundedText(buffer, sizeof buffer), local);
    // Saved as "*.coi" whatever the name typed: the import lists only those.
    const QString path =
        modal::GetSaveFileName(this, QString(), proposed + QStringLiteral(".coi"),
                               QStringLiteral("coi Files (*.coi)"), QStringLiteral("coi"));
    if (path.isEmpty()) return;
    std::string ansiPath;
    if (!Tool::WideToAnsiBounded(path, ansiPath) || ansiPath.empty()) return;
    const int result = ProbeExportConfig(record->loginHandle, 0, ansiPath.c_str(), 0, 0);
    CDlgTip::Message(QString::fromLatin1(result == 1 ? LANGKEY("info.operate_success")
                                                     : LANGKEY("info.operate_fail")),
                     MB_ICONINFORMATION);
}

void CDlgDevInfo::CopyCellText(int row, int column) {
    if (row < 0 || column < 0) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->setText(m_listDevices->GetItemText(row, column));
}

void CDlgDevInfo::ShowChannelSetting(int row) {
    DeviceRecord* record = RowRecord(row);
    if (!record || !g_pMainDlg) return;
    g_pMainDlg->RunChannelSetting(this, record);
}

void CDlgDevInfo::ShowActivateDialog(int row) {
    DeviceRecord* record = RowRecord(row);
    if (!record) {
        CDlgTip::Message(QStringLiteral(LANGKEY("info.operate_fail")), MB_ICONWARNING);
        return;
    }
    // Remembered before the dialog runs: it reports UM_DEVICE_ACTIVATED while
    // it is still open.
    SetActivatingDevice(row);
    ActivateDlg dlg(record, this);
    dlg.DoModal();
}

void CDlgDevInfo::OnBnClickedExport() {
    if (commandgate::RefuseAny()) return;
    const int row = m_listDevices->GetFirstSelectedItem();
    if (row < 0) {
        CDlgTip::Message(QStringLiteral(LANGKEY("msg.Sel_one_dev_first")), MB_ICONINFORMATION);
        return;
    }
    const DeviceRecord* record = RowRecord(row);
    const RecordOwner::Hold hold = HoldRecords("export", {record ? record->mac : std::string()});
    m_bMenuBusy = true;
    ExportDeviceConfig(row);
    m_bMenuBusy = false;
}

bool CDlgDevInfo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_listDevices->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !m_listDevices->indexAt(mouse->position().toPoint()).isValid())
            OnNMClickList(-1);
    }
    return QWidget::eventFilter(watched, event);
}

void CDlgDevInfo::OnNMClickList(int row) {
    const std::string cloudId =
        row >= 0 ? m_listDevices->GetItemText(row, kColCloud).toUtf8().toStdString() : std::string();
    if (devmenu::WantsQrPicture(cloudId)) {
        ShowCloudQr(cloudId);
    } else {
        m_picQr->clear();
        m_picQr->hide();
    }
    const DeviceRecord* record = row >= 0 ? RowRecord(row) : nullptr;
    if (!record) return;
    m_editGateway->setText(QString::fromUtf8(record->gateway.c_str()));
    m_editMask->setText(QString::fromUtf8(record->subnetMask.c_str()));
    m_editDns1->setText(QString::fromUtf8(record->dns1.c_str()));
    m_editDns2->setText(QString::fromUtf8(record->dns2.c_str()));
}

void CDlgDevInfo::ShowCloudQr(const std::string& text) {
    m_picQr->clear();
    std::string folder, path;
    QPixmap picture;
    // Only a picture of this very text is shown: never an earlier device's.
    if (devmenu::WantsQrPicture(text) && Tool::GetDataFolder(folder) == 1 &&
        QDir().mkpath(QString::fromUtf8(folder.c_str())) && Tool::MakeQrBitmap(text, folder, path))
        picture.load(QString::fromUtf8(path.c_str()));
    if (picture.isNull()) {
        m_picQr->hide();
        return;
    }
    m_picQr->setPixmap(picture);
    m_picQr->show();
}

void CDlgDevInfo::ModifyDeviceModel(int row) {
    DeviceRecord* record = nullptr;
    if (!LoginForCommand(row, &record, false) || !record || !g_pMainDlg) return;
    QString newModel;
    if (g_pMainDlg->RunModifyModel(this, QString::fromUtf8(record->mac.c_str()),
                                   QString::fromUtf8(record->model.c_str()), &newModel) != IDOK)
        return;
    const std::string ansi = platform::ToAnsi(newModel);
    if (modelchange::WriteModel(record->loginHandle, ansi) != 1) {
        CDlgTip::Message(QStringLiteral(LANGKEY("info.operate_fail")), MB_ICONINFORMATION);
        return;
    }
    record->model = ansi;
    m_listDevices->SetItemText(row, kColModel, newModel);
    CDlgTip::Message(QStringLiteral(LANGKEY("info.operate_success")), MB_ICONINFORMATION);
}
