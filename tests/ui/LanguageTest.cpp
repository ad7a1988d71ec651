/*
 * Tests how language files are read into a table of texts and looked up by key. The fixture's
 * tests write small files into a temporary directory, load them through the calling thread's
 * CLanguage instance, then ask the static lookups what they hold. A key that is not found comes
 * back as its own text, which is how the checks tell a missing entry from a loaded one. The loaded
 * table is shared: readers on other threads see what one thread loads. The layout direction
 * follows the loaded file's name, and the login error texts are read from the same table.
 */
#include "Language.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CodePage.h"
#include "Tool.h"

namespace {

// Opening with WriteOnly truncates, so writing to a path again replaces its former contents. The
// file is closed when the helper returns, so a Load that follows finds all the bytes on disk. A
// failed ASSERT_TRUE leaves only this helper, not the test that called it.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Puts the three-byte UTF-8 mark before the text, so that the encoding is told by the file itself
// and not by the ANSI code page in force.
QByteArray Utf8Bom(const QString& text) {
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

class LanguageFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Forced by default, so a test gets the file's present contents even if the same path was
    // loaded before; only the test of repeated loads passes false.
    bool Load(const QString& path, bool force = true) {
        return CLanguage::GetInstance()->LoadLanguageFile(path, force);
    }

    // A new directory for each test, deleted with its files when the fixture goes. The loaded
    // texts don't go with it, so each test loads its own file before it looks anything up.
    QTemporaryDir m_dir;
};

TEST_F(LanguageFileTest, LinesSplitAtFirstEqualsFirstKeyWinsNothingTrimmed) {
    WriteBytes(Path("t.lang"), Utf8Bom(QStringLiteral("; note=not a key\r\n"
                                                      "[Other]\r\n"
                                                      "a=from another section\r\n"
                                                      "[String]\r\n"
                                                      "a=b=c\r\n"
                                                      "=x\r\n"
                                                      "dup=first\r\n"
                                                      "dup=second\r\n"
                                                      "empty=\r\n"
                                                      "tx.Ok=lower\r\n"
                                                      "tx.OK=upper\r\n"
                                                      "no equals sign\r\n"
                                                      "\r\n"
                                                      " padded = kept \r\n"
                                                      "[More]\r\n"
                                                      "late=after the section\r\n")));
    ASSERT_TRUE(Load(Path("t.lang")));

    // Where key and text are equal, the lookup found nothing or found an empty text. "a=b=c"
    // splits at the first sign into "a" and "b=c", although [Other] has an earlier "a": only
    // [String] counts. "late" and "note" lie outside that section, and " padded " is found only
    // with its spaces.
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"a", "b=c"},           {"", "x"},
        {"dup", "first"},       {"empty", "empty"},  // an empty text shows the key
        {"tx.Ok", "lower"},     {"tx.OK", "upper"},
        {"TX.OK", "TX.OK"},     {"no equals sign", "no equals sign"},
        {" padded ", " kept "}, {"padded", "padded"},
        {"late", "late"},       {"note", "note"},
        {"missing", "missing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLanguage::GetText(QString::fromUtf8(c.key)), QString::fromUtf8(c.text))
            << "key '" << c.key << "'";
}

TEST_F(LanguageFileTest, AKeyOutsideAsciiIsFoundAsWrittenInCode) {
    // Keys in code are UTF-8 literals; read as Latin-1 they would name
    // another key and show themselves garbled.
    const char* key = "tx.Gr\u00FC\u00DFe \u4E2D\u6587";
    WriteBytes(Path("k.lang"), Utf8Bom(QStringLiteral("[String]\r\n") + QString::fromUtf8(key) +
                                       QStringLiteral("=found\r\nplain=also found\r\n")));
    ASSERT_TRUE(Load(Path("k.lang")));
    EXPECT_EQ(CLanguage::Text(key), QStringLiteral("found"));
    EXPECT_EQ(CLanguage::Text("plain"), QStringLiteral("also found"));
    EXPECT_EQ(CLanguage::Text("tx.Missing\u00E9"), QString::fromUtf8("tx.Missing\u00E9"));
    // fromLatin1 turns each byte of the UTF-8 literal into a character of its own, so "ü" becomes
    // two characters and the key no longer matches the one in the file.
    EXPECT_NE(CLanguage::GetText(QString::fromLatin1(key)), QStringLiteral("found"));
}

TEST_F(LanguageFileTest, ReadsEveryEncodingALanguageFileMayHave) {
    const QString text = QStringLiteral("[String]\r\nk=简体中文 Čeština\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    // The size is in UTF-16 units, two bytes each. utf16() gives them in the machine's byte order,
    // which fits the FF FE mark on a little-endian machine.
    utf16 += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // Chinese only, because code page 936 has no "Č" and could not carry the longer text.
    const std::string gbk = platform::ToCodePage(QStringLiteral("[String]\r\nk=简体中文\r\n"), 936);

    // The two files with a mark are loaded under a code page that is not theirs, so the mark has
    // to win. The two without one can be read only by the code page set.
    const struct {
        const char* name;
        QByteArray bytes;
        unsigned ansiCodePage;
        QString expected;
    } cases[] = {
        {"utf16.lang", utf16, platform::kCodePageUtf8, QStringLiteral("简体中文 Čeština")},
        {"utf8bom.lang", Utf8Bom(text), 936, QStringLiteral("简体中文 Čeština")},
        {"ansi-utf8.lang", text.toUtf8(), platform::kCodePageUtf8,
         QStringLiteral("简体中文 Čeština")},
        {"ansi-936.lang", QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())), 936,
         QStringLiteral("简体中文")},
    };
    for (const auto& c : cases) {
        WriteBytes(Path(c.name), c.bytes);
        ASSERT_TRUE(platform::SetAnsiCodePage(c.ansiCodePage));
        ASSERT_TRUE(Load(Path(c.name)));
        // Set back before the lookup, so the text must have been decoded during the load; later
        // rounds and tests also start from UTF-8 again.
        platform::SetAnsiCodePage(platform::kCodePageUtf8);
        EXPECT_EQ(CLanguage::GetText(QStringLiteral("k")), c.expected) << c.name;
    }
}

