/*
 * Shows a tree of page names beside four pages that share one rectangle, and applies what the user
 * chose. A tree selection runs through OnTreeSelChanged to SwitchPage, which swaps the visible
 * page. OK hides the window, offers the shown page's values to m_applied and sends messages only
 * for what that returns; edits on the other pages are not read. The window is kept between
 * openings, so the pages' members carry the values from one opening to the next.
 */
#include "CDlgSetting.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>

#include "CDlgSetAbout.h"
#include "CDlgSetDevInfo.h"
#include "CDlgSetLanguage.h"
#include "CDlgSetSearchParam.h"
#include "CxSkinButton.h"
#include "DialogResults.h"
#include "Language.h"
#include "Skins.h"

using platform::LPARAM;
using platform::WPARAM;

namespace {

constexpr QSize kNoLogo(32, 32);
constexpr int kBandHeight = 20;  // the light band above the tree
constexpr int kTreeTop = settings::kHeaderHeight + kBandHeight;
constexpr int kPageBottomMargin = 50;  // OK and Cancel sit below the pages
constexpr int kTreeIndent = 16;

}  // namespace

// The steps build on one another: the size gives the places, m_rcPage must be set before
// CreatePages uses it, and the tree must exist before FillTree adds to it. m_applied starts from
// the same configuration values that the pages receive.
CDlgSetting::CDlgSetting(QWidget* mainWindow, const AppConfig& config, const QPixmap& logo,
                         QObject* deviceListPage)
    : SkinDialog(mainWindow, settings::kHeaderHeight),
      m_applied(config.m_nLanguage, static_cast<uint32_t>(config.m_nColumnMask),
                SearchPeriod{config.m_bPeriodicSearch, config.m_nSearchPeriod}),
      m_mainWindow(mainWindow),
      m_deviceListPage(deviceListPage),
      m_stLogo(new QLabel(this)),
      m_separator(new QWidget(this)),
      m_btnOk(new CxSkinButton(this)),
      m_btnCancel(new CxSkinButton(this)) {
    setObjectName(QStringLiteral("CDlgSetting"));
    m_stLogo->setObjectName(QStringLiteral("lblLogo"));
    m_btnOk->setObjectName(QStringLiteral("btnOK"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The handler reads the page pointers when a message arrives, not here, where the pages have
    // not been made yet. The window changes its own texts and passes the message on with its
    // parameters unchanged.
    m_messages.On(platform::UM_LANGUAGE_CHANGED, [this](WPARAM w, LPARAM l) {
        ApplyTexts();
        for (QObject* page :
             {static_cast<QObject*>(m_dlgLanguage), static_cast<QObject*>(m_dlgDevInfo),
              static_cast<QObject*>(m_dlgAbout), static_cast<QObject*>(m_dlgSearchParam)})
            platform::PostUserMessage(page, platform::UM_LANGUAGE_CHANGED, w, l);
        return 1;
    });
    SetSwallowEnterEscape(true);
    resize(kWidth, kHeight);

    // Places, from the client rectangle and the logo's size.
    const QRect client = rect();
    // Without a logo the title still keeps the place it has beside a 32-pixel one.
    const QSize logoSize = logo.isNull() ? kNoLogo : logo.size();
    const int headerMiddle = (client.top() + settings::kHeaderHeight) / 2;
    m_stLogo->setGeometry(client.left() + 10, headerMiddle - logoSize.height() / 2,
                          logoSize.width(), logoSize.height());
    SetTitleRect(QRect(client.left() + logoSize.width() + 20, headerMiddle - 10, 300, 20));
    SetCloseOffset(24, 6);
    // A line between the tree and the pages, kept but not shown.
    m_separator->setGeometry(client.left() + kTreeWidth, client.top(), 1, client.height());
    m_separator->hide();
    m_treeSetting = new QTreeWidget(this);
    m_treeSetting->setObjectName(QStringLiteral("treeSetting"));
    // The tree and the pages leave the window's one-pixel frame visible.
    m_treeSetting->setGeometry(client.left() + 1, client.top() + kTreeTop, kTreeWidth - 1,
                               client.height() - kTreeTop - 1);
    // Both corner points belong to the rectangle. In a client 500 pixels high, bottom() is 499 and
    // the page's last row is 449, which leaves 50 rows for the buttons. The page starts right
    // under the header, beside the light band, and so higher than the tree.
    m_rcPage = QRect(QPoint(client.left() + kTreeWidth, client.top() + settings::kHeaderHeight),
                     QPoint(client.right() - 1, client.bottom() - kPageBottomMargin));

    CreatePages(config);

    m_btnOk->SetSkin(skins::kStandardSkin);
    m_btnCancel->SetSkin(skins::kStandardSkin);
    m_btnOk->setGeometry(settings::DialogUnits(228, 195, 48, 16));
    m_btnCancel->setGeometry(settings::DialogUnits(285, 195, 48, 16));
    connect(m_btnOk, &QPushButton::clicked, this, &CDlgSetting::OnBnClickedOk);
    connect(m_btnCancel, &QPushButton::clicked, this, &CDlgSetting::OnBnClickedCancel);

    m_treeSetting->setHeaderHidden(true);
    m_treeSetting->setFrameShape(QFrame::NoFrame);
    m_treeSetting->setIconSize(QSize(16, 16));
    // The root never folds: without its arrow the page names have the room.
    m_treeSetting->setRootIsDecorated(false);
    m_treeSetting->setIndentation(kTreeIndent);
    m_treeSetting->setFocusPolicy(Qt::NoFocus);
    QPalette tree = m_treeSetting->palette();
    tree.setColor(QPalette::Base, kTreeColour);
    // A light mark for the page shown, so its icon's dark lines stay visible.
    tree.setColor(QPalette::Highlight, QColor(188, 210, 242));
    tree.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    m_treeSetting->setPalette(tree);
    // The signal follows the current item and not the mouse, so a selection made by code switches
    // the page as well.
    connect(m_treeSetting, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnTreeSelChanged(current); });

    if (!logo.isNull()) m_stLogo->setPixmap(logo);
    ApplyTexts();
    FillTree();
}

void CDlgSetting::CreatePages(const AppConfig& config) {
    m_dlgLanguage = new CDlgSetLanguage(this, m_rcPage, config.m_nLanguage, config.m_languageList);
    m_dlgLanguage->setObjectName(QStringLiteral("pageLanguage"));
    m_dlgDevInfo = new CDlgSetDevInfo(this, m_rcPage, static_cast<uint32_t>(config.m_nColumnMask),
                                      config.m_bShowModel);
    m_dlgDevInfo->setObjectName(QStringLiteral("pageColumns"));
    // The language page is the one not hidden here; m_nShownPage and m_pShownPage are set below to
    // match it and must always name the same page.
    m_dlgDevInfo->hide();
    m_dlgAbout = new CDlgSetAbout(this, m_rcPage, config.m_strAppName, config.m_strVersion,
                                  config.m_strReleaseDate);
    m_dlgAbout->setObjectName(QStringLiteral("pageAbout"));
    m_dlgAbout->hide();
    m_dlgSearchParam = new CDlgSetSearchParam(this, m_rcPage, config.m_bPeriodicSearch,
                                              config.m_nSearchPeriod, config.m_periodChoices);
    m_dlgSearchParam->setObjectName(QStringLiteral("pageSearch"));
    m_dlgSearchParam->hide();
    m_nShownPage = settings::kPageLanguage;
    m_pShownPage = m_dlgLanguage;
}

void CDlgSetting::ApplyTexts() {
    SetTitle(CLanguage::GetText(QStringLiteral("tx.Sys_set")));
    const QString ok = CLanguage::GetText(QStringLiteral("tx.OK"));
    const QString cancel = CLanguage::GetText(QStringLiteral("tx.Cancel"));
    m_btnOk->setText(ok);
    // The button has a SetText of its own beside Qt's setText, and both are given the same words.
    m_btnOk->SetText(ok);
    m_btnCancel->setText(cancel);
    m_btnCancel->SetText(cancel);
    m_btnOk->update();
    m_btnCancel->update();
    // On the first run the tree is still empty; it takes its texts when it
    // is filled.
    if (!m_itemRoot) return;
    // FillTree makes the five items together before it calls back here, so an existing root stands
    // for the other four.
    m_itemRoot->setText(0, CLanguage::GetText(QStringLiteral("tx.Sys_set")));
    m_itemLanguage->setText(0, CLanguage::GetText(QStringLiteral("tx.Set_lang")));
    m_itemSearch->setText(0, CLanguage::GetText(QStringLiteral("tx.Set_search_param")));
    m_itemColumns->setText(0, CLanguage::GetText(QStringLiteral("tx.Set_devinfo_option")));
    m_itemAbout->setText(0, CLanguage::GetText(QStringLiteral("tx.About")));
}

void CDlgSetting::FillTree() {
    const auto icon = [](int id) { return QIcon(QPixmap::fromImage(skins::Bitmap(id))); };
    const auto add = [this](QTreeWidgetItem* parent, int page, const QIcon& image) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_treeSetting);
        // OnTreeSelChanged reads this number back from the same role. The root passes 0 and stores
        // none.
        if (page) item->setData(0, Qt::UserRole, page);
        if (!image.isNull()) item->setIcon(0, image);
        return item;
    };
    m_itemRoot = add(nullptr, 0, QIcon());
    m_itemLanguage = add(m_itemRoot, settings::kPageLanguage, icon(skins::kTreeLanguage));
    m_itemSearch = add(m_itemRoot, settings::kPageSearch, icon(skins::kTreeSearch));
    m_itemColumns = add(m_itemRoot, settings::kPageColumns, icon(skins::kTreeColumns));
    m_itemAbout = add(m_itemRoot, settings::kPageAbout, icon(skins::kTreeAbout));
    // Rows 5 pixels taller than the tree's own.
    const int rowHeight = std::max(m_treeSetting->fontMetrics().height(), 16) + 2 + 5;
    // A 14-pixel font gives max(14, 16) + 2 + 5 = 23, so the 16-pixel icons always fit; a 20-pixel
    // font gives 27.
    for (QTreeWidgetItem* item :
         {m_itemRoot, m_itemLanguage, m_itemSearch, m_itemColumns, m_itemAbout})
        item->setSizeHint(0, QSize(-1, rowHeight));
    m_itemRoot->setExpanded(true);
    // The items were made without texts, so this second run names them.
    ApplyTexts();
}

