/*
 * Reads the settings of Config.ini into the members of AppConfig and writes a few of them back.
 * LoadConfig drives the reading: it sets the paths first, since the later reads take the file from
 * m_strConfigPath, then goes through the sections and hands the language list and the search
 * settings to their own loaders. Values arrive as text and are narrowed to the ANSI code page
 * before flags, ports and lists are interpreted. The writers store a value in the member and the
 * file, except SetLanguage, which loads the language and writes its name. The two free Read
 * functions take a path of their own and need no AppConfig.
 */
#include "AppConfig.h"

#include <QStringList>
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "BuildSettings.h"
#include "CodePage.h"
#include "Language.h"
#include "Profile.h"
#include "Tool.h"

namespace {

// Buffer sizes of the profile reads, in characters with the terminating zero.
constexpr int kValueChars = 1500;
constexpr int kListChars = 262144;
constexpr int kSmallValueChars = 256;

const QString kSetting = QStringLiteral("SETTING");
const QString kLanguageCfg = QStringLiteral("LANGUAGE_CFG");
const QString kCustomerCfg = QStringLiteral("CUSTOMER_CFG");
const QString kModelCfg = QStringLiteral("MODEL_CFG");
const QString kDevInfoCfg = QStringLiteral("DEVINFO_CFG");
const QString kSearchCfg = QStringLiteral("SEARCH_CFG");
const QString kHelpCfg = QStringLiteral("HELP_CFG");
const QString kDefaultCfg = QStringLiteral("DEFAULT_CFG");
const QString kPasswordRule = QStringLiteral("PASSWORD_RULE");

// Flags are compared in the ANSI code page with "1"; anything else is off.
bool IsFlagOn(const QString& value) {
    // Whole-string comparison: "01", "true" and an empty text are off.
    return platform::ToAnsi(value) == "1";
}

// The fallback is an empty string, so a missing key reads as off, whatever the member was
// initialised to.
bool ReadFlag(const QString& section, const QString& key, const QString& path, int chars) {
    return IsFlagOn(platform::GetProfileString(section, key, QString(), path, chars));
}

// Blanks, an optional sign, decimal digits; the number wraps like the
// original's integer arithmetic, which keeps its low 16 bits exact. False when
// there are no digits.
bool ParseDecimal(const std::string& text, uint32_t* out) {
    // Digits are read up to the first other character, so "80abc" gives 80. *out is written only
    // on success, which lets callers keep their own default.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t firstDigit = i;
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    // A lone sign or a text such as "abc" ends here, because i has not moved past firstDigit.
    if (i == firstDigit) return false;
    *out = negative ? 0u - value : value;
    return true;
}

// Changes *port only when the value has digits. The cast keeps the low 16 bits: 70000 becomes 4464
// and -1 becomes 65535.
void ReadPort(const QString& key, const QString& path, uint16_t* port) {
    const QString value =
        platform::GetProfileString(kDefaultCfg, key, QString(), path, kSmallValueChars);
    uint32_t number = 0;
    if (ParseDecimal(platform::ToAnsi(value), &number)) *port = static_cast<uint16_t>(number);
}

int ParseMinutes(const QString& text) {
    int minutes = 0;  // no digits give 0
    Tool::ParseInt(text, &minutes, 10);
    return minutes;
}

}  // namespace

// Works on bytes, so the 31-byte limit counts bytes and not characters. "a||b" gives "a", "" and
// "b", "a|" gives just "a", and an empty value gives an empty vector. Bytes beyond the limit are
// dropped until the next "|" starts a new element.
std::vector<QString> SplitConfigList(const QString& value) {
    const std::string bytes = platform::ToAnsi(value);
    std::vector<QString> elements;
    std::string element;
    // Finishes the current element and empties the buffer for the next. Both the separator and the
    // end of the text use it.
    auto take = [&elements, &element] {
        QString wide;
        Tool::Utf8ToWide(wide, element);
        elements.push_back(wide);
        element.clear();
    };
    for (const char c : bytes) {
        if (c == '|') {
            take();
        } else if (element.size() < static_cast<size_t>(AppConfig::kListElementBytes)) {
            element += c;
        }
    }
    // The last element has no "|" behind it and is taken here; the test for emptiness is what
    // makes a trailing "|" add nothing.
    if (!element.empty()) take();
    return elements;
}