TEST_F(LanguageFileTest, SamePathIsReadAgainOnlyWhenForced) {
    WriteBytes(Path("a.lang"), "[String]\nk=one\n");
    ASSERT_TRUE(Load(Path("a.lang"), false));
    WriteBytes(Path("a.lang"), "[String]\nk=two\n");

    // The unforced load of the path already loaded reports success but leaves the file unread, so
    // "one" stays although the disk now says "two".
    ASSERT_TRUE(Load(Path("a.lang"), false));
    EXPECT_EQ(CLanguage::GetText(QStringLiteral("k")), QStringLiteral("one"));
    ASSERT_TRUE(Load(Path("a.lang"), true));
    EXPECT_EQ(CLanguage::GetText(QStringLiteral("k")), QStringLiteral("two"));
}

TEST_F(LanguageFileTest, MissingFileEmptiesTheTable) {
    WriteBytes(Path("a.lang"), "[String]\nk=one\n");
    ASSERT_TRUE(Load(Path("a.lang")));
    // Loading a file that does not exist still returns true, yet it drops the former texts: "k"
    // then shows itself instead of "one".
    EXPECT_TRUE(Load(Path("missing.lang")));
    EXPECT_EQ(CLanguage::GetText(QStringLiteral("k")), QStringLiteral("k"));
}

// The files of Arabic, Persian and Hebrew make the language read right to
// left: a text with a right-to-left letter is laid out right to left, one
// without (an address, "DHCP") left to right. Every file hands out its texts
// as written, with no direction marks added.
TEST_F(LanguageFileTest, RightToLeftFilesGiveTheirTextsTheirDirection) {
    const QString sentence = QString::fromUtf8("منفذ HTTP غير صالح.");
    const QString latinFirst = QString::fromUtf8("IP آغازین");
    // The name must match exactly, case included: "ar.lang" and "Ar.lang.bak" stay left to right.
    const struct {
        const char* file;
        bool rightToLeft;
    } cases[] = {{"Ar.lang", true},   {"fa.lang", true},     {"Hbr.lang", true},
                 {"eng.lang", false}, {"Ge.lang", false},    {"Thai.lang", false},
                 {"ar.lang", false},  {"Ar.lang.bak", false}};
    for (const auto& c : cases) {
        const QString path = Path(QString::fromLatin1(c.file));
        // Every file gets the same bytes, so a difference in direction can come only from its
        // name.
        WriteBytes(path,
                   Utf8Bom(QStringLiteral("[String]\ns=") + sentence + QStringLiteral("\nl=") +
                           latinFirst + QStringLiteral("\nlatin=DHCP\nempty=\n")));
        ASSERT_TRUE(Load(path));
        EXPECT_EQ(CLanguage::IsRightToLeft(), c.rightToLeft) << c.file;
        EXPECT_EQ(CLanguage::GetText(QStringLiteral("s")), sentence) << c.file;
        EXPECT_EQ(CLanguage::GetText(QStringLiteral("latin")), QStringLiteral("DHCP")) << c.file;
        EXPECT_EQ(CLanguage::GetText(QStringLiteral("empty")), QStringLiteral("empty")) << c.file;
        const Qt::LayoutDirection language = c.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        EXPECT_EQ(TextDirectionOf(sentence), language) << c.file;
        // This text begins with Latin letters, so the direction can't be taken from the first
        // letter; one right-to-left letter anywhere is enough.
        EXPECT_EQ(TextDirectionOf(latinFirst), language) << c.file;
        EXPECT_EQ(TextDirectionOf(QStringLiteral("192.168.1.10  ") + sentence), language) << c.file;
        EXPECT_EQ(TextDirectionOf(QStringLiteral("DHCP")), Qt::LeftToRight) << c.file;
        EXPECT_EQ(TextDirectionOf(QStringLiteral("192.168.1.10")), Qt::LeftToRight) << c.file;
    }
    // The rows of the table that read from right to left.
    QStringList rightToLeft;
    for (const LanguageEntry& row : g_LanguageTable)
        if (IsRightToLeftLanguage(row)) rightToLeft << row.fileName;
    // The list is compared in order, so moving these rows within the table changes the result too.
    EXPECT_EQ(rightToLeft, QStringList({"fa.lang", "Ar.lang", "Hbr.lang"}));
}

