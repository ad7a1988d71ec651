/*
 * Checks the INI functions against real files in a temporary folder. Most tests write exact bytes,
 * call GetProfileString, GetProfileInt or WriteProfileString, and then compare the value or the
 * raw bytes left on disk. The ANSI code page is process-wide and decides how a file without a byte
 * order mark is decoded, so the tests that change it set UTF-8 again before they end. The last
 * test covers ProfileBatch, which holds one file's content over several reads.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "CodePage.h"
#include "Profile.h"

using namespace platform;

namespace {

// Each test gets a fresh fixture and so a folder of its own, which QTemporaryDir removes
// afterwards; a file name can be reused from test to test.
class ProfileTest : public ::testing::Test {
protected:
    // Replaces the whole file, since WriteOnly truncates it. The QFile closes on return, so the
    // bytes are on disk before the caller goes on. Calling it again with the same name plays
    // another writer that bypasses the profile functions.
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("t.ini")) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Opened without the Text flag, so line ends come back exactly as they are stored.
    QByteArray Read(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    QTemporaryDir dir;
};

// The odd spacing, the quotes and the blank line before [Other] all matter: tests below rely on
// them for trimming, number parsing and the place where a new key goes. App_Name stands in both
// sections to show that a lookup stays within its own.
const QByteArray kSample =
    "; leading comment\r\n"
    "[Setting]\r\n"
    "App_Name =  Fleetwarden  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Empty=\r\n"
    "Height=  14px\r\n"
    "Neg=-7\r\n"
    "Hex=0x1F\r\n"
    "Junk=abc\r\n"
    "\r\n"
    "[Other]\r\n"
    "App_Name=second\r\n";

TEST_F(ProfileTest, ReadsWithWindowsSemantics) {
    const QString path = Write(kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"SETTING", "app_name", "Fleetwarden"},  // names compare without case, blanks trimmed
        {"Other", "APP_NAME", "second"},
        {"Setting", "Quoted", "  spaced  "},  // one pair of quotes removed
        {"Setting", "Empty", ""},
        {"Setting", "Missing", "dflt"},
        {"NoSection", "App_Name", "dflt"},
        {"leading comment", "x", "dflt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetProfileString(c.section, c.key, "dflt", path), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    // A file that does not exist reads like a missing key: the default comes back.
    EXPECT_EQ(GetProfileString("Setting", "App_Name", "d", dir.filePath("none.ini")), "d");
}

// The size counts a terminator, so 5 leaves four characters, "Flee". The default is cut in the
// same way, and a size of 1 leaves room for nothing.
TEST_F(ProfileTest, BufferLimitKeepsOneLessThanItsSize) {
    const QString path = Write(kSample);
    EXPECT_EQ(GetProfileString("Setting", "App_Name", "", path, 5), "Flee");
    EXPECT_EQ(GetProfileString("Setting", "Missing", "defaultvalue", path, 4), "def");
    EXPECT_EQ(GetProfileString("Setting", "App_Name", "", path, 1), "");
}

// Parsing stops at the first character that is no digit, so "14px" gives 14, and 0x1F is read as
// hex, 31. Text without a number gives 0, not the default; an empty value gives the default, just
// as a missing key does.
TEST_F(ProfileTest, IntegersParseLikeTheProfileFunction) {
    const QString path = Write(kSample);
    EXPECT_EQ(GetProfileInt("Setting", "Height", 12, path), 14);
    EXPECT_EQ(GetProfileInt("Setting", "Neg", 12, path), -7);
    EXPECT_EQ(GetProfileInt("Setting", "Hex", 12, path), 31);
    EXPECT_EQ(GetProfileInt("Setting", "Junk", 12, path), 0);
    EXPECT_EQ(GetProfileInt("Setting", "Empty", 12, path), 12);
    EXPECT_EQ(GetProfileInt("Setting", "Missing", 12, path), 12);
}

TEST_F(ProfileTest, ReadsAndWritesUtf16WithByteOrderMark) {
    const QString content = QStringLiteral("[LANGUAGE_CFG]\r\nDefault=Русский\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    // utf16() is in the host's byte order, so this matches the FF FE mark on a little-endian
    // machine only. The length is doubled because size() counts two-byte units.
    bytes += QByteArray(reinterpret_cast<const char*>(content.utf16()), content.size() * 2);
    const QString path = Write(bytes);
    EXPECT_EQ(GetProfileString("language_cfg", "default", "", path), QStringLiteral("Русский"));

    ASSERT_TRUE(WriteProfileString("LANGUAGE_CFG", "Default", QStringLiteral("简体中文"), path));
    const QByteArray written = Read(path);
    // The write keeps the file's encoding instead of turning it into the process code page.
    ASSERT_TRUE(written.startsWith("\xFF\xFE"));
    EXPECT_EQ(GetProfileString("LANGUAGE_CFG", "Default", "", path), QStringLiteral("简体中文"));
}

TEST_F(ProfileTest, WriteChangesOnlyItsLine) {
    const QString path = Write(kSample);
    ASSERT_TRUE(WriteProfileString("setting", "APP_NAME", "New", path));
    QByteArray expected = kSample;
    // The key keeps the file's spelling, App_Name, although the call said APP_NAME, while the
    // blanks around the old value go.
    expected.replace("App_Name =  Fleetwarden  \r\n", "App_Name=New\r\n");
    EXPECT_EQ(Read(path), expected);
}

TEST_F(ProfileTest, WriteAddsKeyToItsSectionAndNewSectionsAtTheEnd) {
    const QString path = Write(kSample);
    ASSERT_TRUE(WriteProfileString("Setting", "Added", "1", path));
    ASSERT_TRUE(WriteProfileString("SEARCH_CFG", "Sel_Time", "5", path));
    const QByteArray text = Read(path);
    // The new key follows the section's last entry and stays above the blank line that separates
    // it from [Other].
    EXPECT_TRUE(text.contains("Junk=abc\r\nAdded=1\r\n\r\n[Other]")) << text.constData();
    EXPECT_TRUE(text.endsWith("App_Name=second\r\n\r\n[SEARCH_CFG]\r\nSel_Time=5\r\n")) << text.constData();
    EXPECT_TRUE(text.startsWith("; leading comment\r\n"));
    EXPECT_EQ(GetProfileString("Other", "App_Name", "", path), "second");
}

TEST_F(ProfileTest, AWriteThatChangesNothingLeavesTheFileUntouched) {
    const QString path = Write("[S]\r\nA=1\r\n");
    // A day back, so that any rewrite would show as a newer time, however soon it came after the
    // file was made.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-1);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(WriteProfileString("s", "a", "1", path));  // the same line, spelled as the file has it
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), old);
    EXPECT_TRUE(WriteProfileString("S", "A", "2", path));
    EXPECT_EQ(Read(path), "[S]\r\nA=2\r\n");
}

TEST_F(ProfileTest, WriteCreatesTheFileButNotItsFolder) {
    const QString path = dir.filePath("new.ini");
    ASSERT_TRUE(WriteProfileString("DEVINFO_CFG", "Dev_Info", "9215", path));
    EXPECT_EQ(GetProfileInt("DEVINFO_CFG", "Dev_Info", 0, path), 9215);
    EXPECT_FALSE(WriteProfileString("A", "B", "C", dir.filePath("missing/folder/x.ini")));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}

TEST_F(ProfileTest, LegacyCodePageFilesStayInTheirCodePage) {
    // Must be set before the read and the write: the file has no byte order mark, so both go by
    // this setting.
    ASSERT_TRUE(SetAnsiCodePage(936));
    const std::string gbk = ToCodePage(QStringLiteral("[S]\nName=中文\n"), 936);
    const QString path = Write(QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())));
    EXPECT_EQ(GetProfileString("S", "Name", "", path), QStringLiteral("中文"));
    ASSERT_TRUE(WriteProfileString("S", "Other", QStringLiteral("英文"), path));
    SetAnsiCodePage(kCodePageUtf8);
    // The raw bytes are decoded as 936 explicitly, after the setting is back at UTF-8. The added
    // line ends in a bare \n like the others in the file.
    const QByteArray bytes = Read(path);
    EXPECT_EQ(FromCodePage(std::string(bytes.constData(), bytes.size()), 936),
              QStringLiteral("[S]\nName=中文\nOther=英文\n"));
}

// Reads of one file in a row give what the file holds at each read, under
// the code page of that read.
TEST_F(ProfileTest, EachReadFollowsTheFileAndTheCodePage) {
    const QString path = Write("[S]\nA=1\n");
    EXPECT_EQ(GetProfileString("S", "A", "", path), "1");
    Write("[S]\nA=2\n");  // same size, written outside the profile functions
    EXPECT_EQ(GetProfileString("S", "A", "", path), "2");
    const std::string gbk = ToCodePage(QStringLiteral("[S]\nA=中\n"), 936);
    Write(QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())));
    // The GBK bytes read under the wrong code page. From here on the file stays the same, so a
    // different value can come only from the change of code page.
    const QString asUtf8 = GetProfileString("S", "A", "", path);
    ASSERT_TRUE(SetAnsiCodePage(936));
    EXPECT_EQ(GetProfileString("S", "A", "", path), QStringLiteral("中"));
    SetAnsiCodePage(kCodePageUtf8);
    EXPECT_EQ(GetProfileString("S", "A", "", path), asUtf8);
    EXPECT_NE(asUtf8, QStringLiteral("中"));
}

// Adds no byte order mark; the cases put bom16 in front themselves.
QByteArray Utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// A line that the write does not change is written back byte for byte, even
// when the code page cannot decode it.
TEST_F(ProfileTest, WriteKeepsTheBytesOfEveryOtherLine) {
    const QByteArray bom16("\xFF\xFE", 2);
    // Each case sets its key to 77 and lists the exact bytes expected. An odd byte at the end of a
    // UTF-16 file stays last, even behind a new section, and a file without a final line end gets
    // none after an added line.
    struct Case {
        const char* name;
        unsigned codePage;
        QByteArray before;
        const char* section;
        const char* key;
        QByteArray after;
    } cases[] = {
        {"GBK name under UTF-8", kCodePageUtf8,
         "[SETTING]\r\nApp_Name=\xD6\xD0\xCE\xC4\r\n[DEVINFO_CFG]\r\nDev_Info=9215\r\n",
         "DEVINFO_CFG", "Dev_Info",
         "[SETTING]\r\nApp_Name=\xD6\xD0\xCE\xC4\r\n[DEVINFO_CFG]\r\nDev_Info=77\r\n"},
        {"undecodable pair under CP936", 936, "[S]\r\nA=\x80\x81\r\nB=1\r\n", "S", "B",
         "[S]\r\nA=\x80\x81\r\nB=77\r\n"},
        {"invalid UTF-8 after a BOM", kCodePageUtf8, "\xEF\xBB\xBF[S]\nA=\xFF\xC3\n", "S", "B",
         "\xEF\xBB\xBF[S]\nA=\xFF\xC3\nB=77\n"},
        {"UTF-16 with an odd last byte", kCodePageUtf8, bom16 + Utf16("[S]\r\nB=1\r\n") + "\x41",
         "S", "B", bom16 + Utf16("[S]\r\nB=77\r\n") + "\x41"},
        {"UTF-16, new section after an odd byte", kCodePageUtf8,
         bom16 + Utf16("[S]\r\nB=1") + "\x41", "T", "C",
         bom16 + Utf16("[S]\r\nB=1\r\n\r\n[T]\r\nC=77\r\n") + "\x41"},
        {"no line end at the end", kCodePageUtf8, "[S]\nA=\xFE", "S", "B", "[S]\nA=\xFE\nB=77"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetAnsiCodePage(c.codePage));
        const QString path = Write(c.before);
        EXPECT_TRUE(WriteProfileString(c.section, c.key, "77", path)) << c.name;
        // Compared as hex so that a mismatch shows byte values, as many of these bytes are not
        // printable.
        EXPECT_EQ(Read(path).toHex(' '), c.after.toHex(' ')) << c.name;
        EXPECT_EQ(GetProfileInt(c.section, c.key, 0, path), 77) << c.name;
    }
    SetAnsiCodePage(kCodePageUtf8);
}

}  // namespace

// A batch reads its file once: a change by another writer shows only after
// the batch, a write of this thread at once, and other files as usual.
TEST_F(ProfileTest, BatchReadsItsFileOnceAndSeesItsOwnWrites) {
    const QString path = Write("[S]\r\nA=1\r\nB=2\r\n");
    const QString other = Write("[S]\r\nA=x\r\n", QStringLiteral("other.ini"));
    {
        const ProfileBatch batch(path);
        EXPECT_EQ(GetProfileString("S", "A", "", path), "1");
        // Changes both keys behind the batch's back; the read of B below must still give the old
        // 2.
        Write("[S]\r\nA=changed\r\nB=changed\r\n");
        Write("[S]\r\nA=y\r\n", QStringLiteral("other.ini"));
        EXPECT_EQ(GetProfileString("S", "B", "", path), "2");
        EXPECT_EQ(GetProfileString("S", "A", "", other), "y");
        ASSERT_TRUE(WriteProfileString("S", "B", "3", path));
        EXPECT_EQ(GetProfileString("S", "B", "", path), "3");
        // The write started from the file on disk, not from the text the batch held, so the other
        // writer's A survives and the batch now shows it.
        EXPECT_EQ(GetProfileString("S", "A", "", path), "changed");
    }
    Write("[S]\r\nA=after\r\n");
    EXPECT_EQ(GetProfileString("S", "A", "", path), "after");
}
