// Every language key the program spells out has a real text in the English
// and in the Chinese language file.
//
// Keys are collected from the program's sources (every folder of the source
// root but tests, bench, config, the build folders and hidden ones): the
// string literal handed to GetText or CLanguage::Text, with or without
// QStringLiteral, QString or QLatin1String around it, and the literal inside
// LANGKEY, which marks keys
// that sit in tables or pass through a helper before the lookup. Lines that
// are comments are skipped. A key built at run time is not seen; spell such
// keys out with LANGKEY where they are defined.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "Language.h"

namespace {

std::set<QString> CollectKeys(const QString& source) {
    static const QRegularExpression kKeyUse(
        QStringLiteral(R"re((?:\bGetText|\bCLanguage::Text|\bLANGKEY)\s*\(\s*)re"
                       R"re((?:(?:QStringLiteral|QString|QLatin1String)\s*\(\s*)?)re"
                       R"re((?:u8|u|L)?"((?:[^"\\\n]|\\.)*)")re"));
    std::set<QString> keys;
    for (const QString& line : source.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("//")) || trimmed.startsWith(QLatin1Char('*')))
            continue;
        auto it = kKeyUse.globalMatch(line);
        while (it.hasNext()) {
            QString key = it.next().captured(1);
            key.replace(QLatin1String("\\\""), QLatin1String("\""));
            key.replace(QLatin1String("\\\\"), QLatin1String("\\"));
            keys.insert(key);
        }
    }
    return keys;
}

bool IsProgramFolder(const QString& name) {
    static const QStringList kSkipped = {QStringLiteral("tests"), QStringLiteral("bench"),
                                         QStringLiteral("config")};
    return !name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1String("build")) &&
           !kSkipped.contains(name);
}

std::set<QString> CollectProgramKeys(const QString& root) {
    std::set<QString> keys;
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        if (!IsProgramFolder(folder)) continue;
        QDirIterator it(root + QLatin1Char('/') + folder,
                        {QStringLiteral("*.cpp"), QStringLiteral("*.cc"), QStringLiteral("*.h"),
                         QStringLiteral("*.hpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly)) continue;
            for (const QString& key : CollectKeys(QString::fromUtf8(file.readAll())))
                keys.insert(key);
        }
    }
    return keys;
}

TEST(LanguageKeys, CollectorFindsEveryFormOfKeyUse) {
    const QString source = QStringLiteral(
        "box.SetText(CLanguage::GetText(\"tx.Search\"));\n"
        "a = CLanguage::GetText( QStringLiteral(\"msg.Exit\") ) + GetText(u\"tx.OK\");\n"
        "{3, LANGKEY(\"info.login_timeout\")}, {4, LANGKEY( \"BatchModifyIP Fail\" )},\n"
        "GetText(QString(\"say \\\"hi\\\"\"));\n"
        "// GetText(\"in.a.comment\")\n"
        "GetTextWidth(\"not.a.key\"); MyGetText(\"not.either\"); GetText(key);\n"
        "label->setText(CLanguage::Text(\"tx.Direct\")); CLanguage::Text(LANGKEY(\"tx.Wrapped\"));\n"
        "button->SetText(\"not.a.key.either\"); CLanguage::Text(key);\n"
        "CLanguage::Text(\"tx.Gr\u00FC\u00DFe\");\n");
    const std::set<QString> expected = {
        QStringLiteral("tx.Search"),
        QStringLiteral("msg.Exit"),
        QStringLiteral("tx.OK"),
        QStringLiteral("info.login_timeout"),
        QStringLiteral("BatchModifyIP Fail"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("tx.Direct"),
        QStringLiteral("tx.Wrapped"),
        QString::fromUtf8("tx.Gr\u00FC\u00DFe"),
    };
    EXPECT_EQ(CollectKeys(source), expected);
}

QString SourceRoot() { return QStringLiteral(FW_SOURCE_DIR); }

TEST(LanguageKeys, EveryKeyOfTheProgramHasEnglishAndChineseTexts) {
    const QString sourceRoot = SourceRoot();
    const std::set<QString> keys = CollectProgramKeys(sourceRoot);
    // A scan that finds nothing proves nothing: the login-error table is known.
    ASSERT_EQ(keys.count(QStringLiteral("info.login_password_err")), 1u);

    for (const char* file : {"eng.lang", "chs.lang"}) {
        const LanguageTexts texts =
            ReadLanguageTexts(sourceRoot + QStringLiteral("/config/Lang/") + file);
        QStringList missing;
        for (const QString& key : keys) {
            const auto it = texts.find(key);
            if (it == texts.end() || it->second.isEmpty()) missing << key;
        }
        EXPECT_TRUE(missing.isEmpty())
            << file << " lacks: " << missing.join(QStringLiteral(", ")).toStdString();
    }
}

// A translated file holds only keys the program knows, so a typo in a key does
// not go unnoticed behind the key shown in its place.
TEST(LanguageKeys, TranslationsUseOnlyKeysOfTheEnglishFile) {
    const QString langDir = SourceRoot() + QStringLiteral("/config/Lang/");
    const LanguageTexts english = ReadLanguageTexts(langDir + QStringLiteral("eng.lang"));
    ASSERT_FALSE(english.empty());
    for (const LanguageEntry& row : g_LanguageTable) {
        const LanguageTexts texts = ReadLanguageTexts(langDir + row.fileName);
        EXPECT_FALSE(texts.empty()) << row.fileName.toStdString();
        for (const auto& [key, text] : texts) {
            EXPECT_EQ(english.count(key), 1u)
                << row.fileName.toStdString() << ": " << key.toStdString();
            EXPECT_FALSE(text.isEmpty()) << row.fileName.toStdString() << ": " << key.toStdString();
        }
    }
}

}  // namespace
