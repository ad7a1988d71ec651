// Every language file of the language table holds a text for every key the
// program spells out, no key the program does not use, and the placeholders of
// the English text.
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
        "label->setText(CLanguage::Text(\"tx.Direct\")); "
        "CLanguage::Text(LANGKEY(\"tx.Wrapped\"));\n"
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

QString SourceRoot() {
    return QStringLiteral(FW_SOURCE_DIR);
}

// The parts of a text that a format or a helper fills in: every conversion
// FormatText reads ("%s", "%d", "%-5.2f", "%%" ...; a "%" nothing follows
// included, so a stray sign shows up too) and Qt's "%1"-style markers; in the
// password rule also the tokens "PT" and "PL" that RuleHint replaces.
QStringList Placeholders(const QString& key, const QString& text) {
#define FW_FORMAT_PATTERN R"(%(?:%|[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|L|q|j|z|t)?[A-Za-z]|\d{1,2})?)"
    static const QRegularExpression kFormat(QStringLiteral(FW_FORMAT_PATTERN));
    static const QRegularExpression kFormatOrRule(QStringLiteral(FW_FORMAT_PATTERN "|PT|PL"));
#undef FW_FORMAT_PATTERN
    const QRegularExpression& pattern =
        key == QLatin1String("tx.PassWordRule") ? kFormatOrRule : kFormat;
    QStringList found;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) found << it.next().captured(0);
    return found;
}

// What is wrong with one language file, one line per fault naming the file and
// the key: a key of the program that is missing or has an empty text, a key the
// program does not use, a text whose placeholders differ from the English
// text's (order included).
QStringList LanguageFileFaults(const QString& file, const LanguageTexts& texts,
                               const std::set<QString>& programKeys, const LanguageTexts& english) {
    QStringList faults;
    const auto fault = [&](const QString& key, const QString& what) {
        faults << QStringLiteral("%1: \"%2\": %3").arg(file, key, what);
    };
    for (const QString& key : programKeys) {
        const auto it = texts.find(key);
        if (it == texts.end())
            fault(key, QStringLiteral("missing"));
        else if (it->second.isEmpty())
            fault(key, QStringLiteral("empty text"));
    }
    for (const auto& [key, text] : texts) {
        if (programKeys.count(key) == 0) {
            fault(key, QStringLiteral("not used by the program"));
            continue;
        }
        const auto en = english.find(key);
        if (en == english.end() || text.isEmpty()) continue;
        const QStringList want = Placeholders(key, en->second);
        const QStringList have = Placeholders(key, text);
        if (have != want)
            fault(key, QStringLiteral("placeholders [%1] where English has [%2]")
                           .arg(have.join(QLatin1Char(' ')), want.join(QLatin1Char(' '))));
    }
    return faults;
}

TEST(LanguageKeys, FaultsNameTheFileTheKeyAndWhatIsWrong) {
    const std::set<QString> program = {"tx.OK", "info.login_fail_s", "tx.PassWordRule", "msg.Exit"};
    const LanguageTexts english = {{"tx.OK", "OK"},
                                   {"info.login_fail_s", "Login failed: %s"},
                                   {"tx.PassWordRule", "From PL to 32 characters, PT kinds."},
                                   {"msg.Exit", "Exit?"}};
    EXPECT_TRUE(LanguageFileFaults("eng.lang", english, program, english).isEmpty());

    const struct {
        LanguageTexts texts;
        QString fault;
    } cases[] = {
        {{{"tx.OK", "OK"}, {"info.login_fail_s", "x %s"}, {"tx.PassWordRule", "PL PT"}},
         "Xx.lang: \"msg.Exit\": missing"},
        {{{"tx.OK", ""},
          {"info.login_fail_s", "x %s"},
          {"tx.PassWordRule", "PL PT"},
          {"msg.Exit", "?"}},
         "Xx.lang: \"tx.OK\": empty text"},
        {{{"tx.OK", "OK"},
          {"info.login_fail_s", "x %s"},
          {"tx.PassWordRule", "PL PT"},
          {"msg.Exit", "?"},
          {"tx.Ok", "OK"}},
         "Xx.lang: \"tx.Ok\": not used by the program"},
        {{{"tx.OK", "OK"},
          {"info.login_fail_s", "x %d"},
          {"tx.PassWordRule", "PL PT"},
          {"msg.Exit", "?"}},
         "Xx.lang: \"info.login_fail_s\": placeholders [%d] where English has [%s]"},
        {{{"tx.OK", "OK"},
          {"info.login_fail_s", "x"},
          {"tx.PassWordRule", "PL PT"},
          {"msg.Exit", "?"}},
         "Xx.lang: \"info.login_fail_s\": placeholders [] where English has [%s]"},
        {{{"tx.OK", "OK"},
          {"info.login_fail_s", "x %s"},
          {"tx.PassWordRule", "PT PL"},
          {"msg.Exit", "?"}},
         "Xx.lang: \"tx.PassWordRule\": placeholders [PT PL] where English has [PL PT]"},
        {{{"tx.OK", "OK"},
          {"info.login_fail_s", "x %s"},
          {"tx.PassWordRule", "PL PT"},
          {"msg.Exit", "100% ?"}},
         "Xx.lang: \"msg.Exit\": placeholders [%] where English has []"},
        {{{"tx.OK", "OK"},
          {"info.login_fail_s", "x %s %s"},
          {"tx.PassWordRule", "PL PT"},
          {"msg.Exit", "?"}},
         "Xx.lang: \"info.login_fail_s\": placeholders [%s %s] where English has [%s]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageFileFaults("Xx.lang", c.texts, program, english), QStringList{c.fault});
    // "PT" and "PL" are tokens of the password rule only.
    EXPECT_TRUE(LanguageFileFaults("Xx.lang",
                                   {{"tx.OK", "PT"},
                                    {"info.login_fail_s", "%s"},
                                    {"tx.PassWordRule", "PL/PT"},
                                    {"msg.Exit", "PL?"}},
                                   program, english)
                    .isEmpty());
}

// Every file of the language table holds every key the program uses, with a
// text, no key the program does not use, and the placeholders of the English
// text.
TEST(LanguageKeys, EveryLanguageFileHoldsExactlyTheProgramsKeys) {
    const QString sourceRoot = SourceRoot();
    const std::set<QString> keys = CollectProgramKeys(sourceRoot);
    // A scan that finds nothing proves nothing: the login-error table is known.
    ASSERT_EQ(keys.count(QStringLiteral("info.login_password_err")), 1u);

    const QString langDir = sourceRoot + QStringLiteral("/config/Lang/");
    const LanguageTexts english = ReadLanguageTexts(langDir + QStringLiteral("eng.lang"));
    for (const LanguageEntry& row : g_LanguageTable) {
        const QStringList faults = LanguageFileFaults(
            row.fileName, ReadLanguageTexts(langDir + row.fileName), keys, english);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
