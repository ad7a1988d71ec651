/*
 * Checks how settings are read from Config.ini, what missing or odd values turn into, and what is
 * written back. The fixture builds a temporary program folder; a test writes the ini text there,
 * loads a fresh AppConfig from it and compares the fields, mostly through a table of cases run in
 * one loop. What a write leaves on disk is read with the platform's profile function, so it is
 * seen without AppConfig's own interpretation. The last test leaves the fixture, loads the tree
 * beside the program and checks that its language list, language files and Encode.ini agree.
 */
#include "AppConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "BuildSettings.h"
#include "Language.h"
#include "Profile.h"
#include "Sealword.h"

namespace {

// A program folder of its own: "Config File/Config/" and "Config File/Lang/"
// exist, Config.ini only when a test writes it.
class AppConfigTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can rely on both folders.
    // m_exeDir gets its closing slash first, because the paths here and in the helpers are
    // appended to it directly.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_exeDir = m_dir.path() + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(m_exeDir + "Config File/Config"));
        ASSERT_TRUE(QDir().mkpath(m_exeDir + "Config File/Lang"));
    }

    QString ConfigPath() const { return m_exeDir + "Config File/Config/Config.ini"; }

    // Replaces the whole file, so a loop can call this again without keys of the previous case
    // staying behind. The byte order mark comes before the first section name, so the reader has
    // to cope with it. The file is closed when the QFile goes out of scope, before the caller
    // loads it. A failed ASSERT leaves this helper but not the test that called it.
    void WriteConfig(const QString& text) {
        QFile file(ConfigPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    }

    // The single text k is enough to tell through GetText which file was loaded.
    void WriteLang(const QString& name, const QString& text) {
        QFile file(m_exeDir + "Config File/Lang/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[String]\nk=" + text.toUtf8() + "\n");
    }

    // Builds a new object per call, so no field carries over from an earlier case. The file stays
    // on disk for a later Value() or a second load.
    AppConfig Load(const QString& text) {
        WriteConfig(text);
        AppConfig config;
        config.LoadConfig(m_exeDir);
        return config;
    }

    // The default <missing> tells an absent key from one that is present but empty.
    QString Value(const QString& section, const QString& key) const {
        return platform::GetProfileString(section, key, QStringLiteral("<missing>"), ConfigPath());
    }

    // gtest makes a new fixture for each test, and QTemporaryDir deletes its folder when
    // destroyed, so the tests share no files.
    QTemporaryDir m_dir;
    QString m_exeDir;
};

// Builds the stored form of a customer id: the text is cut into blocks of 16 bytes, the last one
// filled up with zeros, and a block becomes 32 hex digits. "C0000" fits one block and gives 32
// digits; four codes have 20 characters and give 64. An empty text gives an empty string.
std::string Scramble(const std::string& plain) {
    std::string hex;
    for (size_t at = 0; at < plain.size(); at += 16) {
        char block[16] = {};
        // For 20 characters the second round copies the 4 that are left; copying a full 16 would
        // read past the end of plain.
        std::memcpy(block, plain.data() + at, std::min<size_t>(16, plain.size() - at));
        char out[33];
        EncryptString(block, out);
        hex += out;
    }
    return hex;
}

// Loading has to work without a file and must not create one; the first write comes from
// SetLanguage.
TEST_F(AppConfigTest, NoConfigFileGivesEveryDefaultAndWritesEnglishBack) {
    AppConfig config;
    config.LoadConfig(m_exeDir);

    EXPECT_EQ(config.m_strConfigPath, ConfigPath());
    EXPECT_EQ(config.m_strAppName, QString());
    EXPECT_EQ(config.m_nAppNameHeight, 12);
    EXPECT_EQ(config.m_strReleaseDate, QStringLiteral("  "));
    EXPECT_EQ(config.m_nLanguage, 0);
    EXPECT_TRUE(config.m_languageList.empty());
    EXPECT_STREQ(config.m_szCustomerId, "");
    EXPECT_FALSE(config.m_bShowModel);
    EXPECT_FALSE(config.m_bModelMode);
    // 9215 is 0x23FF. With 0x4007 added it is 0x63FF, and without bit 9 (0x200), the model column,
    // it is 0x61FF, the mask the column test below expects for the same settings.
    EXPECT_EQ(config.m_nColumnMask, (9215 | 0x4007) & ~(1 << 9));
    EXPECT_TRUE(config.m_periodChoices.empty());
    EXPECT_FALSE(config.m_bPeriodicSearch);
    EXPECT_EQ(config.m_nSearchPeriod, 0);
    EXPECT_FALSE(config.PeriodicSearchActive());
    EXPECT_FALSE(config.m_bShowHelp);
    EXPECT_FALSE(QFile::exists(ConfigPath()));

    // The folder holds no language file either, so this also shows that the name is written when
    // no text can be loaded.
    config.SetLanguage(config.m_nLanguage);
    EXPECT_EQ(Value("LANGUAGE_CFG", "Default"), QStringLiteral("English"));
}

