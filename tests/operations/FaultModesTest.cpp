// One faulty device among three, for every way a simulated device can fail:
// the batch page's request ends with a result on each device's item and one
// summary, the healthy devices are done all the same, and the request page
// still holds what the user typed. And a device whose session is gone by the
// time a batch reaches it: the batch fails on it and drops its login, so that
// the next batch logs in again.
#include <QLineEdit>
#include <functional>

#include "CDlgConfiguration.h"
#include "CDlgModifyPassword.h"
#include "CDlgModifyPort.h"
#include "CDlgReboot.h"
#include "CDlgUpgrade.h"
#include "DeviceLogin.h"
#include "FirmwareFile.h"
#include "OperateTestSupport.h"
#include "libprobe.h"

namespace {

using fwtest::WaitFor;

enum class Request { Password, Ports, Reboot, Defaults, Import, Upgrade };

struct FaultCase {
    const char* name;
    Request request;
    // Given to the faulty device once the list has found it (a silent device
    // would not be found at all).
    std::function<void(devicesim::Device&)> fault;
    const char* faultyResult;  // the language key on the faulty device's item
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

// Sends each request through its page, as a user does.
class BatchRequestFixture : public fwtest::OperateWorkerFixture {
protected:
    // A configuration exported from the first device, for the import.
    std::string ExportedConfiguration() {
        int error = 0;
        const int handle = DeviceLogin::Open(*Record(kA), "admin",
                                             buildsettings::kDefaultDevicePassword, false, &error);
        EXPECT_NE(handle, 0);
        const std::string path = dir.path().toStdString() + "/fleet.coi";
        EXPECT_EQ(ProbeExportConfig(handle, 0, path.c_str(), 0, 0), 1);
        ProbeLogout(handle);
        return path;
    }

