// The device list's cells filled with the language texts looked up once per
// fill: every cell reads as it does when looked up on its own.
#include <gtest/gtest.h>

#include "CodePage.h"
#include "DeviceListColumns.h"
#include "Language.h"

namespace {

void LoadLanguage(const char* name) {
    ASSERT_TRUE(CLanguage::GetInstance()->LoadLanguageFile(
        QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(name)), true));
}

DeviceRecord Record(int32_t activation, uint8_t loggedIn, uint16_t onvifPort) {
    DeviceRecord r;
    r.ip = "127.0.0.64";
    r.mac = "02:1F:57:00:00:01";
    r.deviceType = "IPC";
    r.version = "V5.6.3 build 210412";
    r.httpPort = 80;
    r.tcpPort = 8000;
    r.onvifPort = onvifPort;
    r.model = "-- --";
    r.cloudId = "";
    r.deviceTime = "2026-12-17 19:20:00";
    r.startTime = "2026-12-17 08:00:00";
    r.releaseTime = "2021-04-12";
    r.activation = activation;
    r.loggedIn = loggedIn;
    return r;
}

TEST(DeviceCellTexts, EveryCellAsLookedUpAlone) {
    // Activation: unsupported, supported and not activated, activated, the
    // activated bit without the supported one; login: out, in, and a value
    // other than 1 (not logged in).
    const DeviceRecord records[] = {
        Record(0, 0, 0), Record(1, 1, 80), Record(3, 0, 8080), Record(2, 1, 0), Record(-1, 2, 1),
    };
    for (const char* language : {"eng", "chs"}) {
        LoadLanguage(language);
        const DeviceCellTexts texts;
        for (const DeviceRecord& r : records)
            for (int column = -1; column <= kDevInfoColumnCount; ++column)
                EXPECT_EQ(texts.Cell(r, column), DeviceCellText(r, column))
                    << language << " column " << column << " activation " << r.activation;
    }
    LoadLanguage("eng");
}

// The Latin-1 views the list stores as they are read exactly as the cell's
// text; plain ASCII device texts take that way in English, and any text the
// view would misread (bytes beyond ASCII, another code page, Chinese
// language texts) is left to Cell().
TEST(DeviceCellTexts, Latin1CellsReadAsTheCellText) {
    DeviceRecord beyondAscii = Record(3, 1, 8080);
    beyondAscii.model = "Caf\xC3\xA9-28";         // UTF-8 e acute
    beyondAscii.deviceType = "\xE7\x9B\xB8\xE6\x9C\xBA";  // UTF-8 Chinese
    beyondAscii.cloudId = "\xC9\xE3\xCF\xF1";         // code page 936 Chinese
    const DeviceRecord records[] = {Record(0, 0, 0), Record(3, 1, 65535), Record(1, 2, 80),
                                    beyondAscii};
    struct Case {
        const char* language;
        unsigned codePage;
        bool languageTextsLatin1;
        bool asciiLatin1;
    } cases[] = {
        {"eng", platform::kCodePageUtf8, true, true},
        {"chs", platform::kCodePageUtf8, false, true},
        {"eng", 936, true, false},
    };
    for (const Case& c : cases) {
        LoadLanguage(c.language);
        ASSERT_TRUE(platform::SetAnsiCodePage(c.codePage));
        const DeviceCellTexts texts;
        for (const DeviceRecord& r : records) {
            for (int column = -1; column <= kDevInfoColumnCount; ++column) {
                DeviceCellTexts::Digits digits;
                QLatin1StringView latin1;
                const bool isLatin1 = texts.Latin1Cell(r, column, digits, &latin1);
                const QString expected = DeviceCellText(r, column);
                const std::string where = std::string(c.language) + " cp " +
                                          std::to_string(c.codePage) + " column " +
                                          std::to_string(column) + " " + expected.toStdString();
                if (isLatin1) {
                    EXPECT_EQ(QString(latin1), expected) << where;
                }
                bool ascii = true;
                for (const QChar ch : expected) ascii = ascii && ch.unicode() < 0x80;
                bool wanted = c.asciiLatin1 && ascii;  // a text of the record
                if (column < kColIp || column >= kDevInfoColumnCount)
                    wanted = false;
                else if (column == kColHttpPort || column == kColTcpPort ||
                         column == kColOnvifPort || expected == QStringLiteral("--"))
                    wanted = true;
                else if (column == kColActivation || column == kColLoginState)
                    wanted = c.languageTextsLatin1;
                EXPECT_EQ(isLatin1, wanted) << where;
            }
        }
    }
    ASSERT_TRUE(platform::SetAnsiCodePage(platform::kCodePageUtf8));
    LoadLanguage("eng");
}

TEST(DeviceCellTexts, KeepsTheLanguageItWasMadeIn) {
    LoadLanguage("chs");
    const DeviceCellTexts chinese;
    LoadLanguage("eng");
    const DeviceRecord r = Record(3, 1, 0);
    EXPECT_NE(chinese.Cell(r, kColLoginState), DeviceCellText(r, kColLoginState));
    EXPECT_NE(chinese.Cell(r, kColActivation), DeviceCellText(r, kColActivation));
    EXPECT_EQ(DeviceCellTexts().Cell(r, kColLoginState), CLanguage::GetText("tx.Logined"));
    EXPECT_EQ(DeviceCellTexts().Cell(r, kColActivation), CLanguage::GetText("tx.Activated"));
}

}  // namespace
