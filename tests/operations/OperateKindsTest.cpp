// What every batch kind shares: a device whose login fails shows
// "info.Login_fail" while the batch goes on, and a login dialog cancelled at
// a later device ends the batch without summary, earlier results kept.
#include <fstream>

#include "CDlgConfiguration.h"
#include "CDlgModifyPassword.h"
#include "CDlgModifyPort.h"
#include "CDlgReboot.h"
#include "DeviceLogin.h"
#include "OperateTestSupport.h"
#include "libprobe.h"

namespace {

enum class Kind { Reboot, Default, Port, Password, Import };

struct KindCase {
    const char* name;
    Kind kind;
};
void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

class OperateKindsTest : public fwtest::OperateFixture,
                         public ::testing::WithParamInterface<KindCase> {
protected:
    void TearDown() override {
        if (window) Op()->JoinWorkers();
        OperateFixture::TearDown();
    }

    // Asks for the batch as its page does and waits until it ends.
    void Run() {
        switch (GetParam().kind) {
            case Kind::Reboot:
                Op()->m_dlgReboot->OnBnClickedReboot();
                break;
            case Kind::Default:
                Op()->m_dlgConfiguration->OnBnClickedDefault();
                break;
            case Kind::Port:
                Op()->m_dlgModifyPort->m_editHttp->setText(QStringLiteral("8383"));
                Op()->m_dlgModifyPort->OnBnClickedModify();
                break;
            case Kind::Password:
                Op()->m_dlgModifyPassword->m_editOld->setText(loginPassword);
                Op()->m_dlgModifyPassword->m_editNew->setText(QStringLiteral("N3w-Pass"));
                Op()->m_dlgModifyPassword->m_editConfirm->setText(QStringLiteral("N3w-Pass"));
                Op()->m_dlgModifyPassword->OnBnClickedModify();
                break;
            case Kind::Import: {
                int error = 0;
                const int handle = DeviceLogin::Open(
                    *Record(kC), "admin", buildsettings::kDefaultDevicePassword, false, &error);
                ASSERT_NE(handle, 0);
                const std::string path = dir.path().toStdString() + "/c.coi";
                ASSERT_EQ(ProbeExportConfig(handle, 0, path.c_str(), 0, 0), 1);
                ProbeLogout(handle);
                Op()->m_dlgConfiguration->m_editPath->setText(QString::fromStdString(path));
                Op()->m_dlgConfiguration->OnBnClickedImport();
                break;
            }
        }
        ASSERT_TRUE(WaitIdle());
    }
};

TEST_P(OperateKindsTest, ALoginFailureShowsOnItsItemAndTheBatchGoesOn) {
    Open([](devicesim::Device& d) {
        if (d.mac == kA) d.faults.loginError = 1;
    });
    Check({kA, kB});
    Run();
    EXPECT_EQ(ItemText(kA), Result(kA, "info.Login_fail"));
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.success"));
    EXPECT_EQ(Count("info.operate_completed"), 1);
}

TEST_P(OperateKindsTest, CancellingTheLoginAtALaterDeviceKeepsTheEarlierResults) {
    Open();
    int error = 0;
    ASSERT_EQ(DeviceLogin::LogIn(Record(kA), "admin", buildsettings::kDefaultDevicePassword, false,
                                 &error),
              1);
    Check({kA, kB});
    responder.Push(IDOK);      // the question
    responder.Push(IDCANCEL);  // the login dialog, at B
    Run();
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.success"));
    EXPECT_EQ(ItemText(kB), QString::fromStdString(Record(kB)->ip));
    EXPECT_EQ(Count("info.operate_completed"), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OperateKindsTest,
                         ::testing::Values(KindCase{"Reboot", Kind::Reboot},
                                           KindCase{"Default", Kind::Default},
                                           KindCase{"Port", Kind::Port},
                                           KindCase{"Password", Kind::Password},
                                           KindCase{"Import", Kind::Import}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
