// Provisioning from the program's windows against the simulated fleet on
// loopback: the device list's NET button with the network dialog (the
// exchange waiting off the GUI thread), and the activation dialog run on a
// record of the device map, followed by the security questions the device
// list offers.
#include <QComboBox>
#include <QLineEdit>

#include "ActivateDlg.h"
#include "BuildSettings.h"
#include "CDlgDevInfo.h"
#include "CDlgModifyNetworkNew.h"
#include "GuiThread.h"
#include "Language.h"
#include "ProgramFixture.h"
#include "SecurityQuestions.h"

// Readable failure messages for the lists of message-box keys.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using fwtest::WaitFor;

class ProvisioningWindowTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override {
        provisioning = true;
        onSimulatorLog = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(lineMutex);
            if (lineText.empty() || line.find(lineText) == std::string::npos) return;
            lineText.clear();
            platform::PostCall(QCoreApplication::instance(), std::move(lineEvent));
        };
        StartFleet();
        OpenMainWindow();
        // Fills in the dialogs the program runs, as a user would.
        responder.SetHook([this](const modal::Request& request) {
            if (request.kind == modal::Kind::Tip) {
                activationCellAtTips << CellOfMac(activatingMac, kColActivation);
                return;
            }
            if (auto* net = qobject_cast<CDlgModifyNetworkNew*>(request.dialog)) {
                netDialogs++;
                if (fillNetwork) fillNetwork(*net);
                net->OnBnClickedModify();
            } else if (auto* questions = qobject_cast<SecurityQuestions*>(request.dialog)) {
                questionDialogs++;
                offeredStyles = fwtest::Find<QComboBox>(questions, "comboStyle")->count();
                for (int i = 0; i < 3; ++i)
                    Edit(questions, QStringLiteral("editAnswer%1").arg(i))
                        ->setText(QStringLiteral("answer %1").arg(i));
                questions->OnOK();
            }
        });
    }

    QStringList Tips() const {
        QStringList keys;
        for (const modal::Request& r : responder.Requests())
            if (r.kind == modal::Kind::Tip) keys << r.key;
        return keys;
    }
    static std::string WithLastOctet(const std::string& ip, int octet) {
        return ip.substr(0, ip.rfind('.') + 1) + std::to_string(octet);
    }
    // A text field of a dialog, by name.
    static QLineEdit* Edit(QWidget* dialog, const QString& name) {
        return fwtest::Find<QLineEdit>(dialog, name);
    }

    // Posts f to the GUI thread when the simulator first logs a line that
    // holds text: an event that comes while whatever made the device log
    // may still run.
    void PostAtSimulatorLine(const std::string& text, std::function<void()> f) {
        std::lock_guard<std::mutex> lock(lineMutex);
        lineText = text;
        lineEvent = std::move(f);
    }

    std::function<void(CDlgModifyNetworkNew&)> fillNetwork;
    int netDialogs = 0;
    int questionDialogs = 0;
    int offeredStyles = -1;
    std::string activatingMac;
    QStringList activationCellAtTips;
    std::mutex lineMutex;
    std::string lineText;
    std::function<void()> lineEvent;
};

TEST_F(ProvisioningWindowTest, NetWithoutASelectionAsksForOne) {
    List()->clearSelection();
    Click("btnNet");
    EXPECT_EQ(Tips(), QStringList{"msg.Sel_one_dev_first"});
    EXPECT_EQ(netDialogs, 0);
}

TEST_F(ProvisioningWindowTest, NetMovesADeviceWithV2AndTheNextSearchFindsItThere) {
    const std::string mac = "02:1F:57:00:00:11";  // takes V2 only
    const int row = RowOfMac(mac);
    ASSERT_GE(row, 0);
    const std::string newIp = WithLastOctet(RecordOfRow(row)->ip, 177);
    fillNetwork = [&](CDlgModifyNetworkNew& dlg) {
        EXPECT_FALSE(dlg.m_bExtended);
        EXPECT_EQ(Edit(&dlg, "editMac")->text().toStdString(), mac);
        Edit(&dlg, "editAddress")->setText(QString::fromStdString(newIp));
        Edit(&dlg, "editMask")->setText("255.255.0.0");
        Edit(&dlg, "editGateway")->setText(QString::fromStdString(WithLastOctet(newIp, 1)));
    };
    List()->SelectItem(row);
    Click("btnNet");
    EXPECT_EQ(netDialogs, 1);
    EXPECT_EQ(Tips(), QStringList{"info.operate_success"});
    EXPECT_FALSE(Page()->m_bModifyingNetwork);
    EXPECT_EQ(CellOfMac(mac, kColIp).toStdString(), newIp);
    EXPECT_EQ(RecordOfRow(row)->subnetMask, "255.255.0.0");

    ASSERT_TRUE(WaitFor([&] { return simulator->FindDevice(mac)->ip == newIp; }, 3000));
    SearchAndWait();
    EXPECT_EQ(CellOfMac(mac, kColIp).toStdString(), newIp);
}