// Starts from the presets in DefaultPorts; ReadPort overwrites only those for which the file holds
// a number.
DefaultPorts ReadDefaultPorts(const QString& configPath) {
    DefaultPorts ports;
    ReadPort(QStringLiteral("Http_port"), configPath, &ports.http);
    ReadPort(QStringLiteral("Tcp_port"), configPath, &ports.tcp);
    ReadPort(QStringLiteral("Rtsp_port"), configPath, &ports.rtsp);
    return ports;
}

bool ReadShowPasswordRule(const QString& configPath) {
    return ReadFlag(kPasswordRule, QStringLiteral("ShowPasswordRule"), configPath,
                    kSmallValueChars);
}

// The id array has no initialiser in the class, so it is zeroed here to be a valid empty string
// before LoadConfig runs.
AppConfig::AppConfig() {
    std::memset(m_szCustomerId, 0, sizeof m_szCustomerId);
}

// The paths are joined by plain concatenation, so a folder without its closing "/" would give
// wrong names. The data folder comes from Tool and does not depend on exeDir.
void AppConfig::InitPaths(const QString& exeDir) {
    m_strExeDir = exeDir.isEmpty() ? GetExeDirectory() : exeDir;
    const QString configDir = m_strExeDir + QStringLiteral("Config File/Config/");
    m_strConfigPath = configDir + QStringLiteral("Config.ini");
    m_strEncodePath = configDir + QStringLiteral("Encode.ini");
    m_strSkinDir = m_strExeDir + QStringLiteral("Config File/Skin/");
    m_strIconPath = m_strSkinDir + QStringLiteral("Logo.ico");
    m_strHelpBmpPath = m_strSkinDir + QStringLiteral("Help.bmp");
    m_strPageLogoPath = m_strSkinDir + QStringLiteral("Pagelogo.png");
    std::string dataFolder;
    Tool::GetDataFolder(dataFolder);
    Tool::Utf8ToWide(m_strDataFolder, dataFolder);
}

void AppConfig::LoadConfig(const QString& exeDir) {
    InitPaths(exeDir);
    const QString& path = m_strConfigPath;
    // Some forty keys of one file: read it once for all of them.
    const platform::ProfileBatch batch(path);

    m_strAppName = platform::GetProfileString(kSetting, QStringLiteral("App_Name"), QString(), path,
                                              kValueChars);
    m_nAppNameHeight =
        platform::GetProfileInt(kSetting, QStringLiteral("App_Name_Height"), 12, path);
    m_strVersion = platform::GetProfileString(kSetting, QStringLiteral("Version"), QString(), path,
                                              kValueChars);
    // The two blanks are added unconditionally, so with both keys missing the text is two blanks,
    // not empty.
    m_strReleaseDate = platform::GetProfileString(kSetting, QStringLiteral("Release_Data"),
                                                  QString(), path, kValueChars) +
                       QStringLiteral("  ") +
                       platform::GetProfileString(kSetting, QStringLiteral("Release_Time"),
                                                  QString(), path, kValueChars);

    const QString defaultName = platform::GetProfileString(kLanguageCfg, QStringLiteral("Default"),
                                                           QString(), path, kValueChars);
    // The first row whose display name matches, ignoring case, wins. Without a match m_nLanguage
    // keeps its value, 0 on a new object. Only the index is recorded; no language is loaded here.
    for (const LanguageEntry& row : g_LanguageTable) {
        if (defaultName.compare(row.displayName, Qt::CaseInsensitive) == 0) {
            m_nLanguage = row.index;
            break;
        }
    }

    LoadLanguageList();

    std::string customerId = platform::ToAnsi(platform::GetProfileString(
        kCustomerCfg, QStringLiteral("Id"), QString(), path, kValueChars));
    Tool::DecryptText(customerId);  // on failure the text stays as read
    // Zeroing first and copying at most 1499 bytes keeps a terminating zero even for an id that is
    // too long, and leaves nothing of an earlier, longer id.
    std::memset(m_szCustomerId, 0, sizeof m_szCustomerId);
    std::memcpy(m_szCustomerId, customerId.data(),
                std::min(customerId.size(), sizeof m_szCustomerId - 1));

    m_bShowModel = ReadFlag(kModelCfg, QStringLiteral("Show_Model"), path, kValueChars);
    const std::string modifyMode = platform::ToAnsi(platform::GetProfileString(
        kModelCfg, QStringLiteral("Modify_Mode"), QString(), path, kValueChars));
    // Needs both settings: the right code in Modify_Mode has no effect while Show_Model is off.
    m_bModelMode = m_bShowModel && modifyMode == buildsettings::kServiceModeCode;

    // The fixed columns are added whatever the file says: 0 becomes 0x4007, and the default 0x23FF
    // becomes 0x63FF. The model bit is cleared afterwards, giving 0x61FF, so a mask from the file
    // cannot show that column while Show_Model is off. m_bShowModel must therefore be read before
    // this.
    m_nColumnMask =
        platform::GetProfileInt(kDevInfoCfg, QStringLiteral("Dev_Info"), kDefaultColumnMask, path) |
        kFixedColumns;
    if (!m_bShowModel) m_nColumnMask &= ~kModelColumn;

    LoadSearchConfig();

    m_bShowHelp = ReadFlag(kHelpCfg, QStringLiteral("Show_Help"), path, kValueChars);
}

