// The device list's batch panel against the simulated fleet on loopback:
// sequential addresses over the checked rows (V3 for devices with the
// extended network capability, V2 otherwise), the refusals that change
// nothing, and the stream settings of cameras of one model.
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "CDlgCodecSetting.h"
#include "CDlgDevInfo.h"
#include "Language.h"
#include "ProgramFixture.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using fwtest::WaitFor;

const std::vector<std::string> kSameModel = {"02:1F:57:00:00:0E", "02:1F:57:00:00:10",
                                             "02:1F:57:00:00:11"};
const char* const kModel = "FW-IPC-F2M-28";

class BatchPanelTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override {
        provisioning = true;
        auto devices = devicesim::DefaultFleet();
        for (auto& d : devices) {
            for (const std::string& mac : kSameModel)
                if (d.mac == mac) d.model = kModel;
            // One of the three without the extended network configuration.
            if (d.mac == kSameModel[1]) d.capability &= ~0x8;
        }
        StartFleet(std::move(devices));
        OpenMainWindow();
        responder.SetHook([this](const modal::Request& r) {
            if (r.kind == modal::Kind::Dialog && r.dialogClass == QLatin1String("CDlgCodecSetting"))
                if (onCodecDialog) onCodecDialog(*static_cast<CDlgCodecSetting*>(r.dialog));
        });
    }

    void Check(const std::vector<std::string>& macs) {
        for (int row = 0; row < Rows(); ++row) List()->SetCheck(row, false);
        for (const std::string& mac : macs) {
            ASSERT_GE(RowOfMac(mac), 0) << mac;
            List()->SetCheck(RowOfMac(mac), true);
        }
    }
    void SetField(const char* name, const char* text) {
        Find<QLineEdit>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
    }
    QStringList Tips() {
        QStringList keys;
        for (const modal::Request& r : responder.Requests())
            if (r.kind == modal::Kind::Tip) keys << r.key;
        return keys;
    }
    std::vector<std::string> Totals() {
        return {Find<QLabel>("lblTotal")->text().toStdString(),
                Find<QLabel>("lblSuccess")->text().toStdString(),
                Find<QLabel>("lblFail")->text().toStdString()};
    }
    int CodecDialogs() {
        int n = 0;
        for (const modal::Request& r : responder.Requests()) n += r.kind == modal::Kind::Dialog;
        return n;
    }

    std::function<void(CDlgCodecSetting&)> onCodecDialog;
};

TEST_F(BatchPanelTest, ModifyIpGivesTheCheckedRowsSequentialAddressesInRowOrder) {
    Check(kSameModel);
    SetField("editBeginIp", "127.0.5.10");
    SetField("editMask", "255.255.255.0");
    SetField("editGateway", "127.0.5.1");
    SetField("editDns1", "127.0.5.53");
    const std::string v2Dns = simulator->FindDevice(kSameModel[1])->dns1;
    std::vector<std::string> inRowOrder = kSameModel;
    std::sort(
        inRowOrder.begin(), inRowOrder.end(),
        [this](const std::string& a, const std::string& b) { return RowOfMac(a) < RowOfMac(b); });
    Click("btnModifyIp");
    EXPECT_EQ(Tips(), QStringList{"BatchModifyIP Success"});
    EXPECT_EQ(Totals(), (std::vector<std::string>{"3", "3", "0"}));
    for (size_t i = 0; i < inRowOrder.size(); ++i) {
        const std::string ip = "127.0.5." + std::to_string(10 + i);
        SCOPED_TRACE(inRowOrder[i]);
        EXPECT_EQ(CellOfMac(inRowOrder[i], kColIp).toStdString(), ip);
        ASSERT_TRUE(WaitFor([&] { return simulator->FindDevice(inRowOrder[i])->ip == ip; }, 3000));
        EXPECT_EQ(simulator->FindDevice(inRowOrder[i])->gateway, "127.0.5.1");
    }
    // Name servers travel only with the extended exchange.
    EXPECT_EQ(simulator->FindDevice(kSameModel[0])->dns1, "127.0.5.53");
    EXPECT_EQ(simulator->FindDevice(kSameModel[1])->dns1, v2Dns);
    SearchAndWait();
    for (size_t i = 0; i < inRowOrder.size(); ++i)
        EXPECT_EQ(CellOfMac(inRowOrder[i], kColIp).toStdString(),
                  "127.0.5." + std::to_string(10 + i));
}

