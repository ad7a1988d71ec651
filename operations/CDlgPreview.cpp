/*
 * Plays one stream of a device in a frameless modal window. OpenPreviewDialog fills in the
 * connection values before DoModal, because the first showEvent uses them to write the title, lay
 * out the controls and open the view. The ways out that the user, the window system or a language
 * change can take go through Leave, which acts on the plan PlanFor gives for each. m_nPanel ties
 * these steps together: it is nonzero while a panel exists, and EndView sets it back to 0 so that
 * later calls do nothing. m_rcWindow is the rectangle LayoutControls applies, and maximising
 * replaces it before laying out again.
 */
#include "CDlgPreview.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "CxSkinButton.h"
#include "DialogResults.h"
#include "IMainWindow.h"
#include "KXPanel.h"
#include "Language.h"
#include "ModalResponder.h"
#include "Skins.h"
#include "Tool.h"

using platform::LPARAM;
using platform::WPARAM;

namespace {
// The device's web service over https, as the password key is fetched.
constexpr int kHttpsPort = 443;
}  // namespace

void OpenPreviewDialog(int loginHandle, const QString& ip, const QString& userName,
                       const QString& password, int tcpPort, int channel, int streamType,
                       int httpPort) {
    CDlgPreview dlg;
    dlg.m_nLoginHandle = loginHandle;
    dlg.m_strIP = ip;
    dlg.m_strUserName = userName;
    dlg.m_strPassword = password;
    dlg.m_nTcpPort = tcpPort;
    dlg.m_nChannel = channel;
    dlg.m_nStreamType = streamType;
    dlg.m_nHttpPort = httpPort;
    // Stays a null rectangle when there is neither a main window nor a screen, and LauncherRect is
    // then given that.
    QRect over;
    if (const auto* main =
            g_pMainDlg ? qobject_cast<const QWidget*>(g_pMainDlg->MainWindowObject()) : nullptr)
        over = main->geometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    dlg.m_rcWindow = preview::LauncherRect(over);
    dlg.DoModal();
}

CDlgPreview::CDlgPreview()
    : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_btnClose(new CxSkinButton(this)),
      m_btnMax(new CxSkinButton(this)),
      m_btnMin(new CxSkinButton(this)),
      m_stVideo(new QWidget(this)),
      m_stTitle(new QLabel(this)),
      m_stLogo(new QLabel(this)) {
    // Paired with KXPanelInvalidate in the destructor, one call of each per dialog.
    KXPanelInitialize("FWConfig.xml");
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnMax->setObjectName(QStringLiteral("btnMax"));
    m_btnMin->setObjectName(QStringLiteral("btnMin"));
    m_stVideo->setObjectName(QStringLiteral("stVideo"));
    m_stTitle->setObjectName(QStringLiteral("lblTitle"));
    m_stLogo->setObjectName(QStringLiteral("lblLogo"));
    // Keyboard focus stays off the buttons, so Space cannot click one and key presses reach
    // keyPressEvent.
    for (CxSkinButton* b : {m_btnClose, m_btnMax, m_btnMin}) b->setFocusPolicy(Qt::NoFocus);
    // The minimise button has no action and is never shown.
    m_btnMin->hide();
    // Hidden until StartView has tried to open the view.
    m_stVideo->hide();
    // The panel paints the video; the dark fill shows before the first picture.
    m_stVideo->setAutoFillBackground(true);
    QPalette dark = m_stVideo->palette();
    dark.setColor(QPalette::Window, m_crBack);
    m_stVideo->setPalette(dark);
    QPalette title = m_stTitle->palette();
    title.setColor(QPalette::WindowText, m_crText);
    m_stTitle->setPalette(title);
    m_stTitle->setAttribute(Qt::WA_TranslucentBackground);
    m_stTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_stLogo->setAttribute(Qt::WA_TranslucentBackground);
    connect(m_btnClose, &QPushButton::clicked, this, &CDlgPreview::OnBnClickedClose);
    connect(m_btnMax, &QPushButton::clicked, this, &CDlgPreview::OnBnClickedMax);
    // The title is written once, in OnInitDialog, so a language change goes to Leave instead of
    // rewriting it.
    m_messages.On(platform::UM_LANGUAGE_CHANGED, [this](WPARAM, LPARAM) {
        Leave(preview::WayOut::LanguageChanged);
        return 1;
    });
}

