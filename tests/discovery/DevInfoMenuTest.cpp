// The device list's right-click menu and the single-device commands it runs,
// against the simulated default fleet.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <vector>

#include "BuildSettings.h"
#include "CDlgDevInfo.h"
#include "CDlgLoginLocal.h"
#include "CDlgModifyModel.h"
#include "CDlgOperate.h"
#include "Language.h"
#include "ProgramFixture.h"
#include "UserMessages.h"
#include "WindowTest.h"
#include "libprobe.h"

namespace {

using devmenu::MenuEntry;

// Catches the addresses the page hands to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

class DevInfoMenuTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override {
        StartFleet();
        OpenMainWindow();
        responder.Clear();
        responder.SetHook([](const modal::Request& request) {
            auto* dialog = qobject_cast<CDlgLoginLocal*>(request.dialog);
            if (!dialog) return;
            fwtest::Find<QLineEdit>(dialog, "editUser")->setText("admin");
            fwtest::Find<QLineEdit>(dialog, "editPassword")
                ->setText(QString::fromUtf8(buildsettings::kDefaultDevicePassword));
            dialog->accept();
        });
    }
    void TearDown() override {
        CDlgDevInfo::s_menuResponder = nullptr;
        ProgramFixture::TearDown();
    }

    // Right-clicks a cell and chooses command from its menu (0 dismisses
    // it); returns the commands the menu offered.
    std::vector<int> RightClick(int row, int column, int command) {
        std::vector<int> offered;
        bool asked = false;
        CDlgDevInfo::s_menuResponder = [&](const std::vector<MenuEntry>& entries) {
            asked = true;
            offered = devmenu::Commands(entries);
            busyWhileOpen = Page()->m_bMenuBusy;
            return command;
        };
        Page()->OnNMRClickList(row, column);
        CDlgDevInfo::s_menuResponder = nullptr;
        menuShown = asked;
        return offered;
    }

    bool menuShown = false;
    bool busyWhileOpen = false;
};

TEST_F(DevInfoMenuTest, EachKindOfRowGetsItsEntries) {
    using namespace devmenu;
    Page()->m_bModelMode = true;  // the service mode
    const std::vector<int> camera = RightClick(RowOfMac("02:1F:57:00:00:0A"), kColIp, 0);
    EXPECT_EQ(camera, (std::vector<int>{kLogin, kNetwork, kMainStream, kSubStream, kOpenWeb,
                                        kExport, kModifyModel, kCopy}));
    EXPECT_TRUE(busyWhileOpen);
    EXPECT_FALSE(Page()->m_bMenuBusy);  // dismissed: the search is usable again

    EXPECT_EQ(RightClick(RowOfMac("02:1F:57:00:00:20"), kColIp, 0),
              (std::vector<int>{kLogin, kNetwork, kOpenWeb, kExport, kModifyModel, kChannelSetting,
                                kCopy}));
    EXPECT_EQ(RightClick(RowOfMac("02:1F:57:00:00:0C"), kColIp, 0),
              (std::vector<int>{kCopy, kActivate}));
    EXPECT_EQ(RightClick(RowOfMac("02:1F:57:00:00:0C"), kColLoginState, 0),
              (std::vector<int>{kActivate}));
    // No activation support, no model change.
    EXPECT_EQ(
        RightClick(RowOfMac("02:1F:57:00:00:11"), kColIp, 0),
        (std::vector<int>{kLogin, kNetwork, kMainStream, kSubStream, kOpenWeb, kExport, kCopy}));
    Page()->m_bModelMode = false;
    const std::vector<int> noService = RightClick(RowOfMac("02:1F:57:00:00:0A"), kColIp, 0);
    EXPECT_EQ(std::count(noService.begin(), noService.end(), int(kModifyModel)), 0);

    RightClick(Rows(), kColIp, devmenu::kCopy);  // below the rows
    EXPECT_FALSE(menuShown);
    RightClick(-1, -1, devmenu::kCopy);
    EXPECT_FALSE(menuShown);
    EXPECT_EQ(responder.Count(), 0);
}