    // Fills the request's page as a user does and sends it; returns the
    // page's fields with what was typed into them.
    std::vector<std::pair<QLineEdit*, QString>> Send(Request request) {
        std::vector<std::pair<QLineEdit*, QString>> typed;
        auto type = [&typed](QLineEdit* edit, const QString& text) {
            edit->setText(text);
            typed.emplace_back(edit, text);
        };
        switch (request) {
            case Request::Password: {
                auto* page = Op()->m_dlgModifyPassword;
                type(page->m_editOld, loginPassword);
                type(page->m_editNew, QStringLiteral("N3w-Pass"));
                type(page->m_editConfirm, QStringLiteral("N3w-Pass"));
                page->OnBnClickedModify();
                break;
            }
            case Request::Ports: {
                auto* page = Op()->m_dlgModifyPort;
                type(page->m_editHttp, QStringLiteral("8181"));
                type(page->m_editTcp, QStringLiteral("34600"));
                type(page->m_editRtsp, QStringLiteral("5554"));
                page->OnBnClickedModify();
                break;
            }
            case Request::Reboot:
                Op()->m_dlgReboot->OnBnClickedReboot();
                break;
            case Request::Defaults:
                Op()->m_dlgConfiguration->OnBnClickedDefault();
                break;
            case Request::Import: {
                auto* page = Op()->m_dlgConfiguration;
                type(page->m_editPath, QString::fromStdString(ExportedConfiguration()));
                page->OnBnClickedImport();
                break;
            }
            case Request::Upgrade: {
                const std::vector<uint8_t> file = wire::MakeFirmwareFile(
                    simulator->FindDevice(kA)->model, "V5.9.0.1", "2025-01-09 12:00:00", 256 << 10);
                auto* page = Op()->m_dlgUpgrade;
                type(page->m_editPath, QString::fromStdString(Write("firmware.bin", file)));
                page->OnBnClickedUpgrade();
                break;
            }
        }
        return typed;
    }
};

class FaultModesTest : public BatchRequestFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    static constexpr const char* kFaulty = kB;
};

TEST_P(FaultModesTest, TheFaultyDeviceFailsVisiblyAndTheOthersAreDone) {
    const FaultCase& c = GetParam();
    Open([](devicesim::Device& d) {
        d.model = "FW-IPC-B2M-28";
        d.firmware.flashMs = 100;
    });
    ASSERT_TRUE(simulator->UpdateDevice(kFaulty, c.fault));
    Check({kA, kB, kC});

    const auto typed = Send(c.request);
    ASSERT_TRUE(WaitIdle(60000));

    EXPECT_EQ(ItemText(kFaulty), Result(kFaulty, c.faultyResult));
    for (const char* mac : {kA, kC}) EXPECT_EQ(ItemText(mac), Result(mac, "tx.success")) << mac;
    EXPECT_EQ(Count("info.operate_completed"), 1);
    for (const auto& [edit, text] : typed)
        EXPECT_EQ(edit->text(), text) << edit->objectName().toStdString();
}

const FaultCase kCases[] = {
    {"SilentDeviceInAPasswordChange", Request::Password,
     [](devicesim::Device& d) { d.faults.silent = true; }, "info.Login_fail"},
    {"SlowPastTheLoginTimeOutInAPortChange", Request::Ports,
     [](devicesim::Device& d) { d.faults.slowMs = 2600; }, "info.Login_fail"},
    {"SlowPastTheLoginTimeOutInAnImport", Request::Import,
     [](devicesim::Device& d) { d.faults.slowMs = 2600; }, "info.Login_fail"},
    {"RefusedNetworkRecordInAPortChange", Request::Ports,
     [](devicesim::Device& d) { d.faults.refuseRecords = {81}; }, "tx.fail"},
    {"RefusedImport", Request::Import,
     [](devicesim::Device& d) { d.faults.refuseCommands = {"import"}; }, "tx.fail"},
    {"LoginErrorInAReboot", Request::Reboot, [](devicesim::Device& d) { d.faults.loginError = 5; },
     "info.Login_fail"},
    {"SilentDeviceInAnUpgrade", Request::Upgrade,
     [](devicesim::Device& d) { d.faults.silent = true; }, "tx.fail"},
    {"ProgressStandingStillInAnUpgrade", Request::Upgrade,
     [](devicesim::Device& d) { d.firmware.faults.progressStandsAt = 30; }, "tx.fail"},
    {"ConnectionDroppedMidUpgrade", Request::Upgrade,
     [](devicesim::Device& d) { d.firmware.faults.dropAtPercent = 50; }, "tx.fail"},
    {"FinishedBeforeTheFileInAnUpgrade", Request::Upgrade,
     [](devicesim::Device& d) { d.firmware.faults.finishedAtPercent = 0; }, "tx.fail"},
    {"FinishedAfterTheFirstPieceInAnUpgrade", Request::Upgrade,
     [](devicesim::Device& d) { d.firmware.faults.finishedAtPercent = 1; }, "tx.fail"},
};

INSTANTIATE_TEST_SUITE_P(Faults, FaultModesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

const char* RequestName(Request request) {
    static const char* const kNames[] = {"Password", "Ports",  "Reboot",
                                         "Defaults", "Import", "Upgrade"};
    return kNames[static_cast<int>(request)];
}

void PrintTo(Request request, std::ostream* out) {
    *out << RequestName(request);
}

// A device that restarted since it was logged in (asked by another client
// here, as by a power cut or a watchdog) no longer serves the login's
// session.
class DroppedSessionTest : public BatchRequestFixture,
                           public ::testing::WithParamInterface<Request> {};

TEST_P(DroppedSessionTest, TheBatchFailsOnItDropsTheLoginAndTheNextBatchLogsInAgain) {
    Open([](devicesim::Device& d) { d.model = "FW-IPC-B2M-28"; });
    int error = 0;
    ASSERT_EQ(DeviceLogin::LogIn(Record(kB), "admin", buildsettings::kDefaultDevicePassword, false,
                                 &error),
              1);
    ASSERT_EQ(Record(kB)->loggedIn, 1);
    const int other = DeviceLogin::Open(*Record(kB), "admin", buildsettings::kDefaultDevicePassword,
                                        false, &error);
    ASSERT_NE(other, 0);
    ASSERT_EQ(ProbeReboot(other), 1);
    ProbeLogout(other);
    ASSERT_TRUE(simulator->WaitUntilBack(kB, 10000));
    Check({kB});

    Send(GetParam());
    ASSERT_TRUE(WaitIdle(60000));
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.fail"));
    EXPECT_EQ(Record(kB)->loggedIn, 0);
    EXPECT_EQ(Record(kB)->loginHandle, 0);
    EXPECT_EQ(loginDialogs, 0);

    responder.Clear();
    Send(GetParam());
    ASSERT_TRUE(WaitIdle(60000));
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.success"));
    EXPECT_EQ(loginDialogs, 1);
    EXPECT_EQ(Count("info.operate_completed"), 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, DroppedSessionTest,
                         ::testing::Values(Request::Reboot, Request::Defaults, Request::Ports,
                                           Request::Password, Request::Import),
                         [](const ::testing::TestParamInfo<Request>& info) {
                             return std::string(RequestName(info.param));
                         });

}  // namespace