// A device moves only once it has restarted its network, here 3.5 s after
// it got its configuration: NET waits for that with the window's loop
// running, reports the move, and the list shows the new address.
TEST_F(ProvisioningWindowTest, NetWaitsForADeviceThatMovesLateAndTheWindowGoesOnMeanwhile) {
    const std::string mac = "02:1F:57:00:00:11";  // takes V2 only
    ASSERT_TRUE(
        simulator->UpdateDevice(mac, [](devicesim::Device& d) { d.faults.moveDelayMs = 3500; }));
    const int row = RowOfMac(mac);
    ASSERT_GE(row, 0);
    const std::string newIp = WithLastOctet(RecordOfRow(row)->ip, 178);
    fillNetwork = [&](CDlgModifyNetworkNew& dlg) {
        Edit(&dlg, "editAddress")->setText(QString::fromStdString(newIp));
        Edit(&dlg, "editMask")->setText("255.255.0.0");
        Edit(&dlg, "editGateway")->setText(QString::fromStdString(WithLastOctet(newIp, 1)));
    };
    // What the GUI thread does, in order.
    std::vector<std::string> events;
    int resultsMeanwhile = -1;
    // The device has its configuration; NET now waits for it to move.
    PostAtSimulatorLine("CFG.V2 for", [&] {
        events.push_back("an event posted during the exchange");
        resultsMeanwhile = static_cast<int>(Tips().size());
    });
    List()->SelectItem(row);
    Click("btnNet");
    events.push_back("NET returned");
    QCoreApplication::processEvents();  // an event still waiting would run now
    EXPECT_EQ(events,
              (std::vector<std::string>{"an event posted during the exchange", "NET returned"}));
    EXPECT_EQ(resultsMeanwhile, 0);  // the exchange had not returned
    EXPECT_EQ(Tips(), QStringList{"info.operate_success"});
    EXPECT_EQ(CellOfMac(mac, kColIp).toStdString(), newIp);
    EXPECT_EQ(RecordOfMac(mac)->ip, newIp);
    EXPECT_EQ(simulator->FindDevice(mac)->ip, newIp);
}

// Only one exchange at a time holds the provisioning ports: one started from
// the window's loop while another waits fails at once, sends nothing, and
// leaves the first one its answer.
TEST_F(ProvisioningWindowTest, AnExchangeStartedWhileAnotherWaitsFailsAndTheFirstGoesOn) {
    const std::string mac = "02:1F:57:00:00:11";
    ASSERT_TRUE(
        simulator->UpdateDevice(mac, [](devicesim::Device& d) { d.faults.moveDelayMs = 1000; }));
    const std::string newIp = WithLastOctet(RecordOfMac(mac)->ip, 179);
    fillNetwork = [&](CDlgModifyNetworkNew& dlg) {
        Edit(&dlg, "editAddress")->setText(QString::fromStdString(newIp));
        Edit(&dlg, "editMask")->setText("255.255.0.0");
        Edit(&dlg, "editGateway")->setText(QString::fromStdString(WithLastOctet(newIp, 1)));
    };
    const std::string other = "02:1F:57:00:00:0E";
    const DeviceRecord otherDevice = *RecordOfMac(other);
    DeviceRecord otherValues = otherDevice;
    otherValues.ip = WithLastOctet(otherDevice.ip, 180);
    int second = 0;
    PostAtSimulatorLine("CFG.V2 for",
                        [&] { second = window->ModifyNetworkV2(&otherValues, &otherDevice); });
    List()->SelectItem(RowOfMac(mac));
    Click("btnNet");
    QCoreApplication::processEvents();
    EXPECT_EQ(second, -1);
    EXPECT_EQ(Tips(), QStringList{"info.operate_success"});
    EXPECT_EQ(simulator->FindDevice(mac)->ip, newIp);
    EXPECT_EQ(simulator->FindDevice(other)->ip, otherDevice.ip);
}

