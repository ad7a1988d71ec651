// The stream settings dialog's rules without a device: the GOP range and the
// GOP a save writes, the frame-rate selection and the compression entries.

#include <gtest/gtest.h>

#include "CodecRules.h"

namespace {

TEST(CodecRules, GopRangeFallsBackTo10To100WhenTheDevicesRangeIsEmpty) {
    EXPECT_EQ(codec::GopRangeText(codec::ShownGopRange(nullptr)), QStringLiteral("10~100"));
    codec::GopRange range;
    ASSERT_TRUE(codec::ParseGopRange(QStringLiteral("10~150"), &range));
    EXPECT_EQ(range.min, 10);
    EXPECT_EQ(range.max, 150);
    EXPECT_FALSE(codec::ParseGopRange(QStringLiteral("25"), &range));
    EXPECT_FALSE(codec::ParseGopRange(QString(), &range));
}

TEST(CodecRules, TheGopASaveWritesStaysInRangeAndAnEmptyEditKeepsTheDevicesValue) {
    const codec::GopRange range{10, 100};
    struct Case {
        const char* text;
        int deviceGop;
        int expected;
    };
    const Case cases[] = {
        {"", 50, 50},                       // nothing typed: the device's own value
        {"  ", 50, 50},                     //
        {"abc", 50, 50},                    // no number at the start
        {"40", 50, 40},                     //
        {"40ms", 50, 40},                   // the number at the start
        {"500", 50, 100},                   // above the range
        {"5", 50, 10},                      // below it
        {"0", 50, 10},                      //
        {"99999999999999999999", 50, 100},  // too long for any type: above
        {"0", 0, 0},                        // the device's own 0, unchanged
        {"", 0, 0},                         //
        {"200", 200, 200},                  // its own value outside the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(codec::GopToSave(QString::fromLatin1(c.text), range, c.deviceGop), c.expected);
    }
    EXPECT_EQ(codec::GopEditText(0), QStringLiteral("0"));
    EXPECT_EQ(codec::GopEditText(-3), QString());
    EXPECT_EQ(codec::GopEditText(50), QStringLiteral("50"));
}

TEST(CodecRules, LeavingTheGopEditKeepsTheDevicesOwnValueAndNothingElse) {
    struct Case {
        const char* text;
        int deviceGop;
        bool kept;
    };
    const Case cases[] = {
        {"", 50, true},       // emptied: the save keeps the device's value
        {"0", 0, true},       // the device's own 0, outside every range
        {" 200", 200, true},  // its own value above the range
        {"0", 50, false},     // typed: kept within the range
        {"500", 50, false},   //
        {"abc", 0, false},    //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(codec::GopKeptOnLeave(QString::fromLatin1(c.text), c.deviceGop), c.kept);
    }
}

TEST(CodecRules, FrameRateSelectionShowsTheCurrentRateOrTheLast) {
    EXPECT_EQ(codec::FrameRateIndex(15, 25), 14);
    EXPECT_EQ(codec::FrameRateIndex(25, 25), 24);
    EXPECT_EQ(codec::FrameRateIndex(30, 25), 24);
    EXPECT_EQ(codec::FrameRateIndex(0, 25), 24);
    EXPECT_EQ(codec::FrameRateIndex(5, 0), -1);
}

TEST(CodecRules, EveryH264KindSelectsTheH264Entry) {
    EXPECT_EQ(codec::CompressionEntryOf(KX_CAPTURE_COMP_H264), KX_CAPTURE_COMP_H264);
    EXPECT_EQ(codec::CompressionEntryOf(KX_CAPTURE_COMP_H264_BASELINE), KX_CAPTURE_COMP_H264);
    EXPECT_EQ(codec::CompressionEntryOf(KX_CAPTURE_COMP_H264_HIGH), KX_CAPTURE_COMP_H264);
    EXPECT_EQ(codec::CompressionEntryOf(KX_CAPTURE_COMP_H265), KX_CAPTURE_COMP_H265);
    EXPECT_EQ(codec::CompressionEntryOf(3), -1);
}

TEST(CodecRules, QualityFollowsTheLastEqualBitRate) {
    EXPECT_EQ(codec::QualityOfBitrate({512, 768, 1024, 1024, 2048, 4096}, 1024, 0), 3);
    EXPECT_EQ(codec::QualityOfBitrate({512, 768, 1024, 1536, 2048, 4096}, 999, 2), 2);
}

}  // namespace
