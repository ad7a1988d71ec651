// The device list's header gives its height from its regular font: in every
// language and at more than one size that height is QHeaderView's own
// measure of the same headings in bold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <string>
#include <vector>

#include "CMyColorListCtrlEx.h"
#include "DeviceListColumns.h"
#include "Language.h"

namespace {

// The language file's base name: "eng", "chs", "Ge" ...
class DevInfoHeader : public ::testing::TestWithParam<std::string> {};

TEST_P(DevInfoHeader, HeightIsTheBoldMeasureOfTheHeadings) {
    ASSERT_TRUE(CLanguage::GetInstance()->LoadLanguageFile(
        QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang")
            .arg(QString::fromStdString(GetParam())),
        true));
    CMyColorListCtrlEx list;
    for (const ListColumnInfo& c : g_DevInfoColumns)
        list.InsertColumn(c.index, CLanguage::Text(c.textKey), Qt::AlignCenter, c.width);
    QHeaderView* header = list.header();
    const auto boldMeasure = [header] { return header->QHeaderView::sizeHint().height(); };

    EXPECT_EQ(header->sizeHint().height(), boldMeasure());
    // The first heading in the key's own text, as before the texts are applied.
    list.SetColumnText(0, QString::fromUtf8(g_DevInfoColumns[0].textKey));
    EXPECT_EQ(header->sizeHint().height(), boldMeasure());
    QFont larger = header->font();
    larger.setPixelSize(2 * QFontInfo(larger).pixelSize());
    header->setFont(larger);
    const int largerHeight = header->sizeHint().height();
    EXPECT_EQ(largerHeight, boldMeasure());
    EXPECT_GT(largerHeight, QFontMetrics(larger).height());
}

std::vector<std::string> Languages() {
    std::vector<std::string> names;
    for (const QFileInfo& file : QDir(QStringLiteral(FW_SOURCE_DIR "/config/Lang"))
                                     .entryInfoList({QStringLiteral("*.lang")}, QDir::Files))
        names.push_back(file.completeBaseName().toStdString());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Languages, DevInfoHeader, ::testing::ValuesIn(Languages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
