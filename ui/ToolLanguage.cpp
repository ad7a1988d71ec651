// The Tool helpers that need the text service: loading a language by its
// table row and the texts of device-login errors.
#include <QFileInfo>

#include "Language.h"
#include "Tool.h"

void Tool::LoadLanguageByIndex(int index, const QString& exeDir) {
    if (index < 0 || index >= kLanguageCount) return;
    const QString langDir = exeDir + QStringLiteral("Config File/Lang/");
    QString path = langDir + g_LanguageTable[index].fileName;
    if (!QFileInfo::exists(path)) path = langDir + g_LanguageTable[0].fileName;
    if (CLanguage* language = CLanguage::GetInstance()) language->LoadLanguageFile(path, false);
}

void Tool::GetLoginErrorText(int code, QString& text) {
    struct LoginError {
        int code;
        const char* key;
    };
    static constexpr LoginError kErrors[] = {
        {1, LANGKEY("info.login_password_err")},   {-1, LANGKEY("info.login_password_err")},
        {2, LANGKEY("info.login_user_no_exist")},  {3, LANGKEY("info.login_timeout")},
        {4, LANGKEY("info.login_repeat")},         {5, LANGKEY("info.login_user_lock")},
        {6, LANGKEY("info.login_user_blacklist")}, {7, LANGKEY("info.login_sys_busy")},
        {9, LANGKEY("info.login_con_host")},       {11, LANGKEY("K0008_OtherErrors")},
    };
    for (const LoginError& error : kErrors) {
        if (error.code != code) continue;
        CLanguage::GetInstance();
        text = CLanguage::GetText(QString::fromLatin1(error.key));
        return;
    }
}