TEST_F(DevInfoMenuTest, ASearchAskedWhileTheMenuIsOpenWaits) {
    bool refused = false;
    CDlgDevInfo::s_menuResponder = [&](const std::vector<MenuEntry>&) {
        Page()->OnBnClickedSearch();
        refused = responder.Keys() == QStringList({"info.Configuring_wait"});
        return 0;
    };
    Page()->OnNMRClickList(RowOfMac("02:1F:57:00:00:0A"), kColIp);
    EXPECT_TRUE(refused);
}

TEST_F(DevInfoMenuTest, ABatchRunningRefusesTheChosenCommandAfterTheMenuCloses) {
    window->m_dlgOperate->m_bUpgrading = true;
    const int row = RowOfMac("02:1F:57:00:00:0A");
    EXPECT_FALSE(RightClick(row, kColIp, devmenu::kLogin).empty());
    window->m_dlgOperate->m_bUpgrading = false;
    EXPECT_EQ(responder.Keys(), QStringList({"info.Configuring_wait"}));
    EXPECT_EQ(RecordOfRow(row)->loggedIn, 0);
    EXPECT_FALSE(Page()->m_bMenuBusy);
}

TEST_F(DevInfoMenuTest, LoginFromTheMenuAndAgainSaysAlreadyLoggedIn) {
    const int row = RowOfMac("02:1F:57:00:00:0B");
    RightClick(row, kColIp, devmenu::kLogin);
    EXPECT_EQ(RecordOfRow(row)->loggedIn, 1);
    ASSERT_EQ(responder.Count(), 1);
    EXPECT_EQ(responder.Requests()[0].dialogClass, "CDlgLoginLocal");
    responder.Clear();
    RightClick(row, kColIp, devmenu::kLogin);
    EXPECT_EQ(responder.Keys(), QStringList({"msg.Already_logined"}));
}

TEST_F(DevInfoMenuTest, CopyPutsTheCellTextOnTheClipboard) {
    const int row = RowOfMac("02:1F:57:00:00:0A");
    List()->SetItemText(row, kColModel, QString::fromUtf8("相机-28"));
    RightClick(row, kColModel, devmenu::kCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("相机-28"));
}

TEST_F(DevInfoMenuTest, WebPageOpensOnlyForADottedAddress) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("http", &catcher, "Open");
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    const int row = RowOfMac("02:1F:57:00:00:0E");
    const std::string ip = RecordOfRow(row)->ip;
    EXPECT_EQ(Page()->OpenDeviceWebPage(row), 1);
    List()->SetItemText(row, kColIp, QString::fromStdString(ip + " & rm -rf x"));
    EXPECT_EQ(Page()->OpenDeviceWebPage(row), -1);
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].host(), QString::fromStdString(ip));
    EXPECT_TRUE(catcher.urls[0].scheme() == "http" || catcher.urls[0].scheme() == "https");
}

TEST_F(DevInfoMenuTest, ExportWritesTheConfigurationThatAnotherDeviceImports) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("exported.coi");
    responder.Push(modal::Answer{IDOK, path});  // the login dialog
    responder.Push(modal::Answer{IDOK, path});  // the save dialog
    const int row = RowOfMac("02:1F:57:00:00:0A");
    List()->SelectItem(row);
    Click("btnExport");
    ASSERT_EQ(responder.Count(), 3) << responder.Keys().join(",").toStdString();
    EXPECT_EQ(responder.Requests()[1].kind, modal::Kind::SaveFile);
    EXPECT_EQ(responder.Keys().last(), "info.operate_success");
    // The proposed name: the version text's name part and a time stamp.
    const QString proposed = QFileInfo(responder.Requests()[1].directory).fileName();
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("V5.3.1.2"))) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".coi"))) << proposed.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(Page()->m_bMenuBusy);

    const DeviceRecord* other = RecordOfRow(RowOfMac("02:1F:57:00:00:12"));
    int error = 0;
    const int handle =
        ProbeLogin(other->ip.c_str(), static_cast<unsigned short>(other->tcpPort), "admin",
                   buildsettings::kDefaultDevicePassword, nullptr, &error, 0, 1, nullptr, nullptr);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(ProbeImportConfig(handle, path.toLocal8Bit().constData(), 0, 0, 0, 0, 0), 1);
    ProbeLogout(handle);
}