CDlgPreview::~CDlgPreview() {
    // A run that ended without done() (the program's event loops were left)
    // still leaves no view behind.
    if (preview::PlanFor(preview::WayOut::Destroyed).stopsView) EndView();
    // Comes after EndView, so the panel is deleted before the library is let go.
    KXPanelInvalidate();
}

int CDlgPreview::DoModal() {
    return modal::Exec(this);
}

void CDlgPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt sends a show event each time the window is shown again. Without this flag StartView would
    // run twice and overwrite the handle of the first panel, which could then no longer be
    // deleted.
    if (m_bInitialised) return;
    m_bInitialised = true;
    OnInitDialog();
}

void CDlgPreview::OnInitDialog() {
    m_btnClose->SetSkin(skins::kCloseSkin);
    m_btnMax->SetSkin(skins::kMaxSkin);
    m_btnMin->SetSkin(skins::kMinSkin);
    const QPixmap* logo = g_pMainDlg ? g_pMainDlg->PageLogo() : nullptr;
    // Without a logo m_logoSize keeps QSize's invalid default, and LayoutFor is given that.
    if (logo && !logo->isNull()) {
        m_stLogo->setPixmap(*logo);
        m_logoSize = logo->size();
    }
    const char* streamKey = preview::StreamTextKey(m_nStreamType);
    m_strStream = streamKey ? CLanguage::Text(streamKey) : QString();
    const QString title = CLanguage::Text(LANGKEY("tx.Preview")) + QStringLiteral(" - ") + m_strIP +
                          QStringLiteral(" - ") + m_strStream;
    m_stTitle->setText(title);
    setWindowTitle(title);
    // Holds a value only from here on; until then OnBnClickedMax returns at once and IsMaximized
    // is false.
    m_maximise.emplace(m_rcWindow);
    // Needs m_logoSize from above, and comes before StartView so that the video widget has its
    // final place when the panel is created on it.
    LayoutControls();
    m_stVideo->update();
    StartView();
}

void CDlgPreview::LayoutControls() {
    setGeometry(m_rcWindow);
    const preview::Layout l = preview::LayoutFor(m_rcWindow.size(), m_logoSize);
    m_stVideo->setGeometry(l.video);
    m_btnClose->setGeometry(l.close);
    m_btnMax->setGeometry(l.maximise);
    m_btnMin->setGeometry(l.minimise);
    m_stLogo->setGeometry(l.logo);
    m_stTitle->setGeometry(l.title);
}

void CDlgPreview::StartView() {
    KXPanelCreate(&m_nPanel, m_stVideo, 1, 1, 1);
    KXPanelViewStop(m_nPanel, 0);
    KXPanelViewClose(m_nPanel, 0);
    // The credentials are needed in two encodings: ANSI for the view address, UTF-8 for the key
    // request below.
    std::string user, password, ip;
    Tool::WideToAnsi(m_strUserName, user);
    Tool::WideToAnsi(m_strPassword, password);
    Tool::WideToAnsi(m_strIP, ip);
    std::string address = preview::ViewAddress(user, password, ip, m_nTcpPort, m_nStreamType);
    std::string ipUtf8, userUtf8, passwordUtf8;
    Tool::WideToUtf8(m_strIP, ipUtf8);
    Tool::WideToUtf8(m_strUserName, userUtf8);
    Tool::WideToUtf8(m_strPassword, passwordUtf8);
    const std::string key =
        Tool::GetCgiPasswordKey(ipUtf8, kHttpsPort, userUtf8, passwordUtf8, m_nHttpPort);
    // The key is set before the view is opened. With an empty key this call is skipped, while
    // AddressForKey still runs and decides the address.
    if (!key.empty()) KXPanelSetKey(m_nPanel, 0, key.c_str(), key.c_str(), key.c_str());
    address = preview::AddressForKey(address, key);
    // A view that does not open is not started, but the panel stays until EndView and the widget
    // is shown with its dark fill.
    if (KXPanelViewOpen(m_nPanel, 0, address.c_str()) == KXPANEL_OK) KXPanelViewStart(m_nPanel, 0);
    m_stVideo->show();
}

