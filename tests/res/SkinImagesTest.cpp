#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>

#include "SkinTable.h"
#include "Skins.h"

namespace {

// The pixels the build stores are the SVG's, pixel for pixel, in the
// program's byte order and rows.
TEST(Skins, TheProgramsPixelsAreTheRenderedSkins) {
    for (const skins::SkinEntry& e : skins::kSkinEntries) {
        const QImage expected = skins::RenderBitmap(e.id)
                                    .convertToFormat(QImage::Format_ARGB32)
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(skins::Bitmap(e.id), expected) << e.name;
    }
}

TEST(Skins, EverySkinSetLoadsAtItsButtonSize) {
    struct Case {
        const char* name;
        skins::SkinSet set;
        QSize size;
    } cases[] = {
        {"standard", skins::kStandardSkin, {88, 32}},
        {"close", skins::kCloseSkin, {20, 20}},
        {"maximise", skins::kMaxSkin, {20, 20}},
        {"minimise", skins::kMinSkin, {20, 20}},
        {"help", skins::kHelpSkin, {20, 20}},
        {"search", skins::kSearchSkin, {36, 36}},
        {"find", skins::kFindSkin, {28, 28}},
        {"all", skins::kAllSkin, {28, 28}},
        {"network", skins::kNetSkin, {28, 28}},
        {"export", skins::kExportSkin, {28, 28}},
        {"strip devices", skins::kStripDevicesSkin, {60, 60}},
        {"strip batch", skins::kStripBatchSkin, {60, 60}},
        {"strip calculator", skins::kStripCalculatorSkin, {60, 60}},
        {"strip settings", skins::kStripSettingsSkin, {60, 60}},
        {"tab", skins::kTabSkin, {84, 35}},
    };
    for (const Case& c : cases) {
        for (int id : {c.set.normal, c.set.down, c.set.over, c.set.disabled}) {
            const QImage image = skins::Bitmap(id);
            EXPECT_EQ(image.size(), c.size) << c.name << " " << id;
            // Not a blank: the SVG drew something. The blank is filled, as a
            // new image's pixels are whatever the allocator left there.
            QImage blank(c.size, image.format());
            blank.fill(Qt::transparent);
            EXPECT_NE(image, blank) << c.name << " " << id;
        }
    }
    EXPECT_EQ(skins::Bitmap(skins::kTipSign).size(), QSize(80, 78));
    EXPECT_TRUE(skins::Bitmap(12345).isNull());
    EXPECT_EQ(skins::Bitmap(skins::kTipSign, {30, 29}).size(), QSize(30, 29));
}

// The program's own copy of the logo stands for the file only while the
// file holds the very bytes the build wrote, and then it is the picture the
// file decodes to.
TEST(Skins, BuiltInLogoIsTheLogoFileAndOnlyThatFile) {
    QFile file(QStringLiteral(FW_SKIN_DIR "/Pagelogo.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    const QImage decoded = skins::DecodePng(&buffer);
    ASSERT_FALSE(decoded.isNull());
    const QImage builtIn = skins::BuiltInLogo(png);
    EXPECT_EQ(builtIn.format(), decoded.format());
    EXPECT_EQ(builtIn, decoded);

    QByteArray oneByteChanged = png;
    oneByteChanged[png.size() / 2] = static_cast<char>(oneByteChanged[png.size() / 2] ^ 1);
    for (const QByteArray& other :
         {oneByteChanged, png.left(png.size() - 1), png + '\0', QByteArray()})
        EXPECT_TRUE(skins::BuiltInLogo(other).isNull()) << other.size();
}

TEST(Skins, ImageFilesOfTheSkinFolderAreRendered) {
    const QString dir = QStringLiteral(FW_SKIN_DIR "/");
    EXPECT_EQ(QImage(dir + "Pagelogo.png").size(), QSize(40, 40));
    EXPECT_EQ(QImage(dir + "Help.bmp").size(), QSize(640, 528));

    QImageReader icon(dir + "Logo.ico");
    ASSERT_TRUE(icon.canRead()) << icon.errorString().toStdString();
    bool has32 = false;
    for (int i = 0; i < icon.imageCount(); ++i) {
        ASSERT_TRUE(icon.jumpToImage(i));
        const QImage image = icon.read();
        ASSERT_FALSE(image.isNull()) << i;
        has32 = has32 || image.size() == QSize(32, 32);
    }
    EXPECT_TRUE(has32);
}

}  // namespace