// The whole display name has to match: "eng", the base of a file name, falls back to row 0 just
// like the unknown "Klingon". The Russian pair shows that case is ignored outside ASCII too.
TEST_F(AppConfigTest, DefaultSelectsTheRowOfItsDisplayNameIgnoringCase) {
    const struct {
        QString name;
        int index;
    } cases[] = {
        {QStringLiteral("English"), 0},  {QStringLiteral("english"), 0},
        {QStringLiteral("Русский"), 6},  {QStringLiteral("русский"), 6},
        {QStringLiteral("简体中文"), 1}, {QStringLiteral("ไทย"), 25},
        {QStringLiteral("Klingon"), 0},  {QStringLiteral("eng"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Load("[LANGUAGE_CFG]\nDefault=" + c.name + "\n").m_nLanguage, c.index)
            << c.name.toStdString();
}

TEST_F(AppConfigTest, LanguageListKeepsPositionsEmptyElementsAndCutsLongOnes) {
    const QString longName = QString(40, QLatin1Char('L'));
    const QString cut = QString(31, QLatin1Char('L'));
    // The empty element between two bars keeps position 2, so the long name stays at 3, while the
    // bar at the end adds no fifth entry. The long name is cut from 40 to 31 characters before its
    // display text is looked up, which is why the key in the file is the cut name.
    const AppConfig config = Load("[LANGUAGE_CFG]\nLang=eng|chs||" + longName + "|\n" +
                                  "eng=English\nchs=简体中文\n" + cut + "=Long\n");
    // Stops on a wrong count, since at() below throws for a position that is not in the list.
    ASSERT_EQ(config.m_languageList.size(), 4u);
    const struct {
        int position;
        QString fileBase;
        QString displayText;
    } expected[] = {
        {0, QStringLiteral("eng"), QStringLiteral("English")},
        {1, QStringLiteral("chs"), QStringLiteral("简体中文")},
        {2, QString(), QString()},
        {3, cut, QStringLiteral("Long")},
    };
    for (const auto& e : expected) {
        const LanguageListEntry& entry = config.m_languageList.at(e.position);
        EXPECT_EQ(entry.fileBase, e.fileBase) << e.position;
        EXPECT_EQ(entry.displayText, e.displayText) << e.position;
    }
}

// The mask is Dev_Info, or 9215 without that key, with 0x4007 added and bit 9 (0x200) removed when
// Show_Model is 0. So 512 with Show_Model=1 gives 0x200 | 0x4007 = 0x4207, and with Show_Model=0
// it gives 0x4007.
TEST_F(AppConfigTest, ColumnMaskKeepsFixedColumnsAndShowsModelOnlyWhenAllowed) {
    const struct {
        const char* devInfo;  // null: no key
        const char* showModel;
        int mask;
    } cases[] = {
        {nullptr, "0", 0x61FF}, {nullptr, "1", 0x63FF}, {"0", "0", 0x4007},
        {"0", "1", 0x4007},     {"512", "1", 0x4207},   {"512", "0", 0x4007},
    };
    for (const auto& c : cases) {
        QString text = QStringLiteral("[MODEL_CFG]\nShow_Model=") + c.showModel + "\n";
        if (c.devInfo) text += QStringLiteral("[DEVINFO_CFG]\nDev_Info=") + c.devInfo + "\n";
        EXPECT_EQ(Load(text).m_nColumnMask, c.mask)
            << (c.devInfo ? c.devInfo : "none") << " / " << c.showModel;
    }
}

// The right code does nothing while Show_Model is 0 or empty, and a wrong code leaves the column
// itself on. One character more or less, or another case, is already wrong. The lower-case row
// needs a code with at least one capital letter; otherwise it would equal the code and the row
// would fail.
TEST_F(AppConfigTest, ModelModeNeedsTheModelColumnAndTheExactAccessCode) {
    const QString code = QString::fromLatin1(buildsettings::kServiceModeCode);
    const struct {
        const char* showModel;
        QString modifyMode;
        bool showModelOn;
        bool modelModeOn;
    } cases[] = {
        {"1", code, true, true},
        {"0", code, false, false},
        {"", code, false, false},
        {"1", code + "x", true, false},
        {"1", code.left(code.size() - 1), true, false},
        {"1", code.toLower(), true, false},
        {"1", QString(), true, false},
    };
    for (const auto& c : cases) {
        const AppConfig config = Load(QStringLiteral("[MODEL_CFG]\nShow_Model=") + c.showModel +
                                      "\nModify_Mode=" + c.modifyMode + "\n");
        EXPECT_EQ(config.m_bShowModel, c.showModelOn) << "Show_Model=" << c.showModel;
        EXPECT_EQ(config.m_bModelMode, c.modelModeOn) << "Show_Model=" << c.showModel;
    }
}

// The interval is the period in minutes times 60000, so 10 gives 600000; it is 0 when the search
// is off or the period is not above 0. 100000 minutes would be 6000000000 ms, more than an int
// holds, and is held at INT_MAX. That period is taken although it is not among the choices. With
// an empty Period_Time the other two keys have no effect: the search stays off and the period 0.
// An element without leading digits, such as "x5", counts as 0.
TEST_F(AppConfigTest, SearchPeriodsAndTheTimerTheyArm) {
    const struct {
        const char* periodTime;
        const char* periodic;
        const char* selTime;
        std::vector<int> choices;
        bool periodicSearch;
        int period;
        int timerMs;
    } cases[] = {
        {"5|10|30|", "1", "10", {5, 10, 30}, true, 10, 600000},
        {"1|5|10|30|60", "0", "5", {1, 5, 10, 30, 60}, false, 5, 0},
        // an empty element is the period 0: kept as a choice, never a timer
        {"5||30", "1", "0", {5, 0, 30}, true, 0, 0},
        {"5|10", "1", "", {5, 10}, true, 0, 0},
        {"x5|-3", "1", "-3", {0, -3}, true, -3, 0},
        {"", "1", "5", {}, false, 0, 0},
        {"5", "1", "100000", {5}, true, 100000, INT_MAX},
    };
    for (const auto& c : cases) {
        const AppConfig config =
            Load(QStringLiteral("[SEARCH_CFG]\nPeriod_Time=") + c.periodTime +
                 "\nPeriodic_Search=" + c.periodic + "\nSel_Time=" + c.selTime + "\n");
        EXPECT_EQ(config.m_periodChoices, c.choices) << c.periodTime;
        EXPECT_EQ(config.m_bPeriodicSearch, c.periodicSearch) << c.periodTime;
        EXPECT_EQ(config.m_nSearchPeriod, c.period) << c.periodTime;
        EXPECT_EQ(
            AppConfig::SearchTimerIntervalMs(config.m_bPeriodicSearch, config.m_nSearchPeriod),
            c.timerMs)
            << c.periodTime;
    }
}

// The two ids handed on fail at different steps. The one made from "C000" is a full block of 32
// digits, but its 4 characters are no whole code of 5; the other has 33 digits, which is no whole
// number of blocks. The field then holds the scrambled text, so a non-empty id does not prove that
// it could be unscrambled.
TEST_F(AppConfigTest, CustomerIdIsUnscrambledOrHandedOnAsRead) {
    const std::string c0000 = Scramble("C0000");
    const std::string twoCodes = Scramble("C0000C0001C0002C0003");  // two blocks
    const std::string fourChars = Scramble("C000");                 // not whole 5-char codes
    const std::string thirtyThree = c0000 + "A";
    const struct {
        std::string id;
        std::string expected;
    } cases[] = {
        {c0000, "C0000"},
        {twoCodes, "C0000C0001C0002C0003"},
        {fourChars, fourChars},
        {thirtyThree, thirtyThree},
        {"", ""},
    };
    for (const auto& c : cases) {
        const AppConfig config = Load(QString::fromStdString("[CUSTOMER_CFG]\nId=" + c.id + "\n"));
        EXPECT_STREQ(config.m_szCustomerId, c.expected.c_str()) << c.id;
    }
}

// The last byte of the field stays free for the terminating zero. The input has to be longer than
// the field for this to show a cut, so raise 1600 if kCustomerIdSize ever grows past it.
TEST_F(AppConfigTest, CustomerIdIsCutToItsField) {
    const AppConfig config = Load("[CUSTOMER_CFG]\nId=" + QString(1600, QLatin1Char('7')) + "\n");
    EXPECT_EQ(std::strlen(config.m_szCustomerId), size_t(AppConfig::kCustomerIdSize - 1));
}

// Leading blanks, a sign and trailing letters are accepted around the digits. Results fit 16 bits:
// -1 becomes 65535, and 65616 gives 80, which is both 65616 - 65536 and the preset. A written 0 is
// a value and replaces the preset. One key leaves the other two ports alone.
TEST_F(AppConfigTest, DefaultPortsKeepTheirPresetsUnlessAValueHasDigits) {
    const struct {
        const char* key;
        const char* value;
        DefaultPorts expected;
    } cases[] = {
        {"Http_port", "abc", {80, 34567, 554}},      {"Http_port", "65616", {80, 34567, 554}},
        {"Http_port", " 8080x", {8080, 34567, 554}}, {"Http_port", "", {80, 34567, 554}},
        {"Tcp_port", "-1", {80, 65535, 554}},        {"Tcp_port", "0", {80, 0, 554}},
        {"Rtsp_port", "+8554", {80, 34567, 8554}},   {"Other", "1", {80, 34567, 554}},
    };
    for (const auto& c : cases) {
        WriteConfig(QStringLiteral("[DEFAULT_CFG]\n") + c.key + "=" + c.value + "\n");
        const DefaultPorts ports = ReadDefaultPorts(ConfigPath());
        EXPECT_EQ(ports.http, c.expected.http) << c.key << "=" << c.value;
        EXPECT_EQ(ports.tcp, c.expected.tcp) << c.key << "=" << c.value;
        EXPECT_EQ(ports.rtsp, c.expected.rtsp) << c.key << "=" << c.value;
    }
    // Without a file the presets hold as well.
    QFile::remove(ConfigPath());
    EXPECT_EQ(ReadDefaultPorts(ConfigPath()).tcp, 34567);
}

// The flag is a number, so "yes" reads as off; the empty text stands for a file without the
// section.
TEST_F(AppConfigTest, PasswordRuleFlag) {
    const struct {
        const char* text;
        bool on;
    } cases[] = {
        {"[PASSWORD_RULE]\nShowPasswordRule=1\n", true},
        {"[PASSWORD_RULE]\nShowPasswordRule=0\n", false},
        {"[PASSWORD_RULE]\nShowPasswordRule=yes\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        WriteConfig(QString::fromUtf8(c.text));
        EXPECT_EQ(ReadShowPasswordRule(ConfigPath()), c.on) << c.text;
    }
}

TEST_F(AppConfigTest, WritersChangeOnlyTheirKeysAndAreReadBack) {
    // Show_Model=1 and a filled Period_Time matter for the second load: without them bit 9 would
    // be taken out of the mask again, and the search would read as off with period 0.
    AppConfig config = Load(
        "; kept comment\n[SETTING]\nApp_Name=Fleetwarden\n"
        "[MODEL_CFG]\nShow_Model=1\n"
        "[SEARCH_CFG]\nPeriod_Time=5|10\nPeriodic_Search=0\nSel_Time=10\n");
    config.WriteColumnMask(0x4207);
    config.WriteSearchPeriod(true, 5);
    // The writers update the object as well as the file, so no reload is needed to see the new
    // values.
    EXPECT_EQ(config.m_nColumnMask, 0x4207);
    EXPECT_TRUE(config.PeriodicSearchActive());

    // The mask is stored in decimal: 0x4207 is 16384 + 512 + 7 = 16903.
    EXPECT_EQ(Value("DEVINFO_CFG", "Dev_Info"), QStringLiteral("16903"));
    EXPECT_EQ(Value("SEARCH_CFG", "Periodic_Search"), QStringLiteral("1"));
    EXPECT_EQ(Value("SEARCH_CFG", "Sel_Time"), QStringLiteral("5"));
    QFile file(ConfigPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("; kept comment"));

    // A second object shows that the values come from the file and not from the fields the writers
    // set.
    AppConfig again;
    again.LoadConfig(m_exeDir);
    EXPECT_EQ(again.m_strAppName, QStringLiteral("Fleetwarden"));
    EXPECT_EQ(again.m_nColumnMask, 0x4207);
    EXPECT_TRUE(again.m_bPeriodicSearch);
    EXPECT_EQ(again.m_nSearchPeriod, 5);
}

TEST_F(AppConfigTest, SetLanguageFallsBackToEnglishButWritesTheChosenName) {
    WriteLang("eng.lang", QStringLiteral("English text"));
    WriteLang("Ru.lang", QStringLiteral("Русский текст"));
    WriteConfig(QStringLiteral("[LANGUAGE_CFG]\nDefault=English\n"));
    AppConfig config;
    config.LoadConfig(m_exeDir);

    // The steps build on each other, so their order matters: 26 and -1 lie outside the table and
    // must leave both the text and the name of the step before. The last step shows that a real
    // file is still loaded after a fallback.
    const struct {
        int index;
        QString text;
        QString written;
    } steps[] = {
        {6, QStringLiteral("Русский текст"), QStringLiteral("Русский")},
        {3, QStringLiteral("English text"), QStringLiteral("Italiano")},   // no It.lang
        {26, QStringLiteral("English text"), QStringLiteral("Italiano")},  // nothing happens
        {-1, QStringLiteral("English text"), QStringLiteral("Italiano")},
        {6, QStringLiteral("Русский текст"), QStringLiteral("Русский")},
    };
    for (const auto& s : steps) {
        config.SetLanguage(s.index);
        EXPECT_EQ(CLanguage::GetText(QStringLiteral("k")), s.text) << s.index;
        EXPECT_EQ(Value("LANGUAGE_CFG", "Default"), s.written) << s.index;
    }
}

// The tree the build puts beside the program.
TEST(DeliveredConfigTree, IsCompleteAndConsistent) {
    // Loads the real tree instead of a temporary one, so another default language saved in that
    // Config.ini makes this test fail.
    AppConfig config;
    config.LoadConfig(QStringLiteral(FW_BIN_DIR));

    EXPECT_EQ(config.m_strAppName, QStringLiteral("Fleetwarden"));
    EXPECT_FALSE(config.m_strVersion.isEmpty());
    EXPECT_FALSE(config.m_strReleaseDate.trimmed().isEmpty());
    EXPECT_EQ(config.m_nLanguage, 0);
    // The shipped id must unscramble with the build's key.
    EXPECT_STREQ(config.m_szCustomerId, "C0000");
    EXPECT_FALSE(config.m_bModelMode);
    EXPECT_EQ(config.m_periodChoices, (std::vector<int>{1, 5, 10, 30, 60}));

    // Every language of the table is offered once under its own name, and its
    // file is there (the settings window matches the file name before its ".").
    std::set<int> offered;
    for (const auto& [position, entry] : config.m_languageList) {
        int row = -1;
        for (const LanguageEntry& e : g_LanguageTable)
            if (e.fileName.section(QLatin1Char('.'), 0, 0)
                    .compare(entry.fileBase, Qt::CaseInsensitive) == 0)
                row = e.index;
        // Has to stop the test, because row is used as an index into the table on the next line;
        // -1 means that no file name matched.
        ASSERT_GE(row, 0) << entry.fileBase.toStdString();
        // Relies on an entry's index being its position in g_LanguageTable.
        EXPECT_EQ(entry.displayText, g_LanguageTable[row].displayName);
        // insert() reports false for a row already seen, so a language offered twice fails here;
        // the size check after the loop then finds one that is left out.
        EXPECT_TRUE(offered.insert(row).second) << entry.fileBase.toStdString();
    }
    EXPECT_EQ(offered.size(), size_t(kLanguageCount));
    for (const LanguageEntry& e : g_LanguageTable)
        EXPECT_TRUE(QFileInfo::exists(config.m_strExeDir + "Config File/Lang/" + e.fileName))
            << e.fileName.toStdString();

    // Encode.ini names every resolution id 0 to 32 once.
    const QString resolutions =
        platform::GetProfileString(QStringLiteral("ENCODE"), QStringLiteral("Resolution"),
                                   QString(), config.m_strEncodePath, 262144);
    std::set<int> ids;
    for (const QString& entry : resolutions.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = entry.section(QLatin1Char(','), 0, 0).toInt(&ok);
        // An entry starts with its id, followed by a comma and more text. Without this stop an
        // unreadable id would be counted as 0.
        ASSERT_TRUE(ok) << entry.toStdString();
        EXPECT_FALSE(entry.section(QLatin1Char(','), 1).isEmpty()) << id;
        EXPECT_TRUE(ids.insert(id).second) << id;
    }
    // 33 different whole numbers with 0 as the smallest and 32 as the largest can only be 0 to 32
    // without a gap, so these three checks cover the full range.
    EXPECT_EQ(ids.size(), 33u);
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), 32);
}

}  // namespace
