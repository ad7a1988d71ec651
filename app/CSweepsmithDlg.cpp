#include "CSweepsmithDlg.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "CDlgCapacityCalculator.h"
#include "CDlgCodecSetting.h"
#include "CDlgDevInfo.h"
#include "CDlgDevsOperation.h"
#include "CDlgModifyModel.h"
#include "CDlgOperate.h"
#include "CDlgPreview.h"
#include "CDlgHelp.h"
#include "CDlgMainMenu.h"
#include "CDlgSetting.h"
#include "CDlgTip.h"
#include "CSweepsmithApp.h"
#include "CodePage.h"
#include "CommandGate.h"
#include "CxSkinButton.h"
#include "FileIcon.h"
#include "FontHeight.h"
#include "GuiThread.h"
#include "Language.h"
#include "Provisioning.h"
#include "Skins.h"
#include "libprobe.h"

using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

CSweepsmithDlg::CSweepsmithDlg(const QString& exeDir)
    : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint), m_timers([this](int id) { OnTimer(id); }) {
    m_messages.On(platform::UM_LANGUAGE_CHANGED, [this](WPARAM w, LPARAM l) { return OnLanguageChanged(w, l); })
        .On(platform::UM_COLUMNS_CHANGED, [this](WPARAM w, LPARAM l) { return OnColumnsChanged(w, l); })
        .On(platform::UM_SEARCH_START, [this](WPARAM w, LPARAM l) { return OnSearchStart(w, l); })
        .On(platform::UM_SEARCH_DONE, [this](WPARAM w, LPARAM l) { return OnSearchDone(w, l); })
        .On(platform::UM_SEARCH_PERIOD, [this](WPARAM w, LPARAM l) { return OnSearchPeriodChanged(w, l); });
    // paintEvent fills every pixel: no background fill under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Where the family is missing, the application font's face is what the
    // font library's fallback would end at: asked for directly, no fallback
    // list is built for it.
    m_fontLarge = FontOfFamilyOrDefault(QStringLiteral("Tahoma"));
    m_fontLarge.setPixelSize(34);
    m_fontMedium = QFont(QStringLiteral("Tahoma"));
    m_fontMedium.setPixelSize(22);
    m_fontMedium.setWeight(QFont::DemiBold);
    // The pages read the shared members through g_pMainDlg while they are
    // built, so it is set before they are.
    g_pMainDlg = this;
    m_records.SetSearch([this] { BeginSearch(); }, [this] { return m_search.IsSearching(); });
    commandgate::ShowWaitCursorDuringWaits();
    ProbeInit(nullptr, this);
    LoadConfig(exeDir);
    OnInitDialog();
}