void CDlgSetting::OnTreeSelChanged(QTreeWidgetItem* item) {
    // The item is null when the tree loses its current one; the page shown then stays.
    if (!item || !item->parent()) return;  // the root chooses no page
    SwitchPage(item->data(0, Qt::UserRole).toInt());
}

void CDlgSetting::SwitchPage(int page) {
    // Choosing the shown page again must stop here: hiding and showing it would reload its
    // controls from the stored values and drop the user's edits.
    if (page == m_nShownPage || !settings::IsPage(page)) return;
    // The last branch takes any number not named before it, so it relies on IsPage to have turned
    // away the rest.
    QWidget* next = page == settings::kPageLanguage  ? static_cast<QWidget*>(m_dlgLanguage)
                    : page == settings::kPageColumns ? static_cast<QWidget*>(m_dlgDevInfo)
                    : page == settings::kPageAbout   ? static_cast<QWidget*>(m_dlgAbout)
                                                     : static_cast<QWidget*>(m_dlgSearchParam);
    // The old page goes first, so two pages never overlap on the shared rectangle. Showing the
    // next one runs its showEvent, which is where the column, language and search pages reload
    // their controls.
    m_pShownPage->hide();
    m_nShownPage = page;
    m_pShownPage = next;
    next->show();
}

void CDlgSetting::OnBnClickedOk() {
    // The main window is free again before it hears of the change.
    done(IDOK);
    // The controls can still be read because the window is only hidden. The column and search
    // cases store the values in the page first, so that the next show repeats them, and then ask
    // m_applied whether there is anything to send.
    switch (m_nShownPage) {
        case settings::kPageLanguage: {
            // An empty selection is passed on as nullopt. The page's stored row goes in by
            // address, so ApplyLanguage can update it.
            const std::optional<int> language = m_applied.ApplyLanguage(
                m_dlgLanguage->SelectedLanguage(), &m_dlgLanguage->m_nSelLanguage);
            if (language)
                platform::SendUserMessage(m_mainWindow, platform::UM_LANGUAGE_CHANGED,
                                          static_cast<WPARAM>(*language), 0);
            break;
        }
        case settings::kPageColumns: {
            // Stored even when ApplyColumns returns nothing to send.
            m_dlgDevInfo->m_nPageMask = m_dlgDevInfo->CheckedMask();
            if (const std::optional<uint32_t> mask =
                    m_applied.ApplyColumns(m_dlgDevInfo->m_nPageMask)) {
                platform::SendUserMessage(m_mainWindow, platform::UM_COLUMNS_CHANGED, *mask, 0);
                // The main window hears of the new mask before the device list page does.
                platform::SendUserMessage(m_deviceListPage, platform::UM_COLUMNS_CHANGED, *mask, 0);
            }
            break;
        }
        case settings::kPageSearch: {
            const SearchPeriod chosen = m_dlgSearchParam->Chosen();
            m_dlgSearchParam->m_bPeriodic = chosen.periodic;
            m_dlgSearchParam->m_nMinutes = chosen.minutes;
            // A null result means no message. Otherwise the message carries the address of the
            // period, not its values, so the receiver has to cast it back to a SearchPeriod
            // pointer.
            if (const SearchPeriod* period = m_applied.ApplyPeriod(chosen))
                platform::SendUserMessage(m_mainWindow, platform::UM_SEARCH_PERIOD,
                                          reinterpret_cast<WPARAM>(period), 0);
            break;
        }
        default:
            break;  // the about page applies nothing
    }
}

// Leaves the pages' stored values alone; edits in the controls are overwritten from them at the
// next show.
void CDlgSetting::OnBnClickedCancel() {
    done(IDCANCEL);
}

// The visibility test keeps a close that reaches an already hidden window from ending the run a
// second time.
void CDlgSetting::closeEvent(QCloseEvent* event) {
    // A close by the window manager is a Cancel: nothing is applied, and the
    // window only hides, as it does after OK.
    if (isVisible()) OnBnClickedCancel();
    event->accept();
}

void CDlgSetting::paintEvent(QPaintEvent* event) {
    SkinDialog::paintEvent(event);
    QPainter painter(this);
    // Drawn after the base class so that its painting does not cover the band. With a 50-pixel
    // header it fills rows 50 to 69, and the tree begins at 70; column 0 is left to the frame.
    painter.fillRect(QRect(1, settings::kHeaderHeight, kTreeWidth - 1, kBandHeight), kTreeColour);
}

// Qt delivers events of user types here, so the map does not have to look at the window's ordinary
// events; what it does not take goes to the base class.
void CDlgSetting::customEvent(QEvent* event) {
    if (!m_messages.Dispatch(event)) SkinDialog::customEvent(event);
}