// A name typed without ".coi" is saved with it, so the import, which lists
// "*.coi" files only, finds it; completing a name never replaces a file
// without the save dialog asking about that name.
TEST_F(DevInfoMenuTest, ExportedFilesAlwaysEndInTheConfigurationSuffix) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const int row = RowOfMac("02:1F:57:00:00:0A");
    responder.Push(IDOK);  // the login dialog, once
    Page()->LoginFromMenu(row);
    ASSERT_EQ(RecordOfRow(row)->loggedIn, 1);
    List()->SelectItem(row);
    for (const char* typed : {"typed", "upper.COI", "v5.3"}) {
        responder.Clear();
        responder.Push(modal::Answer{IDOK, folder.filePath(typed)});
        Click("btnExport");
        EXPECT_EQ(responder.Keys().last(), "info.operate_success") << typed;
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"typed.coi", "upper.COI", "v5.3.coi"}));
    EXPECT_EQ(responder.Requests()[0].defaultSuffix, "coi");

    // "v5.3" again: "v5.3.coi" exists, so the dialog is asked again with that
    // name; cancelled there, nothing is written.
    QFile file(folder.filePath("v5.3.coi"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    responder.Clear();
    responder.Push(modal::Answer{IDOK, folder.filePath("v5.3")});
    responder.Push(modal::Answer{IDCANCEL, QString()});
    Click("btnExport");
    std::vector<modal::Request> saves;
    for (const modal::Request& r : responder.Requests())
        if (r.kind == modal::Kind::SaveFile) saves.push_back(r);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].directory, folder.filePath("v5.3.coi"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "kept");
}

TEST_F(DevInfoMenuTest, ExportWithoutASelectedRowAsksForOne) {
    Click("btnExport");
    EXPECT_EQ(responder.Keys(), QStringList({"msg.Sel_one_dev_first"}));
}

TEST_F(DevInfoMenuTest, ActivationRemembersTheDeviceBeforeItsDialogRuns) {
    const int row = RowOfMac("02:1F:57:00:00:0C");
    QString remembered;
    responder.SetHook([&](const modal::Request& request) {
        if (request.dialogClass == "ActivateDlg")
            remembered = QString::fromStdString(Page()->m_strActivatingMac);
    });
    responder.Push(IDCANCEL);
    RightClick(row, kColIp, devmenu::kActivate);
    EXPECT_EQ(remembered, "02:1F:57:00:00:0C");
    EXPECT_EQ(Page()->m_nActivatingRow, row);
}

TEST_F(DevInfoMenuTest, ClickingARowShowsTheQrOfItsCloudIdAndOnlyThat) {
    auto* qr = Find<QLabel>("picQr");
    const int row = RowOfMac("02:1F:57:00:00:0A");
    Page()->OnNMClickList(row);
    ASSERT_TRUE(qr->isVisibleTo(Page()));
    EXPECT_EQ(qr->pixmap().size(), QSize(44, 43));
    EXPECT_EQ(Find<QLineEdit>("editGateway")->text(),
              QString::fromStdString(RecordOfRow(row)->gateway));

    Page()->OnNMClickList(RowOfMac("02:1F:57:00:00:0C"));  // no cloud id
    EXPECT_FALSE(qr->isVisibleTo(Page()));
    Page()->OnNMClickList(row);
    ASSERT_TRUE(qr->isVisibleTo(Page()));

    // Too long to encode whole: no picture at all, not the last device's.
    List()->SetItemText(row, kColCloud, QString(64, QChar('A')));
    Page()->OnNMClickList(row);
    EXPECT_FALSE(qr->isVisibleTo(Page()));

    Find<QLineEdit>("editGateway")->setText("10.1.1.1");
    Page()->OnNMClickList(-1);  // below the rows
    EXPECT_FALSE(qr->isVisibleTo(Page()));
    EXPECT_EQ(Find<QLineEdit>("editGateway")->text(), "10.1.1.1");
}