// Lookups on other threads while the table is reloaded over and over: each one
// must find the key in the old or in the new table, never in a half-built one.
TEST_F(LanguageFileTest, LookupsDuringLoadsSeeACompleteTable) {
    constexpr int kKeys = 200;
    QByteArray a = "[String]\n", b = "[String]\n";
    for (int i = 0; i < kKeys; ++i) {
        a += "key" + QByteArray::number(i) + "=A\n";
        b += "key" + QByteArray::number(i) + "=B\n";
    }
    WriteBytes(Path("a.lang"), a);
    WriteBytes(Path("b.lang"), b);
    // Loaded before the readers start, so that no lookup can meet a table without the keys.
    ASSERT_TRUE(Load(Path("a.lang")));

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            // Makes this thread's own instance while the main thread is loading, so that creating
            // one is tested against the reloads as well.
            CLanguage::GetInstance();
            while (!stop) {
                for (int i = 0; i < kKeys; ++i) {
                    const QString text = CLanguage::GetText(QStringLiteral("key%1").arg(i));
                    // A key missing from a half-built table would come back as itself, such as
                    // "key7", and be counted here.
                    if (text != QLatin1String("A") && text != QLatin1String("B")) ++bad;
                }
            }
        });
    }
    // Alternates the two files, beginning with b.lang, so each load replaces every text.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(Load(Path(i % 2 ? "a.lang" : "b.lang")));
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(bad, 0);
}

TEST(LanguageInstance, OnePerThread) {
    CLanguage* mine = CLanguage::GetInstance();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(CLanguage::GetInstance(), mine);
    CLanguage* other = nullptr;
    // Joined at once, so the pointer is written before it is read below. It is only compared,
    // never followed, since its thread has ended by then.
    std::thread([&other] { other = CLanguage::GetInstance(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

TEST_F(LanguageFileTest, LoginErrorTexts) {
    WriteBytes(Path("e.lang"),
               "[String]\n"
               "info.login_password_err=password\n"
               "info.login_user_no_exist=no user\n"
               "info.login_timeout=timeout\n"
               "info.login_repeat=repeat\n"
               "info.login_user_lock=locked\n"
               "info.login_user_blacklist=blacklist\n"
               "info.login_sys_busy=busy\n"
               "info.login_con_host=no connection\n"
               "K0008_OtherErrors=other\n");
    ASSERT_TRUE(Load(Path("e.lang")));

    const struct {
        int code;
        const char* text;
    } cases[] = {
        {1, "password"},
        {-1, "password"},
        {2, "no user"},
        {3, "timeout"},
        {4, "repeat"},
        {5, "locked"},
        {6, "blacklist"},
        {7, "busy"},
        {9, "no connection"},
        {11, "other"},
        // codes without a text leave the caller's text alone
        {0, "kept"},
        {8, "kept"},
        {10, "kept"},
        {12, "kept"},
        {-2, "kept"},
    };
    for (const auto& c : cases) {
        // Set afresh for each code, so a code without a text shows "kept" and not the text of the
        // code before it.
        QString text = QStringLiteral("kept");
        Tool::GetLoginErrorText(c.code, text);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << "code " << c.code;
    }
}

}  // namespace
