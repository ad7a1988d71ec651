#include "CSweepsmithApp.h"

#include "CSweepsmithDlg.h"
#include "CodePage.h"
#include "GuiThread.h"
#include "Language.h"
#include "ModalResponder.h"
#include "Profile.h"
#include "Tool.h"

QString CSweepsmithApp::ReadProductName(const QString& configPath) {
    const QString raw = platform::GetProfileString(QStringLiteral("SETTING"), QStringLiteral("App_Name"), QString(),
                                                   configPath, 256);
    QString name;
    Tool::Utf8ToWide(name, platform::ToAnsi(raw));
    return name;
}

bool CSweepsmithApp::InitInstance(const QString& lockDir) {
    const QString configPath = GetExeDirectory() + QStringLiteral("Config File/Config/Config.ini");
    const QString productName = ReadProductName(configPath);

    m_instanceLock = std::make_unique<platform::SingleInstanceLock>(QStringLiteral("FW_TOOL"), lockDir);
    if (m_instanceLock->Acquire() == platform::SingleInstanceLock::Result::HeldElsewhere) {
        modal::MessageBox(nullptr, QStringLiteral("%1 is running!").arg(productName), productName);
        return false;
    }
    // A lock that cannot be taken at all (no runtime folder) lets the program
    // start without the single-instance protection.

    // A thread whose text service cannot be created says so in a system box.
    CLanguage::s_reportInstanceFailure = [] {
        platform::CallOnGuiThread(
            [] { modal::MessageBox(nullptr, QStringLiteral("new CLanguage() error!"), QStringLiteral("error")); });
    };

    // The window sets g_pMainDlg itself and lives until the process ends.
    auto* mainWindow = new CSweepsmithDlg();
    mainWindow->exec();
    return false;
}