// Pictures for people to look at, in English and Chinese: the QR code of a
// camera's cloud id beside the list, and the real menu (with its preview
// sub-menu open) over the row that was right-clicked.
TEST_F(DevInfoMenuTest, MenuAndQrScreens) {
    const int row = RowOfMac("02:1F:57:00:00:0A");
    for (const int language : {0, 1}) {  // the table's English and Chinese rows
        platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, language, 0);
        QCoreApplication::processEvents();
        const QString suffix = language == 0 ? QString() : QStringLiteral("_chs");

        EXPECT_EQ(Cell(row, kColActivation), ActivationText(RecordOfRow(row)->activation));
        const QRect cell = List()->visualRect(List()->model()->index(row, kColIp));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(Find<QLabel>("picQr")->isVisibleTo(Page()));
        fwtest::SaveScreen(*window, "DeviceListQr" + suffix);

        QCursor::setPos(List()->viewport()->mapToGlobal(cell.center()));
        QStringList entries;
        QTimer::singleShot(0, window.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QMenu* preview = nullptr;
            for (QAction* action : menu->actions()) {
                entries << action->text();
                if (action->menu()) preview = action->menu();
            }
            ASSERT_NE(preview, nullptr);
            const QAction* previewAction = preview->menuAction();
            preview->popup(menu->mapToGlobal(menu->actionGeometry(const_cast<QAction*>(previewAction))
                                                 .topRight()));
            QTest::qWait(50);
            // The window with both menus painted where they stand.
            QPixmap picture = window->grab();
            QPainter painter(&picture);
            for (QWidget* popup : {static_cast<QWidget*>(menu), static_cast<QWidget*>(preview)})
                painter.drawPixmap(window->mapFromGlobal(popup->pos()), popup->grab());
            painter.end();
            ASSERT_TRUE(QDir().mkpath(fwtest::ScreensDir()));
            EXPECT_TRUE(picture.save(fwtest::ScreensDir() + "/DeviceMenu" + suffix + ".png"));
            preview->close();
            menu->close();
        });
        Page()->OnNMRClickList(row, kColIp);
        EXPECT_TRUE(entries.contains(CLanguage::GetText("tx.Copy"))) << entries.join(',').toStdString();
        EXPECT_FALSE(Page()->m_bMenuBusy);
    }
}

class DevInfoModelTest : public DevInfoMenuTest {
protected:
    void SetUp() override {
        DevInfoMenuTest::SetUp();
        Page()->m_bModelMode = true;
        responder.SetHook([this](const modal::Request& request) {
            if (auto* login = qobject_cast<CDlgLoginLocal*>(request.dialog)) {
                fwtest::Find<QLineEdit>(login, "editPassword")
                    ->setText(QString::fromUtf8(buildsettings::kDefaultDevicePassword));
                login->accept();
            } else if (auto* model = qobject_cast<CDlgModifyModel*>(request.dialog)) {
                EXPECT_EQ(fwtest::Find<QLineEdit>(model, "editModel")->text(),
                          Cell(row, kColModel));
                if (inModelDialog) inModelDialog();
                if (!typed.isNull()) fwtest::Find<QLineEdit>(model, "editNewModel")->setText(typed);
                model->OnBnClickedModify();
            }
        });
    }
    int row = -1;
    std::function<void()> inModelDialog;             // runs while the model dialog is open
    QString typed = QStringLiteral("FW-IPC-NEW-1");  // null: Modify with the starting text
};

