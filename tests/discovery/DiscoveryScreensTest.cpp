// Pictures of the device dialogs for people to look at, in English and
// Chinese: login, network settings (full and compact), activation and
// security questions. Each picture is checked for texts that do not fit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "ActivateDlg.h"
#include "CDlgLoginLocal.h"
#include "CDlgModifyNetworkNew.h"
#include "Language.h"
#include "SecurityQuestions.h"
#include "TextFit.h"

namespace {

// The language file's base name: "eng" or "chs".
class DiscoveryScreens : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        CLanguage::GetInstance()->LoadLanguageFile(
            QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(GetParam())), true);
    }

    static void Save(QWidget& widget, const QString& name) {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        const QString folder = QStringLiteral(FW_BINARY_DIR "/screens");
        QDir().mkpath(folder);
        const QString lang = QLatin1String(GetParam());
        const QString path =
            folder + "/" + (lang == QLatin1String("eng") ? name : QString(name).replace(".png", "_" + lang + ".png"));
        ASSERT_TRUE(widget.grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
        const QStringList clipped = fwtest::ClippedTexts(&widget);
        EXPECT_TRUE(clipped.isEmpty()) << name.toStdString() << " " << GetParam() << ":\n"
                                       << clipped.join(QLatin1Char('\n')).toStdString();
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
    Save(login, "CDlgLoginLocal.png");

    for (int capability : {0x08, 0x00}) {
        CDlgModifyNetworkNew network;
        network.m_device = Camera(capability);
        network.OnInitDialog();
        Save(network, capability ? "CDlgModifyNetworkNew.png" : "CDlgModifyNetworkNew_compact.png");
    }

    DeviceRecord device = Camera(0x08);
    ActivateDlg activate(&device);
    activate.OnInitDialog();
    Save(activate, "ActivateDlg.png");

    SecurityQuestions questions;
    questions.m_device = device;
    questions.OnInitDialog();
    Save(questions, "SecurityQuestions.png");
}

INSTANTIATE_TEST_SUITE_P(Languages, DiscoveryScreens, ::testing::Values("eng", "chs"));

}  // namespace
