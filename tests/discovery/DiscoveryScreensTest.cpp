// Pictures of the device dialogs for people to look at, in English, Chinese
// and the languages with long words, right-to-left scripts and Thai: login, network settings (full and compact), activation and
// security questions. Each picture is checked for texts that do not fit.
#include <gtest/gtest.h>

#include "ActivateDlg.h"
#include "CDlgLoginLocal.h"
#include "CDlgModifyNetworkNew.h"
#include "Language.h"
#include "SecurityQuestions.h"
#include "WindowTest.h"

namespace {

// The language file's base name: "eng", "chs", "Ge" ...
class DiscoveryScreens : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        CLanguage::GetInstance()->LoadLanguageFile(
            QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(GetParam())), true);
    }

    // build/screens/<name>.png in English, <name>_<language>.png in the others.
    static void SaveScreen(QWidget& widget, const QString& name) {
        const QString lang = QLatin1String(GetParam());
        fwtest::SaveScreen(widget, lang == QLatin1String("eng") ? name : name + QLatin1Char('_') + lang);
    }

    static DeviceRecord Camera(int capability) {
        DeviceRecord d;
        d.mac = "02:1F:57:00:00:0A";
        d.ip = "127.0.0.10";
        d.localIp = "127.0.0.1";
        d.subnetMask = "255.0.0.0";
        d.gateway = "127.0.0.1";
        d.dhcpMode = 2;
        d.capability = capability;
        d.activation = 1;
        d.passwordRule = 1;
        d.sdkFlag = 3;
        return d;
    }
};

TEST_P(DiscoveryScreens, DeviceDialogs) {
    CDlgLoginLocal login;
    login.m_bShowIp = true;
    login.m_strIp = "127.0.0.10";
    login.OnInitDialog();
    SaveScreen(login, "CDlgLoginLocal");

    for (int capability : {0x08, 0x00}) {
        CDlgModifyNetworkNew network;
        network.m_device = Camera(capability);
        network.OnInitDialog();
        SaveScreen(network, capability ? "CDlgModifyNetworkNew" : "CDlgModifyNetworkNew_compact");
    }

    DeviceRecord device = Camera(0x08);
    ActivateDlg activate(&device);
    activate.OnInitDialog();
    SaveScreen(activate, "ActivateDlg");

    SecurityQuestions questions;
    questions.m_device = device;
    questions.OnInitDialog();
    SaveScreen(questions, "SecurityQuestions");
}

INSTANTIATE_TEST_SUITE_P(Languages, DiscoveryScreens, ::testing::Values("eng", "chs", "Ge", "Ru", "Ar", "Hbr", "fa", "Thai"));

}  // namespace