TEST_F(BatchPanelTest, ACheckedRowWithoutADeviceCountsAsFailedAndTheRunGoesOn) {
    Check({kSameModel[0]});
    // Before the device's row: it takes no address number from it.
    List()->InsertItem(0, QStringLiteral("13"));
    List()->SetCheck(0, true);
    SetField("editBeginIp", "127.0.5.20");
    SetField("editMask", "255.255.255.0");
    SetField("editGateway", "127.0.5.1");
    Click("btnModifyIp");
    EXPECT_EQ(Tips(), QStringList{"BatchModifyIP Completed"});
    EXPECT_EQ(Totals(), (std::vector<std::string>{"2", "1", "1"}));
    EXPECT_EQ(CellOfMac(kSameModel[0], kColIp).toStdString(), "127.0.5.20");
}

TEST_F(BatchPanelTest, ASilentDeviceFailsWhileTheOthersGetTheirAddressesAndTheFieldsStay) {
    Check(kSameModel);
    ASSERT_TRUE(simulator->UpdateDevice(kSameModel[1],
                                        [](devicesim::Device& d) { d.faults.silent = true; }));
    const std::string before = simulator->FindDevice(kSameModel[1])->ip;
    const std::vector<std::pair<const char*, const char*>> typed = {{"editBeginIp", "127.0.5.30"},
                                                                    {"editMask", "255.255.255.0"},
                                                                    {"editGateway", "127.0.5.1"},
                                                                    {"editDns1", "127.0.5.53"}};
    for (const auto& [field, text] : typed) SetField(field, text);
    Click("btnModifyIp");
    EXPECT_EQ(Tips(), QStringList{"BatchModifyIP Completed"});
    EXPECT_EQ(Totals(), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(CellOfMac(kSameModel[1], kColIp).toStdString(), before);
    EXPECT_EQ(simulator->FindDevice(kSameModel[1])->ip, before);
    for (const std::string& mac : {kSameModel[0], kSameModel[2]}) {
        SCOPED_TRACE(mac);
        EXPECT_EQ(CellOfMac(mac, kColIp).toStdString().rfind("127.0.5.", 0), 0u);
        EXPECT_TRUE(WaitFor(
            [&] { return simulator->FindDevice(mac)->ip.rfind("127.0.5.", 0) == 0; }, 3000));
    }
    for (const auto& [field, text] : typed)
        EXPECT_EQ(Find<QLineEdit>(QString::fromLatin1(field))->text().toStdString(), text) << field;
}

TEST_F(BatchPanelTest, AV2DeviceThatDoesNotMoveCountsAsFailed) {
    // A device that came onto the address after the list was made: the list
    // cannot tell, and the device refuses to share it. V2 has no answer, so
    // only the device's absence from its new address shows the failure.
    std::string other;
    for (const auto& [mac, record] : window->Devices())
        if (std::find(kSameModel.begin(), kSameModel.end(), mac) == kSameModel.end()) other = mac;
    ASSERT_TRUE(simulator->UpdateDevice(other, [](devicesim::Device& d) { d.ip = "127.0.5.40"; }));
    const std::string before = simulator->FindDevice(kSameModel[1])->ip;
    Check({kSameModel[1]});
    SetField("editBeginIp", "127.0.5.40");
    SetField("editMask", "255.255.255.0");
    SetField("editGateway", "127.0.5.1");
    Click("btnModifyIp");
    EXPECT_EQ(Tips(), QStringList{"BatchModifyIP Fail"});
    EXPECT_EQ(Totals(), (std::vector<std::string>{"1", "0", "1"}));
    EXPECT_EQ(CellOfMac(kSameModel[1], kColIp).toStdString(), before);
    EXPECT_EQ(simulator->FindDevice(kSameModel[1])->ip, before);
}

TEST_F(BatchPanelTest, ARefusedRangeOrGatewayChangesNothing) {
    struct Case {
        const char* name;
        const char* start;
        const char* gateway;
    };
    const Case cases[] = {{"past .254", "127.0.5.253", "127.0.5.1"},
                          {"a gateway in another subnet", "127.0.5.10", "127.0.6.1"}};
    Check(kSameModel);
    const std::string before = simulator->FindDevice(kSameModel[0])->ip;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder.Clear();
        SetField("editBeginIp", c.start);
        SetField("editMask", "255.255.255.0");
        SetField("editGateway", c.gateway);
        Click("btnModifyIp");
        EXPECT_EQ(Tips(), QStringList{"info.IP_set_error"});
        EXPECT_EQ(Totals(), (std::vector<std::string>{"0", "0", "0"}));
    }
    // Onto the address of another device of the list: refused before
    // anything is sent.
    std::string held;
    for (const auto& [mac, record] : window->Devices())
        if (std::find(kSameModel.begin(), kSameModel.end(), mac) == kSameModel.end())
            held = record.ip;
    ASSERT_FALSE(held.empty());
    responder.Clear();
    SetField("editBeginIp", held.c_str());
    SetField("editMask", "255.255.255.0");
    SetField("editGateway", (held.substr(0, held.rfind('.')) + ".1").c_str());
    Click("btnModifyIp");
    EXPECT_EQ(Tips(), QStringList{"info.IP_set_error"});
    EXPECT_EQ(Totals(), (std::vector<std::string>{"0", "0", "0"}));

    for (const std::string& mac : kSameModel)
        EXPECT_NE(simulator->FindDevice(mac)->ip.rfind("127.0.5.", 0), 0u);
    EXPECT_EQ(simulator->FindDevice(kSameModel[0])->ip, before);

    for (int row = 0; row < Rows(); ++row) List()->SetCheck(row, false);
    responder.Clear();
    Click("btnModifyIp");
    EXPECT_EQ(Tips(), QStringList{"msg.Sel_one_dev_first"});
}