// Each list element serves as the key under which its display text is looked up. The map keys are
// positions counted from 0 in file order, so a repeated element gets an entry of its own. Clearing
// first makes a repeated call replace the list.
void AppConfig::LoadLanguageList() {
    const QString list = platform::GetProfileString(kLanguageCfg, QStringLiteral("Lang"), QString(),
                                                    m_strConfigPath, kListChars);
    m_languageList.clear();
    int position = 0;
    for (const QString& fileBase : SplitConfigList(list)) {
        const QString displayText = platform::GetProfileString(kLanguageCfg, fileBase, QString(),
                                                               m_strConfigPath, kListChars);
        m_languageList[position++] = LanguageListEntry{displayText, fileBase};
    }
}

void AppConfig::LoadSearchConfig() {
    const QString& path = m_strConfigPath;
    m_periodChoices.clear();
    const QString periods = platform::GetProfileString(kSearchCfg, QStringLiteral("Period_Time"),
                                                       QString(), path, kListChars);
    // An empty element becomes 0 minutes but still counts as a choice.
    for (const QString& element : SplitConfigList(periods))
        m_periodChoices.push_back(ParseMinutes(element));
    m_bPeriodicSearch = ReadFlag(kSearchCfg, QStringLiteral("Periodic_Search"), path, kValueChars);
    m_nSearchPeriod = ParseMinutes(platform::GetProfileString(
        kSearchCfg, QStringLiteral("Sel_Time"), QString(), path, kValueChars));
    // Runs after both values are read, as it overrides them: with no choices at all the search is
    // off, even if Periodic_Search is "1".
    if (m_periodChoices.empty()) {
        m_bPeriodicSearch = false;
        m_nSearchPeriod = 0;
    }
}

void AppConfig::SetLanguage(int index) {
    // Guards the table access below.
    if (index < 0 || index >= kLanguageCount) return;
    Tool::LoadLanguageByIndex(index, m_strExeDir);
    platform::WriteProfileString(kLanguageCfg, QStringLiteral("Default"),
                                 g_LanguageTable[index].displayName, m_strConfigPath);
}

// Stores the mask exactly as given; the fixed and model columns are applied only when LoadConfig
// reads it back.
void AppConfig::WriteColumnMask(int mask) {
    m_nColumnMask = mask;
    platform::WriteProfileString(kDevInfoCfg, QStringLiteral("Dev_Info"), QString::number(mask),
                                 m_strConfigPath);
}

void AppConfig::WriteSearchPeriod(bool periodic, int minutes) {
    m_bPeriodicSearch = periodic;
    m_nSearchPeriod = minutes;
    platform::WriteProfileString(kSearchCfg, QStringLiteral("Periodic_Search"),
                                 periodic ? QStringLiteral("1") : QStringLiteral("0"),
                                 m_strConfigPath);
    platform::WriteProfileString(kSearchCfg, QStringLiteral("Sel_Time"), QString::number(minutes),
                                 m_strConfigPath);
}

// The product is formed in 64 bits because it can exceed an int: 35791 minutes give 2147460000 ms,
// which still fits, while 35792 give 2147520000 and are capped at INT_MAX.
int AppConfig::SearchTimerIntervalMs(bool periodic, int minutes) {
    if (!periodic || minutes < 1) return 0;
    const int64_t ms = static_cast<int64_t>(minutes) * 60000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}
