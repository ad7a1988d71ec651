/*
 * Checks how a bar-separated list of "id,name" entries is parsed, first from plain strings and
 * then from an ini file written to a temporary directory.
 */
#include "EncodeResolutions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace capacity;

namespace {

struct ListCase {
    const char* name;
    std::string value;
    Resolutions expected;
};

TEST(EncodeResolutions, ParsesTheList) {
    // Only the first comma splits an entry, so "3,1280,720" gives id 3 with the name "1280,720".
    const ListCase cases[] = {
        {"trailing_bar", "0,A|1,B|", {{0, "A"}, {1, "B"}}},
        {"last_without_bar", "0,A|1,B", {{0, "A"}, {1, "B"}}},
        {"repeated_id_first_wins", "5,X|5,Y|", {{5, "X"}}},
        {"comma_in_name", "3,1280,720|", {{3, "1280,720"}}},
        {"entry_without_id_dropped", "2,C|junk|", {{2, "C"}}},
        {"empty", "", {}},
        {"fields_cut_at_31_bytes", "4," + std::string(40, 'n') + "|", {{4, QString(31, 'n')}}},
        {"utf8_name",
         "6,\xE9\xAB\x98\xE6\xB8\x85|",
         {{6, QString::fromUtf8("\xE9\xAB\x98\xE6\xB8\x85")}}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseResolutionList(c.value), c.expected);
    }
}

TEST(EncodeResolutions, ReadsTheFileThroughTheProfileLayer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Encode.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The same key stands in an earlier section, so getting 9,Z would mean the section was
    // ignored. The blanks around the key and after CIF must not reach the result.
    file.write("[Other]\nResolution=9,Z|\n[encode]\n  Resolution = 0,D1|2,720P|1,CIF \n");
    file.close();

    EXPECT_EQ(LoadResolutions(path), (Resolutions{{0, "D1"}, {1, "CIF"}, {2, "720P"}}));
    EXPECT_TRUE(LoadResolutions(dir.filePath("missing.ini")).empty());
}

}  // namespace