CSweepsmithDlg::~CSweepsmithDlg() {
    m_timers.KillTimer(kSearchTimer);
    // A running search reports to the pages through the GUI thread: keep
    // delivering its messages until it has finished.
    while (m_bSearching.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (m_searchThread.joinable()) m_searchThread.join();
    if (m_dlgOperate) m_dlgOperate->JoinWorkers();
    if (g_pMainDlg == this) g_pMainDlg = nullptr;
}

void CSweepsmithDlg::LoadImages() {
    m_hIcon = FileIconOnFirstUse(m_strIconPath);
    // "Pagelogo.png" as the build wrote it is taken from the program's own
    // pixels, with no decoder. A logo put in its place is read as the PNG its
    // name says first: that needs no image-format plugin. A picture of another
    // format under that name is still read, by its content.
    QFile logo(m_strPageLogoPath);
    if (logo.open(QIODevice::ReadOnly)) {
        QByteArray bytes = logo.readAll();
        QImage image = skins::BuiltInLogo(bytes);
        if (image.isNull()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            image = skins::DecodePng(&buffer);
        }
        m_hLogoBitmap = QPixmap::fromImage(image);
    }
    if (m_hLogoBitmap.isNull()) m_hLogoBitmap = QPixmap(m_strPageLogoPath);
    // The help picture is read when the help window first opens.
}

const QPixmap& CSweepsmithDlg::HelpBitmap() {
    if (m_hHelpBitmap.isNull()) {
        const QPixmap help(m_strHelpBmpPath);
        const QSize size(640, 528);
        if (!help.isNull())
            m_hHelpBitmap =
                help.size() == size ? help : help.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return m_hHelpBitmap;
}

void CSweepsmithDlg::CreateHeader() {
    m_btnQuit = new CxSkinButton(this);
    m_btnQuit->setObjectName(QStringLiteral("btnQuit"));
    m_btnMax = new CxSkinButton(this);
    m_btnMax->setObjectName(QStringLiteral("btnMax"));
    m_btnMin = new CxSkinButton(this);
    m_btnMin->setObjectName(QStringLiteral("btnMin"));
    m_btnHelp = new CxSkinButton(this);
    m_btnHelp->setObjectName(QStringLiteral("btnHelp"));
    m_stLogo = new QLabel(this);
    m_stTitle = new QLabel(this);
    m_stTitle->setObjectName(QStringLiteral("lblTitle"));
    m_btnQuit->SetSkin(skins::kCloseSkin);
    m_btnMax->SetSkin(skins::kMaxSkin);
    m_btnMin->SetSkin(skins::kMinSkin);
    m_btnHelp->SetSkin(skins::kHelpSkin);
    connect(m_btnQuit, &QPushButton::clicked, this, &CSweepsmithDlg::OnBnClickedQuit);
    connect(m_btnMax, &QPushButton::clicked, this, &CSweepsmithDlg::OnBnClickedMax);
    connect(m_btnMin, &QPushButton::clicked, this, &CSweepsmithDlg::OnBnClickedMin);
    connect(m_btnHelp, &QPushButton::clicked, this, &CSweepsmithDlg::OnBnClickedHelp);
    // Sized before they are shown: a child shown without a size first sizes
    // itself to its text, which would measure a font the buttons never draw.
    for (CxSkinButton* b : {m_btnQuit, m_btnMax, m_btnMin, m_btnHelp}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->resize(kHeaderButtonSize, kHeaderButtonSize);
    }
}

void CSweepsmithDlg::OnInitDialog() {
    SDK_SetCustomer(m_szCustomerId);
    LoadImages();
    setWindowIcon(m_hIcon);
    CreateHeader();
    if (!m_hLogoBitmap.isNull()) m_stLogo->setPixmap(m_hLogoBitmap);
    m_btnHelp->setVisible(m_bShowHelp);
    SetLanguage(m_nLanguage);

    m_stTitle->setFont(FontOfLogicalHeight(m_stTitle->font(), m_nAppNameHeight));
    m_stTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A palette, not a style sheet: the first style sheet of a program loads
    // and keeps the whole style-sheet machinery for one text colour.
    QPalette titleColours = m_stTitle->palette();
    titleColours.setColor(QPalette::WindowText, Qt::white);
    m_stTitle->setPalette(titleColours);
    m_stTitle->setText(m_strAppName);
    setWindowTitle(m_strAppName);

    resize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    LayoutHeader(geometry());

    m_dlgCapacity = new CDlgCapacityCalculator(m_strEncodePath, this);
    m_dlgCapacity->hide();
    m_dlgOperate = new CDlgOperate(this, m_strConfigPath);
    m_dlgOperate->hide();
    m_dlgMainMenu = new CDlgMainMenu(this);
    connect(m_dlgMainMenu, &CDlgMainMenu::pageRequested, this, &CSweepsmithDlg::SwitchPage);
    connect(m_dlgMainMenu, &CDlgMainMenu::settingsWindowWanted, this, &CSweepsmithDlg::SettingWindow);
    m_dlgDevInfo = new CDlgDevInfo(this);
    m_dlgDevInfo->hide();
    m_dlgDevInfo->m_bModelMode = m_bModelMode;

    m_nCurPage = 0;
    m_pCurPage = m_dlgDevInfo;
    m_dlgMainMenu->show();
    m_dlgDevInfo->show();

    // The first search waits for the first frame (see paintEvent), but no
    // longer than this: a window that is never painted (started minimised,
    // or on a desktop nobody looks at) still finds the devices and keeps
    // its periodic search.
    m_bFirstSearchDue = true;
    QTimer::singleShot(kFirstSearchLatestMs, this, &CSweepsmithDlg::StartFirstSearch);
}

void CSweepsmithDlg::StartFirstSearch() {
    if (!m_bFirstSearchDue) return;
    m_bFirstSearchDue = false;
    m_dlgDevInfo->OnBnClickedSearch();
    ArmSearchTimer();
}

void CSweepsmithDlg::LayoutHeader(const QRect& windowRect) {
    // Computed in screen coordinates from the window's rectangle, then taken
    // into the window's own coordinates.
    const int L = windowRect.left(), T = windowRect.top(), R = windowRect.right() + 1;
    auto place = [&](QWidget* w, int x, int y, int width, int height) { w->setGeometry(x - L, y - T, width, height); };
    const int top = T + 6;
    constexpr int side = kHeaderButtonSize;
    const int quitLeft = R - 4 - side;
    const int maxLeft = quitLeft - 2 - side;
    const int minLeft = maxLeft - 2 - side;
    const int helpLeft = minLeft - 4 - side;
    place(m_btnQuit, quitLeft, top, side, side);
    place(m_btnMax, maxLeft, top, side, side);
    place(m_btnMin, minLeft, top, side, side);
    place(m_btnHelp, helpLeft, top, side, side);
    const QSize logo = m_hLogoBitmap.size();
    const int logoTop = T + (kHeaderHeight - logo.height()) / 2;
    place(m_stLogo, L + 10, logoTop, logo.width(), logo.height());
    place(m_stTitle, L + 10 + logo.width() + 10, logoTop + logo.height() / 2 - 10, 300, 20);
}

bool CSweepsmithDlg::IsBatchBusy() const { return m_dlgOperate && m_dlgOperate->IsBusy(); }

QObject* CSweepsmithDlg::BatchPage() const { return m_dlgOperate; }

bool CSweepsmithDlg::IsConfiguring() const {
    // A command or a batch that waits for a device in a nested loop would be
    // left on the stack of a program that ends under it.
    return (m_dlgDevInfo && m_dlgDevInfo->m_bModifyingNetwork) || !commandgate::MayStart({});
}

void CSweepsmithDlg::SwitchPage(int page) {
    if (page == m_nCurPage) return;
    QWidget* target = page == CDlgMainMenu::kPageOperate    ? static_cast<QWidget*>(m_dlgOperate)
                      : page == CDlgMainMenu::kPageCapacity ? static_cast<QWidget*>(m_dlgCapacity)
                                                            : static_cast<QWidget*>(m_dlgDevInfo);
    if (m_pCurPage) m_pCurPage->hide();
    m_nCurPage = page;
    m_pCurPage = target;
    target->show();
}

void CSweepsmithDlg::ArmSearchTimer() {
    const int interval = SearchTimerIntervalMs(m_bPeriodicSearch, m_nSearchPeriod);
    if (interval > 0)
        m_timers.SetTimer(kSearchTimer, interval);
    else
        m_timers.KillTimer(kSearchTimer);
}

void CSweepsmithDlg::OnBnClickedSearch() {
    m_records.AskSearch();
}

void CSweepsmithDlg::BeginSearch() {
    m_timers.KillTimer(kSearchTimer);
    if (!m_search.Begin(m_szCustomerId)) {
        ArmSearchTimer();
        return;
    }
    // The pages drop their rows, which point into the map, before it is
    // emptied.
    const WPARAM generation = m_search.Generation();
    platform::SendUserMessage(m_dlgDevInfo, platform::UM_SEARCH_START, generation);
    platform::SendUserMessage(m_dlgOperate, platform::UM_SEARCH_START, generation);
    m_search.ClearDevices();
    // The last worker has handed its results over and is only returning
    // from its done message: no handler of that message starts a search.
    if (m_searchThread.joinable()) m_searchThread.join();
    m_searchThread = std::thread(SearchThreadProc, this);
    ArmSearchTimer();  // the period counts from the last start of a search
}

int CSweepsmithDlg::SearchThreadProc(void* mainWindow) {
    auto* dlg = static_cast<CSweepsmithDlg*>(mainWindow);  // the search was accepted by OnBnClickedSearch
    const unsigned generation = dlg->m_search.Run();
    // Which page is on screen is the GUI thread's to know: the main window
    // tells the pages from there, and the worker waits until the page on
    // screen is rebuilt. The search ends there too, on the GUI thread: the
    // worker touches nothing after this.
    platform::SendUserMessage(dlg, platform::UM_SEARCH_DONE, generation);
    return 1;
}

LRESULT CSweepsmithDlg::OnSearchDone(WPARAM generation, LPARAM) {
    // Ended before the pages hear of it: the rows bring the Search button
    // back, and a click on it must find no search running. Ended by the
    // worker after this message, a click could come between and be dropped.
    m_search.Finish();
    const bool batchShown = m_nCurPage == CDlgMainMenu::kPageOperate;
    QObject* shown = batchShown ? static_cast<QObject*>(m_dlgOperate) : static_cast<QObject*>(m_dlgDevInfo);
    QObject* other = batchShown ? static_cast<QObject*>(m_dlgDevInfo) : static_cast<QObject*>(m_dlgOperate);
    platform::SendUserMessage(shown, platform::UM_SEARCH_DONE, generation);
    platform::PostUserMessage(other, platform::UM_SEARCH_DONE, generation);
    return 1;
}

int CSweepsmithDlg::FilterByCustomer(DeviceMap* devices) {
    FilterDevicesByCustomer(*devices, m_szCustomerId);
    return 1;
}

void CSweepsmithDlg::OnTimer(int id) {
    if (id != kSearchTimer) return;
    m_dlgDevInfo->m_bTimerSearch = true;
    m_dlgDevInfo->OnBnClickedSearch();
}

LRESULT CSweepsmithDlg::OnSearchStart(WPARAM, LPARAM) {
    // Whoever posted this asked while the records were free; by now a
    // command may hold one (its dialog runs the loop that delivered this):
    // the owner then makes the search when it lets go. Every request starts
    // the period again, whether it searches now or later.
    m_timers.KillTimer(kSearchTimer);
    OnBnClickedSearch();
    ArmSearchTimer();
    return 1;
}

LRESULT CSweepsmithDlg::OnSearchPeriodChanged(WPARAM period, LPARAM) {
    const auto* p = reinterpret_cast<const SearchPeriod*>(period);
    if (!p) return 0;
    m_bPeriodicSearch = p->periodic;
    m_nSearchPeriod = p->minutes;
    m_timers.KillTimer(kSearchTimer);
    ArmSearchTimer();
    WriteSearchPeriod(p->periodic, p->minutes);
    return 1;
}

LRESULT CSweepsmithDlg::OnColumnsChanged(WPARAM mask, LPARAM) {
    WriteColumnMask(static_cast<int>(mask));
    return 1;
}

void CSweepsmithDlg::PostToPages(unsigned msg, WPARAM wParam, LPARAM lParam, bool withSetting) {
    for (QObject* page : {static_cast<QObject*>(m_dlgMainMenu), static_cast<QObject*>(m_dlgDevInfo),
                          static_cast<QObject*>(m_dlgOperate), static_cast<QObject*>(m_dlgCapacity)})
        platform::PostUserMessage(page, msg, wParam, lParam);
    if (withSetting) platform::PostUserMessage(m_dlgSetting, msg, wParam, lParam);
}

LRESULT CSweepsmithDlg::OnLanguageChanged(WPARAM index, LPARAM lParam) {
    m_nLanguage = static_cast<int>(index);
    SetLanguage(m_nLanguage);
    PostToPages(platform::UM_LANGUAGE_CHANGED, index, lParam, true);
    // A live-video window open at that moment ends (and takes its view down).
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* preview = qobject_cast<CDlgPreview*>(window))
            platform::PostUserMessage(preview, platform::UM_LANGUAGE_CHANGED, index, lParam);
    return 1;
}

void CSweepsmithDlg::OnBnClickedMax() {
    if (m_bMaximized) {
        setGeometry(m_rcRestore);
        m_bMaximized = false;
    } else {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        m_rcRestore = geometry();
        setGeometry(screen->availableGeometry());
        m_bMaximized = true;
    }
    PostToPages(platform::UM_RELAYOUT, 0, 0, false);
    LayoutHeader(geometry());
}

void CSweepsmithDlg::OnBnClickedMin() { showMinimized(); }

void CSweepsmithDlg::OnBnClickedHelp() {
    CDlgHelp help(this, m_crBack, m_crText, m_hLogoBitmap, HelpBitmap());
    help.DoModal();
}

CDlgSetting* CSweepsmithDlg::SettingWindow() {
    if (!m_dlgSetting) {
        m_dlgSetting = new CDlgSetting(this, *this, m_hLogoBitmap, m_dlgDevInfo);
        m_dlgMainMenu->SetSettingsWindow(m_dlgSetting);
    }
    return m_dlgSetting;
}

bool CSweepsmithDlg::ConfirmQuit() {
    if (m_bSearching) {
        CDlgTip::Message(QStringLiteral(LANGKEY("info.Searching_wait")), MB_ICONINFORMATION);
        return false;
    }
    if (IsConfiguring()) {
        CDlgTip::Message(QStringLiteral(LANGKEY("info.Configuring_wait")), MB_ICONINFORMATION);
        return false;
    }
    return CDlgTip::Message(QStringLiteral(LANGKEY("msg.Exit")), MB_ICONQUESTION) == IDOK;
}

void CSweepsmithDlg::OnBnClickedQuit() {
    if (!ConfirmQuit()) return;
    m_bCloseConfirmed = true;
    close();
}

void CSweepsmithDlg::closeEvent(QCloseEvent* event) {
    // A close from the window manager or from code takes the same checks as
    // Quit, so it cannot end the program under a running search or
    // configuration job. The answer is taken here, inside this close: a
    // second close() started from within it would be ignored by Qt.
    if (!m_bCloseConfirmed && !ConfirmQuit()) {
        event->ignore();
        return;
    }
    m_bCloseConfirmed = true;
    QDialog::closeEvent(event);
}

void CSweepsmithDlg::customEvent(QEvent* event) {
    if (!m_messages.Dispatch(event)) QDialog::customEvent(event);
}

void CSweepsmithDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape neither close the window nor press a default button.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape: event->accept(); return;
        default: QDialog::keyPressEvent(event);
    }
}

void CSweepsmithDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() <= kHeaderHeight && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}

void CSweepsmithDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() <= kHeaderHeight) OnBnClickedMax();
    QDialog::mouseDoubleClickEvent(event);
}

void CSweepsmithDlg::paintEvent(QPaintEvent*) {
    // Before the fill below writes a new surface's pages one trap at a time.
    m_surface.Prepare(this);
    QPainter painter(this);
    painter.fillRect(rect(), m_crBack);
    if (m_bFirstSearchDue) {
        // The first search starts right after the first frame: its worker,
        // and the replies it takes in, would otherwise share the machine with
        // the window's first paint, which needs nothing of it. Whichever
        // call comes first starts it; the others find it started.
        QTimer::singleShot(0, this, &CSweepsmithDlg::StartFirstSearch);
    }
}

int CSweepsmithDlg::OpenConfigSockets(provisioning::SocketPair* sockets, const std::string& localIp) {
    return sockets->Open(localIp);
}

int CSweepsmithDlg::SendNetworkConfigV2(const provisioning::SocketPair& sockets, const DeviceRecord& newValues) {
    return provisioning::ExchangeNetworkConfigV2(sockets.SendSocket(), sockets.ReceiveSocket(), sockets.Destination(),
                                                 newValues);
}

int CSweepsmithDlg::SendNetworkConfigV3(const provisioning::SocketPair& sockets, const DeviceRecord& newValues) {
    return provisioning::ExchangeNetworkConfigV3(sockets.SendSocket(), sockets.ReceiveSocket(), sockets.Destination(),
                                                 newValues);
}