TEST_F(ProvisioningWindowTest, NetSendsTheFullConfigurationAndReportsTheDevicesAnswer) {
    const std::string mac = "02:1F:57:00:00:0B";
    std::string newIp;
    fillNetwork = [&](CDlgModifyNetworkNew& dlg) {
        EXPECT_TRUE(dlg.m_bExtended);
        newIp = WithLastOctet(dlg.m_device.ip, 188);
        Edit(&dlg, "editAddress")->setText(QString::fromStdString(newIp));
        Edit(&dlg, "editMask")->setText("255.255.0.0");
        Edit(&dlg, "editGateway")->setText(QString::fromStdString(WithLastOctet(newIp, 1)));
        Edit(&dlg, "editDns1")->setText("127.0.0.53");
        Edit(&dlg, "editPassword")
            ->setText(QString::fromUtf8(buildsettings::kDefaultDevicePassword));
    };
    List()->SelectItem(RowOfMac(mac));
    Click("btnNet");
    EXPECT_EQ(Tips(), QStringList{"info.operate_success"});
    const DeviceRecord* record = RecordOfMac(mac);
    EXPECT_EQ(record->ip, newIp);
    EXPECT_EQ(record->dns1, "127.0.0.53");
    EXPECT_EQ(CellOfMac(mac, kColIp).toStdString(), newIp);
    EXPECT_EQ(simulator->FindDevice(mac)->ip, newIp);

    // A silent device: the wait runs out, the record keeps its values.
    ASSERT_TRUE(simulator->UpdateDevice(mac, [](devicesim::Device& d) { d.faults.silent = true; }));
    responder.Clear();
    List()->SelectItem(RowOfMac(mac));
    Click("btnNet");
    EXPECT_EQ(Tips(), QStringList{"info.operate_timeout"});
    EXPECT_EQ(record->ip, newIp);
}

TEST_F(ProvisioningWindowTest,
       APeriodicSearchQueuedBeforeNetRunsAfterTheDialogAndTheShownDeviceMoves) {
    const std::string mac = "02:1F:57:00:00:0B";
    List()->SelectItem(RowOfMac(mac));
    const unsigned before = window->m_search.Generation();
    // The timer's search is on its way to the main window when the user
    // clicks NET; the dialog's own loop delivers it.
    window->OnTimer(CSweepsmithDlg::kSearchTimer);
    unsigned duringDialog = 0;
    std::string newIp;
    fillNetwork = [&](CDlgModifyNetworkNew& dlg) {
        RunDialogLoopOverASilentFleet();
        duringDialog = window->m_search.Generation();
        newIp = WithLastOctet(dlg.m_device.ip, 189);
        Edit(&dlg, "editAddress")->setText(QString::fromStdString(newIp));
        Edit(&dlg, "editMask")->setText("255.255.0.0");
        Edit(&dlg, "editGateway")->setText(QString::fromStdString(WithLastOctet(newIp, 1)));
        Edit(&dlg, "editPassword")
            ->setText(QString::fromUtf8(buildsettings::kDefaultDevicePassword));
    };
    Click("btnNet");
    EXPECT_EQ(duringDialog, before);
    EXPECT_EQ(Tips(), QStringList{"info.operate_success"});
    EXPECT_EQ(simulator->FindDevice(mac)->ip, newIp);
    EXPECT_EQ(RecordOfMac(mac)->ip, newIp);
    // The periodic search is not lost: it runs once the command is over.
    ASSERT_TRUE(WaitFor(
        [&] { return window->m_search.Generation() == before + 1 && !window->m_bSearching; }));
    EXPECT_EQ(CellOfMac(mac, kColIp).toStdString(), newIp);
}