// One close can reach this several times, from Leave, from done() and from the destructor. Setting
// the handle to 0 makes the later calls return at once, so the panel is deleted once.
void CDlgPreview::EndView() {
    if (m_nPanel == 0) return;
    KXPanelViewStop(m_nPanel, 0);
    KXPanelViewClose(m_nPanel, 0);
    KXPanelDelete(m_nPanel);
    m_nPanel = 0;
}

void CDlgPreview::Leave(preview::WayOut way) {
    const preview::ExitPlan plan = preview::PlanFor(way);
    // The two flags are independent: a plan can leave the window running. When it ends the window,
    // done() calls EndView again, which then finds no panel.
    if (plan.stopsView) EndView();
    if (plan.endsWindow) done(plan.result);
}

void CDlgPreview::OnBnClickedClose() {
    Leave(preview::WayOut::CloseButton);
}

void CDlgPreview::reject() {
    Leave(preview::WayOut::SystemClose);
}

void CDlgPreview::done(int result) {
    // Runs before QDialog::done hides the window, and also covers callers that reach done()
    // without Leave.
    EndView();
    QDialog::done(result);
}

void CDlgPreview::closeEvent(QCloseEvent* event) {
    Leave(preview::WayOut::SystemClose);
    // QDialog's own handler, which calls reject() on a visible dialog, is left out because Leave
    // has already dealt with the close.
    event->accept();
}

void CDlgPreview::OnBnClickedMax() {
    if (!m_maximise) return;
    std::optional<QRect> workArea;
    // The screen under the cursor is used, so the window fills the monitor where the user clicked.
    // Without any screen workArea stays empty, and Toggle must cope with that.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) workArea = screen->availableGeometry();
    // Takes geometry() and not m_rcWindow, which still holds the last laid-out rectangle after the
    // window has been dragged.
    const std::optional<QRect> target = m_maximise->Toggle(geometry(), workArea);
    if (!target) return;
    m_rcWindow = *target;
    LayoutControls();
    // Must follow LayoutControls, which gives the video widget the size read here.
    if (m_nPanel) KXPanelSetSize(m_nPanel, m_stVideo->width(), m_stVideo->height());
    m_stVideo->update();
}

void CDlgPreview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Caught here because QDialog's handler would call reject() on Escape and click a
            // default button on Enter.
            Leave(preview::WayOut::EnterOrEscape);
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CDlgPreview::mousePressEvent(QMouseEvent* event) {
    // The band includes its lower edge, and mouseDoubleClickEvent uses the same test; keep the two
    // alike.
    m_drag.Press(this, event, event->position().y() <= preview::kTitleBandHeight);
    QDialog::mousePressEvent(event);
}

void CDlgPreview::mouseMoveEvent(QMouseEvent* event) {
    m_drag.Move(this, event);
    QDialog::mouseMoveEvent(event);
}

void CDlgPreview::mouseReleaseEvent(QMouseEvent* event) {
    m_drag.Release(event);
    QDialog::mouseReleaseEvent(event);
}

void CDlgPreview::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() <= preview::kTitleBandHeight)
        OnBnClickedMax();
    // QWidget's default passes a double click on to mousePressEvent, so m_drag sees this press
    // after the window has changed size.
    QDialog::mouseDoubleClickEvent(event);
}

void CDlgPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_crBack);
}

void CDlgPreview::customEvent(QEvent* event) {
    if (!m_messages.Dispatch(event)) QDialog::customEvent(event);
}