int CSweepsmithDlg::ModifyNetwork(const DeviceRecord* newValues, const DeviceRecord* device,
                                  int (*exchange)(const provisioning::SocketPair&, const DeviceRecord&)) {
    if (!newValues || !device) return -1;
    // The GUI thread's loop runs while the exchange waits, and a record of
    // the device map may go meanwhile: the worker gets copies only.
    return platform::WaitOffGuiThread([values = *newValues, localIp = device->localIp, exchange] {
        provisioning::SocketPair sockets;
        if (OpenConfigSockets(&sockets, localIp) != 1) return -1;
        return exchange(sockets, values);
    });
}

int CSweepsmithDlg::ModifyNetworkV2(const DeviceRecord* newValues, const DeviceRecord* device) {
    return ModifyNetwork(newValues, device, &CSweepsmithDlg::SendNetworkConfigV2);
}

int CSweepsmithDlg::ModifyNetworkV3(const DeviceRecord* newValues, const DeviceRecord* device) {
    return ModifyNetwork(newValues, device, &CSweepsmithDlg::SendNetworkConfigV3);
}

int CSweepsmithDlg::RunCodecSetting(QWidget* parent, std::vector<CKXUrl>* devices, int* succeeded, int* failed) {
    CDlgCodecSetting dlg(parent, devices);
    const int result = dlg.DoModal();
    *succeeded = dlg.m_nSucceeded;
    *failed = dlg.m_nFailed;
    return result;
}

void CSweepsmithDlg::RunChannelSetting(QWidget* parent, DeviceRecord* device) {
    CDlgDevsOperation dlg(device, parent);
    dlg.DoModal();
}

int CSweepsmithDlg::RunModifyModel(QWidget* parent, const QString& mac, const QString& model, QString* newModel) {
    CDlgModifyModel dlg(parent);
    dlg.m_strMac = mac;
    dlg.m_strModel = model;
    const int result = dlg.DoModal();
    if (result == IDOK) *newModel = dlg.m_strNewModel;
    return result;
}

void CSweepsmithDlg::RunPreview(int loginHandle, const QString& ip, const QString& userName,
                                const QString& password, int tcpPort, int channel, int streamType, int httpPort) {
    OpenPreviewDialog(loginHandle, ip, userName, password, tcpPort, channel, streamType, httpPort);
}

QObject* CSweepsmithDlg::DeviceListPage() const { return m_dlgDevInfo; }
