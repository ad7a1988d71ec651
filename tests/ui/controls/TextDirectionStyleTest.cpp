// Texts of a right-to-left language read right to left where they stand: a
// label of the program's left-to-right windows draws such a text laid out
// right to left at the side the window gives it; a text of a left-to-right
// language, or one with no right-to-left letter, keeps left to right.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Language.h"

namespace {

// Loads an empty language file of the given name: what makes a language read
// right to left is the row its file belongs to.
void LoadLanguageNamed(const QTemporaryDir& dir, const char* file) {
    const QString path = dir.filePath(QString::fromLatin1(file));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[String]\n");
    out.close();
    ASSERT_TRUE(CLanguage::GetInstance()->LoadLanguageFile(path, true));
}

QLabel* NewLabel(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->resize(200, 30);
    label->ensurePolished();
    return label;
}

// The label as the program shows it.
QImage Shown(const QString& text) {
    std::unique_ptr<QLabel> label(NewLabel(text));
    return label->grab().toImage();
}

// The first column of the picture that is not the background: where the
// text begins.
int FirstInkColumn(const QImage& image) {
    const QRgb background = image.pixel(image.width() - 1, 0);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) return x;
    return image.width();
}

TEST(TextDirectionStyle, ALabelReadsInItsLanguagesDirectionWhereItStands) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Texts of a right-to-left language that start with a Latin word or end
    // in a full stop: the order of their parts changes with the direction.
    // An address has no right-to-left letter and keeps its order.
    const QString texts[] = {QString::fromUtf8("IP آغازین"), QString::fromUtf8("DNS ترجیحی"),
                             QString::fromUtf8("منفذ HTTP غير صالح.")};
    const QString address = QStringLiteral("192.168.1.10 (a)");

    LoadLanguageNamed(dir, "eng.lang");
    std::vector<QImage> leftToRight;
    for (const QString& text : texts) leftToRight.push_back(Shown(text));
    const QImage addressShown = Shown(address);

    for (const char* file : {"Ar.lang", "fa.lang", "Hbr.lang"}) {
        LoadLanguageNamed(dir, file);
        for (size_t i = 0; i < leftToRight.size(); ++i) {
            const QImage shown = Shown(texts[i]);
            // Latin-first texts turn round; a text that starts with a
            // right-to-left letter already read so, but its full stop now
            // stands on the left.
            if (i < 2) EXPECT_NE(shown, leftToRight[i]) << file << " " << texts[i].toStdString();
            // Still where the window put it: at the label's left.
            EXPECT_LE(FirstInkColumn(shown), FirstInkColumn(leftToRight[i]) + 2) << file;
        }
        EXPECT_EQ(Shown(address), addressShown) << file;
    }
}

}  // namespace
