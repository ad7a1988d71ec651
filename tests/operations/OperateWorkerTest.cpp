// The batch page's worker batches against the simulated fleet: the
// configuration import and the firmware upgrade with its progress, its
// stall rule and its one summary.
#include <sys/stat.h>

#include <QTest>

#include "CDlgConfiguration.h"
#include "CDlgUpgrade.h"
#include "DeviceLogin.h"
#include "FirmwareFile.h"
#include "OperateTestSupport.h"
#include "libprobe.h"

namespace {

using fwtest::WaitFor;

class OperateWorkerTest : public fwtest::OperateWorkerFixture {
protected:
    std::string Firmware(const char* mac, const std::string& version, bool corrupt = false) {
        std::vector<uint8_t> bytes = wire::MakeFirmwareFile(
            simulator->FindDevice(mac)->model, version, "2025-01-09 12:00:00", 256 << 10);
        if (corrupt) bytes[bytes.size() - 10] ^= 0x5A;
        return Write("firmware.bin", bytes);
    }
    void Upgrade(const std::string& path) {
        Op()->m_dlgUpgrade->m_editPath->setText(QString::fromStdString(path));
        Op()->m_dlgUpgrade->OnBnClickedUpgrade();
    }
    // The summary boxes so far, and whether each came from the worker.
    std::vector<bool> Summaries() {
        std::vector<bool> fromWorker;
        for (const modal::Request& r : responder.Requests())
            if (r.key == QLatin1String("info.operate_completed"))
                fromWorker.push_back(r.fromWorker);
        return fromWorker;
    }
};

TEST_F(OperateWorkerTest, AConfigurationOfOneDeviceGoesIntoTwoOthersAndATamperedOneIsRefused) {
    Open([](devicesim::Device& d) {
        if (d.mac == kA) d.settings["DeviceName"] = "Gate";
    });
    int error = 0;
    const int handle = DeviceLogin::Open(*Record(kA), "admin",
                                         buildsettings::kDefaultDevicePassword, false, &error);
    ASSERT_NE(handle, 0);
    const std::string path = dir.path().toStdString() + "/gate.coi";
    ASSERT_EQ(ProbeExportConfig(handle, 0, path.c_str(), 0, 0), 1);
    ProbeLogout(handle);

    Check({kB, kC});
    Op()->m_dlgConfiguration->m_editPath->setText(QString::fromStdString(path));
    Op()->m_dlgConfiguration->OnBnClickedImport();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.success"));
    EXPECT_EQ(ItemText(kC), Result(kC, "tx.success"));
    for (const char* mac : {kB, kC}) {
        EXPECT_EQ(simulator->FindDevice(mac)->settings.at("DeviceName"), "Gate") << mac;
        EXPECT_EQ(Record(mac)->loginHandle, 0) << mac;
    }
    EXPECT_EQ(Summaries(), std::vector<bool>{true});

    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    bytes[bytes.size() / 2] ^= 0x20;
    const std::string tampered = Write("tampered.coi", bytes);
    ASSERT_TRUE(simulator->WaitUntilBack(kB, 5000));
    ASSERT_TRUE(simulator->WaitUntilBack(kC, 5000));
    responder.Clear();
    Op()->m_dlgConfiguration->m_editPath->setText(QString::fromStdString(tampered));
    Op()->m_dlgConfiguration->OnBnClickedImport();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.fail"));
    EXPECT_EQ(Record(kB)->loggedIn, 1);
    EXPECT_EQ(Summaries(), std::vector<bool>{true});
}

TEST_F(OperateWorkerTest, TwoDevicesUpgradeAtOnceWithProgressAndShowTheirNewVersion) {
    // The device reports its progress in steps: the stall check must not
    // take a pause between two for a stall.
    CDlgOperate::s_nStallIntervalMs = 3000;
    Open([](devicesim::Device& d) {
        d.model = "FW-IPC-B2M-28";
        d.firmware.bytesPerSecond = 128 << 10;
        d.firmware.flashMs = 300;
    });
    Check({kA, kB});
    Upgrade(Firmware(kA, "V5.9.0.1"));
    ASSERT_TRUE(Op()->m_bUpgrading);
    ASSERT_TRUE(
        WaitFor([this] { return ItemText(kA).endsWith('%') && ItemText(kB).endsWith('%'); }));
    fwtest::SaveScreen(*window, "CDlgOperate_UpgradeProgress");
    platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, 1, 0);
    QCoreApplication::processEvents();
    fwtest::SaveScreen(*window, "CDlgOperate_UpgradeProgress_chs");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.success"));
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.success"));
    EXPECT_EQ(Summaries().size(), 1u);
    EXPECT_EQ(Record(kA)->upgradeHandle, 0);
    EXPECT_EQ(Record(kA)->loggedIn, 0);