TEST_F(DevInfoModelTest, ALongModelSentUnchangedIsWhatTheDeviceAndTheRecordThenHold) {
    const std::string mac = "02:1F:57:00:00:0E";
    const std::string longModel = "FW-IPC-" + std::string(93, 'L');  // 100 bytes
    simulator->UpdateDevice(mac, [&](devicesim::Device& d) { d.model = longModel; });
    SearchAndWait();
    row = RowOfMac(mac);
    ASSERT_EQ(RecordOfRow(row)->model, longModel);
    typed = QString();
    RightClick(row, kColIp, devmenu::kModifyModel);
    EXPECT_EQ(responder.Keys().last(), "info.operate_success");
    const std::string held = simulator->FindDevice(mac)->model;
    EXPECT_EQ(held, longModel.substr(0, 19));
    EXPECT_EQ(RecordOfRow(row)->model, held);
    EXPECT_EQ(Cell(row, kColModel).toStdString(), held);
}

TEST_F(DevInfoModelTest, ANewModelShowsInTheListOnceTheDeviceConfirmsIt) {
    row = RowOfMac("02:1F:57:00:00:0E");
    RightClick(row, kColIp, devmenu::kModifyModel);
    EXPECT_EQ(responder.Keys().last(), "info.operate_success");
    EXPECT_EQ(Cell(row, kColModel), "FW-IPC-NEW-1");
    EXPECT_EQ(RecordOfRow(row)->model, "FW-IPC-NEW-1");
    EXPECT_EQ(simulator->FindDevice("02:1F:57:00:00:0E")->model, "FW-IPC-NEW-1");
}

TEST_F(DevInfoModelTest,
       APeriodicSearchQueuedBeforeTheMenuRunsAfterTheModelChangeOfTheRightDevice) {
    const std::string mac = "02:1F:57:00:00:0E";
    row = RowOfMac(mac);
    const std::string otherModel = simulator->FindDevice("02:1F:57:00:00:0A")->model;
    const unsigned before = window->m_search.Generation();
    // The timer's search is on its way to the main window when the user
    // opens the menu; the model dialog's loop delivers it.
    window->OnTimer(CSweepsmithDlg::kSearchTimer);
    unsigned duringDialog = 0;
    inModelDialog = [&] {
        RunDialogLoopOverASilentFleet();
        duringDialog = window->m_search.Generation();
    };
    RightClick(row, kColIp, devmenu::kModifyModel);
    EXPECT_EQ(duringDialog, before);
    EXPECT_EQ(responder.Keys().last(), "info.operate_success");
    EXPECT_EQ(simulator->FindDevice(mac)->model, "FW-IPC-NEW-1");
    EXPECT_EQ(simulator->FindDevice("02:1F:57:00:00:0A")->model, otherModel);
    // The periodic search is not lost: it runs once the command is over.
    ASSERT_TRUE(fwtest::WaitFor(
        [&] { return window->m_search.Generation() == before + 1 && !window->m_bSearching; }));
    EXPECT_EQ(Cell(RowOfMac(mac), kColModel), "FW-IPC-NEW-1");
}

TEST_F(DevInfoModelTest, AnUnconfirmedModelFailsAndTheListKeepsTheOldText) {
    // One device keeps its old text; the other takes the new text but its
    // read-back lacks the flag that confirms it.
    const std::vector<std::function<void(devicesim::DeviceFaults&)>> faults = {
        [](devicesim::DeviceFaults& f) { f.otherValues = true; },
        [](devicesim::DeviceFaults& f) { f = {}; f.modelUnconfirmed = true; },
    };
    row = RowOfMac("02:1F:57:00:00:0E");
    const QString before = Cell(row, kColModel);
    for (size_t i = 0; i < faults.size(); ++i) {
        simulator->UpdateDevice("02:1F:57:00:00:0E",
                                [&](devicesim::Device& d) { faults[i](d.faults); });
        RightClick(row, kColIp, devmenu::kModifyModel);
        EXPECT_EQ(responder.Keys().last(), "info.operate_fail") << i;
        EXPECT_EQ(Cell(row, kColModel), before) << i;
        EXPECT_EQ(RecordOfRow(row)->model, before.toStdString()) << i;
    }
}

}  // namespace

#include "DevInfoMenuTest.moc"
