// The program's settings: the "Config File" tree beside the program, the values
// of "Config/Config.ini" that the main window holds for the whole run, and the
// three values it writes back. The main window owns one AppConfig, calls
// LoadConfig first of all its start-up steps, and calls the writers from its
// handlers (SetLanguage, OnColumnsChanged, OnSearchPeriodChanged). The images
// named by the skin paths are loaded by the window itself; the customer id is
// handed to the search library by the window as well.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

// One language offered by the settings window: fileBase is the element of the
// configuration's `Lang` list, displayText the value of the key of that name.
struct LanguageListEntry {
    QString displayText;
    QString fileBase;
};

class AppConfig {
public:
    static constexpr int kCustomerIdSize = 1500;
    static constexpr int kDefaultColumnMask = 9215;  // 0x23FF
    static constexpr int kFixedColumns = 0x4007;     // number, address, MAC, login state
    static constexpr int kModelColumn = 1 << 9;
    static constexpr int kListElementBytes = 31;

    AppConfig();

    // The path members. exeDir is the program's folder ending with "/"; empty
    // means GetExeDirectory() (tests point it at a folder of their own).
    void InitPaths(const QString& exeDir = QString());
    // Paths, then every value of Config.ini; a missing file or key gives the
    // defaults, nothing is reported.
    void LoadConfig(const QString& exeDir = QString());
    void LoadLanguageList();
    void LoadSearchConfig();

    // Loads the language of table row index and writes its display name to
    // `Default` (also when its file is missing and English was loaded). An
    // index outside the table loads and writes nothing.
    void SetLanguage(int index);
    // m_nColumnMask = mask, written to `Dev_Info` as "%d".
    void WriteColumnMask(int mask);
    // m_bPeriodicSearch and m_nSearchPeriod, written to `Periodic_Search`
    // ("1" or "0") and `Sel_Time` ("%d").
    void WriteSearchPeriod(bool periodic, int minutes);

    // The interval of the periodic-search timer in milliseconds, or 0 when no
    // timer may run. A period below one minute (0 from `Sel_Time` or from an
    // empty `Period_Time` element, or negative) means no periodic search
    // rather than a timer that fires without pause; long periods are capped at
    // what a timer can hold.
    static int SearchTimerIntervalMs(bool periodic, int minutes);
    bool PeriodicSearchActive() const {
        return SearchTimerIntervalMs(m_bPeriodicSearch, m_nSearchPeriod) > 0;
    }

    // Paths
    QString m_strExeDir;
    QString m_strConfigPath;
    QString m_strEncodePath;
    QString m_strSkinDir;
    QString m_strIconPath;
    QString m_strHelpBmpPath;
    QString m_strPageLogoPath;
    QString m_strDataFolder;

    // SETTING
    QString m_strAppName;
    int m_nAppNameHeight = 12;
    QString m_strVersion;
    QString m_strReleaseDate;

    // LANGUAGE_CFG
    int m_nLanguage = 0;
    std::map<int, LanguageListEntry> m_languageList;

    // CUSTOMER_CFG: the unscrambled id, or the text as read when it cannot be
    // unscrambled; always zero-terminated. Read by the search worker.
    char m_szCustomerId[kCustomerIdSize];

    // MODEL_CFG, DEVINFO_CFG, SEARCH_CFG, HELP_CFG
    bool m_bShowModel = false;
    bool m_bModelMode = false;
    int m_nColumnMask = 0x47FF;
    std::vector<int> m_periodChoices;
    bool m_bPeriodicSearch = true;
    int m_nSearchPeriod = 1;
    bool m_bShowHelp = false;
};

// Splits a configuration list: narrowed to the ANSI code page, split at every
// "|", each element cut to 31 bytes and decoded as UTF-8. An empty element
// between separators counts; a trailing "|" adds nothing.
std::vector<QString> SplitConfigList(const QString& value);

// The preset ports of the port page, from `DEFAULT_CFG` of the file at
// configPath: the low 16 bits of each decimal value; a missing value or one
// without digits keeps its preset.
struct DefaultPorts {
    uint16_t http = 80;
    uint16_t tcp = 34567;
    uint16_t rtsp = 554;
};
DefaultPorts ReadDefaultPorts(const QString& configPath);

// `PASSWORD_RULE` `ShowPasswordRule` of the file at configPath: the batch
// window applies the client-side password rule when it is on.
bool ReadShowPasswordRule(const QString& configPath);