TEST_F(BatchPanelTest, ModifyCodecCopiesTheFirstCamerasSettingsToCamerasOfOneModel) {
    int fps = 0;
    onCodecDialog = [&](CDlgCodecSetting& dlg) {
        // The dialog shows the first checked camera; a lower frame rate is chosen.
        ASSERT_GT(dlg.m_cmbMainFps->count(), 12);
        dlg.m_cmbMainFps->setCurrentIndex(11);
        fps = dlg.m_cmbMainFps->currentData().toInt();
        dlg.m_editMainGop->setText(QStringLiteral("36"));
        dlg.OnBnClickedSave();
    };
    Check(kSameModel);
    Click("btnModifyCodec");
    EXPECT_EQ(CodecDialogs(), 1);
    EXPECT_EQ(fps, 12);
    EXPECT_EQ(Totals(), (std::vector<std::string>{"3", "3", "0"}));
    for (const std::string& mac : kSameModel) {
        SCOPED_TRACE(mac);
        const auto d = simulator->FindDevice(mac);
        ASSERT_FALSE(d->control.codecs.empty());
        const wire::StreamCodec& main = d->control.codecs[0].streams[0];
        EXPECT_EQ(main.fps, 12);
        EXPECT_EQ(main.gop, 36);
    }
}

TEST_F(BatchPanelTest, ModifyCodecRefusesMixedModelsAndRecorders) {
    const std::vector<std::vector<std::string>> refused = {
        {kSameModel[0], "02:1F:57:00:00:0B"},  // another model
        {kSameModel[0], "02:1F:57:00:00:22"},  // a recorder
    };
    for (const auto& macs : refused) {
        responder.Clear();
        Check(macs);
        Click("btnModifyCodec");
        EXPECT_EQ(Tips(), QStringList{"OnlySupportIPC"});
        EXPECT_EQ(CodecDialogs(), 0);
    }
    responder.Clear();
    Check({});
    Click("btnModifyCodec");
    EXPECT_EQ(Tips(), QStringList{"msg.Sel_one_dev_first"});
}

TEST_F(BatchPanelTest, PanelScreens) {
    for (const char* lang : {"eng", "chs", "Ge", "Ru", "Ar", "Hbr", "fa", "Thai"}) {
        CLanguage::GetInstance()->LoadLanguageFile(
            QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(lang)), true);
        Page()->ApplyLanguage();
        fwtest::SaveScreen(*window, lang == std::string("eng")
                                        ? QStringLiteral("DeviceListBatchPanel")
                                        : QStringLiteral("DeviceListBatchPanel_") + QLatin1String(lang));
    }
    CLanguage::GetInstance()->LoadLanguageFile(
        QStringLiteral(FW_SOURCE_DIR "/config/Lang/eng.lang"), true);
}

}  // namespace