    ASSERT_TRUE(simulator->WaitUntilBack(kA, 10000));
    ASSERT_TRUE(simulator->WaitUntilBack(kB, 10000));
    SearchAndWait();
    EXPECT_EQ(Record(kA)->version, "V5.9.0.1");
    EXPECT_EQ(Record(kB)->version, "V5.9.0.1");
}

// The one model that takes its firmware through its web service.
TEST_F(OperateWorkerTest, TheHttpModelIsUpgradedThroughItsWebServiceAndRefusesAnotherModelsFile) {
    Open([](devicesim::Device& d) {
        d.model = "IPC5R206";
        d.firmware.flashMs = 200;
    });
    Check({kA});
    const std::string versionBefore = Record(kA)->version;
    Upgrade(Write("other.bin", wire::MakeFirmwareFile("FW-IPC-B2M-28", "V6.0.0.1",
                                                      "2025-01-09 12:00:00", 64 << 10)));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.fail"));
    EXPECT_EQ(simulator->FindDevice(kA)->version, versionBefore);

    responder.Clear();
    Upgrade(Firmware(kA, "V5.9.0.7"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.success"));
    EXPECT_EQ(Summaries().size(), 1u);
    ASSERT_TRUE(simulator->WaitUntilBack(kA, 10000));
    SearchAndWait();
    EXPECT_EQ(Record(kA)->version, "V5.9.0.7");
    EXPECT_GE(CountLog("web POST /rmlcgi/upgrade -> 200"), 1);
}

// A web service that answers "finished" before the whole file reached it has
// not been upgraded, whether it stopped reading or reads on.
struct EarlyAnswer {
    const char* name;
    int finishedAtPercent;
    bool readsOn;
};

void PrintTo(const EarlyAnswer& c, std::ostream* out) {
    *out << c.name;
}

class EarlyWebAnswerTest : public OperateWorkerTest,
                           public ::testing::WithParamInterface<EarlyAnswer> {};

TEST_P(EarlyWebAnswerTest, TheItemShowsAFailureAndTheDeviceKeepsItsFirmware) {
    const EarlyAnswer& c = GetParam();
    Open([&c](devicesim::Device& d) {
        d.model = "IPC5R206";
        d.firmware.flashMs = 200;
        d.firmware.faults.finishedAtPercent = c.finishedAtPercent;
        d.firmware.faults.readsOnAfterFinished = c.readsOn;
    });
    Check({kA});
    const std::string versionBefore = simulator->FindDevice(kA)->version;
    Upgrade(Firmware(kA, "V5.9.0.7"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(CountLog("upgrade said finished after"), 1);
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.fail"));
    EXPECT_EQ(Summaries().size(), 1u);
    EXPECT_EQ(Record(kA)->upgradeHandle, 0);
    EXPECT_EQ(simulator->FindDevice(kA)->version, versionBefore);
}

INSTANTIATE_TEST_SUITE_P(Answers, EarlyWebAnswerTest,
                         ::testing::Values(EarlyAnswer{"BeforeReadingTheBody", 0, false},
                                           EarlyAnswer{"AfterHalfOfIt", 50, false},
                                           EarlyAnswer{"AtOnceWhileReadingOn", 0, true}),
                         [](const ::testing::TestParamInfo<EarlyAnswer>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OperateWorkerTest, AStandingProgressFailsAfterTwoTicksAndACorruptFileFailsOnTheDevice) {
    Open([](devicesim::Device& d) {
        d.model = "FW-IPC-B2M-28";
        d.firmware.flashMs = 100;
        if (d.mac == kA) d.firmware.faults.progressStandsAt = 30;
    });
    Check({kA});
    Upgrade(Firmware(kA, "V5.9.0.1"));
    ASSERT_TRUE(WaitFor([this] { return ItemText(kA).endsWith('%'); }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.fail"));
    EXPECT_EQ(Record(kA)->upgradeHandle, 0);
    EXPECT_EQ(Summaries().size(), 1u);

    responder.Clear();
    Item(kA)->setCheckState(0, Qt::Unchecked);
    Check({kB});
    Upgrade(Firmware(kB, "V5.9.0.1", true));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.fail"));
    EXPECT_EQ(ItemText(kA), QString::fromStdString(Record(kA)->ip));
    EXPECT_EQ(Summaries().size(), 1u);
    EXPECT_EQ(simulator->FindDevice(kB)->version, Record(kB)->version);
}

TEST_F(OperateWorkerTest, AnUnknownProgressShowsNoNumberUntilTheStallCheckEndsIt) {
    Open([](devicesim::Device& d) {
        d.model = "FW-IPC-B2M-28";
        if (d.mac == kA) d.firmware.faults.progressUnknown = true;
    });
    Check({kA});
    Upgrade(Firmware(kA, "V5.9.0.1"));
    QStringList shown;
    ASSERT_TRUE(WaitFor([&] {
        if (shown.isEmpty() || shown.back() != ItemText(kA)) shown.push_back(ItemText(kA));
        return !Op()->IsBusy();
    }));
    EXPECT_FALSE(shown.join(QLatin1Char('|')).contains(QLatin1Char('%')))
        << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.fail"));
}

TEST_F(OperateWorkerTest, EveryDeviceFailingBeforeItsSessionEndsInOneSummaryFromTheWorker) {
    Open([](devicesim::Device& d) { d.firmware.faults.refuseStart = true; });
    Check({kA, kB, kC});
    Upgrade(Firmware(kA, "V5.9.0.1"));
    ASSERT_TRUE(WaitIdle());
    for (const char* mac : {kA, kB, kC}) EXPECT_EQ(ItemText(mac), Result(mac, "tx.fail")) << mac;
    // Let the polls run: they must not find the batch complete again.
    QTest::qWait(300);
    EXPECT_EQ(Summaries(), std::vector<bool>{true});
}

TEST_F(OperateWorkerTest, APipeAFolderOrAMissingFileIsRefusedBeforeAnyBatchStarts) {
    Open();
    Check({kA});
    const std::string pipe = dir.path().toStdString() + "/firmware.fifo";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path :
         {pipe, dir.path().toStdString(), dir.path().toStdString() + "/missing.bin"}) {
        SCOPED_TRACE(path);
        responder.Clear();
        Upgrade(path);
        Op()->m_dlgConfiguration->m_editPath->setText(QString::fromStdString(path));
        Op()->m_dlgConfiguration->OnBnClickedImport();
        EXPECT_EQ(responder.Keys(), QStringList({"info.file_unreadable", "info.file_unreadable"}));
        EXPECT_FALSE(Op()->IsBusy());
    }
    EXPECT_EQ(loginDialogs, 0);
}

TEST_F(OperateWorkerTest, CancellingTheLoginEndsWorkerBatchesSilently) {
    Open();
    Check({kA});
    responder.Push(IDOK);      // the question
    responder.Push(IDCANCEL);  // the login dialog
    Upgrade(Firmware(kA, "V5.9.0.1"));
    ASSERT_TRUE(WaitIdle());
    responder.Push(IDOK);
    responder.Push(IDCANCEL);
    Op()->m_dlgConfiguration->m_editPath->setText(
        QString::fromStdString(Write("a.coi", {1, 2, 3})));
    Op()->m_dlgConfiguration->OnBnClickedImport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(200);
    EXPECT_TRUE(Summaries().empty());
    EXPECT_EQ(ItemText(kA), QString::fromStdString(Record(kA)->ip));
}

}  // namespace