TEST_F(ProvisioningWindowTest, ActivationMarksTheDeviceAndOffersTheSecurityQuestions) {
    activatingMac = "02:1F:57:00:00:0C";
    const int row = RowOfMac(activatingMac);
    ASSERT_GE(row, 0);
    DeviceRecord* record = RecordOfRow(row);
    ASSERT_EQ(CellOfMac(activatingMac, kColActivation), CLanguage::GetText("tx.NotActivated"));

    Page()->SetActivatingDevice(row);
    {
        ActivateDlg dlg(record, Page());
        dlg.OnInitDialog();
        Edit(&dlg, "editPassword")->setText("Abcdefg1");
        Edit(&dlg, "editConfirm")->setText("Abcdefg1");
        dlg.OnBnClickedActivate();
        EXPECT_EQ(dlg.result(), IDOK);
        EXPECT_EQ(dlg.m_sockets.SendSocket(), -1);
    }
    EXPECT_EQ(Tips(), QStringList{"info.operate_success"});
    EXPECT_EQ(record->activation & 2, 2);
    // The success box comes before the list learns of the activation.
    EXPECT_EQ(activationCellAtTips.value(0), CLanguage::GetText("tx.NotActivated"));

    // The list re-texts the row, then offers the questions, which the device takes.
    ASSERT_TRUE(WaitFor([&] { return questionDialogs == 1 && Tips().size() == 2; }, 8000));
    EXPECT_EQ(CellOfMac(activatingMac, kColActivation), CLanguage::GetText("tx.Activated"));
    EXPECT_EQ(offeredStyles, 2);
    EXPECT_EQ(Tips(), (QStringList{"info.operate_success", "info.operate_success"}));
    const auto device = simulator->FindDevice(activatingMac);
    EXPECT_EQ(device->securityAnswers[2].answer, "answer 2");
    EXPECT_EQ(device->securityAnswers[2].questionId, 3);

    // A second activation is reported as such.
    responder.Clear();
    ActivateDlg again(record, Page());
    again.OnInitDialog();
    Edit(&again, "editPassword")->setText("Zyxwvut9");
    Edit(&again, "editConfirm")->setText("Zyxwvut9");
    again.OnBnClickedActivate();
    EXPECT_EQ(Tips(), QStringList{"tx.DeviceIsActivate"});
    EXPECT_NE(again.result(), IDOK);
}

TEST_F(ProvisioningWindowTest, ARefusedActivationShowsTheDevicesCode) {
    const std::string mac = "02:1F:57:00:00:21";
    ASSERT_TRUE(simulator->UpdateDevice(
        mac, [](devicesim::Device& d) { d.faults.activeDeviceResult = 7; }));
    DeviceRecord* record = RecordOfMac(mac);
    ActivateDlg dlg(record, Page());
    dlg.OnInitDialog();
    Edit(&dlg, "editPassword")->setText("Abcdefg1");
    Edit(&dlg, "editConfirm")->setText("Abcdefg1");
    dlg.OnBnClickedActivate();
    const auto requests = responder.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, CLanguage::GetText("tx.ActivateFail") + ", ret = 7");
    EXPECT_EQ(requests[0].iconKind, MB_ICONWARNING);
    EXPECT_EQ(record->activation & 2, 0);
    EXPECT_NE(dlg.result(), IDOK);
}

TEST_F(ProvisioningWindowTest, TheActivatedDeviceIsFoundAgainAfterASearch) {
    activatingMac = "02:1F:57:00:00:21";
    Page()->SetActivatingDevice(RowOfMac(activatingMac));
    SearchAndWait();  // every record is replaced
    ASSERT_TRUE(
        simulator->UpdateDevice(activatingMac, [](devicesim::Device& d) { d.activation |= 2; }));
    RecordOfMac(activatingMac)->activation |= 2;
    platform::SendUserMessage(Page(), platform::UM_DEVICE_ACTIVATED);
    EXPECT_EQ(Page()->m_nActivatingRow, RowOfMac(activatingMac));
    EXPECT_EQ(CellOfMac(activatingMac, kColActivation), CLanguage::GetText("tx.Activated"));
    EXPECT_EQ(questionDialogs, 1);
    EXPECT_EQ(offeredStyles, 1);  // this recorder offers the questions only
}

TEST_F(ProvisioningWindowTest, ADeviceThatOffersOnlyTheMailGetsIt) {
    const DeviceRecord* record = RecordOfMac("02:1F:57:00:00:0A");
    SecurityQuestions dlg(Page());
    dlg.m_device = *record;
    dlg.m_device.sdkFlag = 2;
    dlg.OnInitDialog();
    Edit(&dlg, "editMail")->setText("Keeper@Mail.Example.info");
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(Tips(), QStringList{"info.operate_success"});
    EXPECT_EQ(dlg.m_sockets.SendSocket(), -1);
    EXPECT_EQ(simulator->FindDevice("02:1F:57:00:00:0A")->recoveryMail, "Keeper@Mail.Example.info");
}

}  // namespace
