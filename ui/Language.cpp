#include "Language.h"

#include <QFile>
#include <QFileInfo>
#include <QStringView>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

#include "CodePage.h"

const LanguageEntry g_LanguageTable[kLanguageCount] = {
    {0, QStringLiteral("En"), QStringLiteral("English"), QStringLiteral("eng.lang")},
    {1, QStringLiteral("Chs"), QStringLiteral("简体中文"), QStringLiteral("chs.lang")},
    {2, QStringLiteral("Cht"), QStringLiteral("繁体中文"), QStringLiteral("Cht.lang")},
    {3, QStringLiteral("It"), QStringLiteral("Italiano"), QStringLiteral("It.lang")},
    {4, QStringLiteral("Sp"), QStringLiteral("Español"), QStringLiteral("Sp.lang")},
    {5, QStringLiteral("Jp"), QStringLiteral("日本語"), QStringLiteral("Jp.lang")},
    {6, QStringLiteral("Ru"), QStringLiteral("Русский"), QStringLiteral("Ru.lang")},
    {7, QStringLiteral("Fr"), QStringLiteral("Français"), QStringLiteral("Fr.lang")},
    {8, QStringLiteral("Ge"), QStringLiteral("Deutsch"), QStringLiteral("Ge.lang")},
    {9, QStringLiteral("Por"), QStringLiteral("Portugal"), QStringLiteral("Por.lang")},
    {10, QStringLiteral("Tu"), QStringLiteral("Türkçe"), QStringLiteral("Tr.lang")},
    {11, QStringLiteral("Pol"), QStringLiteral("Polski"), QStringLiteral("Pol.lang")},
    {12, QStringLiteral("Ro"), QStringLiteral("România"), QStringLiteral("Ro.lang")},
    {13, QStringLiteral("Hu"), QStringLiteral("Magyar"), QStringLiteral("Hu.lang")},
    {14, QStringLiteral("Fi"), QStringLiteral("Suomi"), QStringLiteral("Fi.lang")},
    {15, QStringLiteral("Es"), QStringLiteral("Eesti"), QStringLiteral("Es.lang")},
    {16, QStringLiteral("Ko"), QStringLiteral("한국어"), QStringLiteral("Ko.lang")},
    {17, QStringLiteral("Fa"), QStringLiteral("فارسی"), QStringLiteral("fa.lang")},
    {18, QStringLiteral("Da"), QStringLiteral("Dansk"), QStringLiteral("Da.lang")},
    {19, QStringLiteral("Bu"), QStringLiteral("България"), QStringLiteral("Bu.lang")},
    {20, QStringLiteral("Ar"), QStringLiteral("في اللغة العربية"), QStringLiteral("Ar.lang")},
    {21, QStringLiteral("Cs"), QStringLiteral("Čeština"), QStringLiteral("Cs.lang")},
    {22, QStringLiteral("Sk"), QStringLiteral("slovaščina"), QStringLiteral("Sk.lang")},
    {23, QStringLiteral("Hbr"), QStringLiteral("עברית"), QStringLiteral("Hbr.lang")},
    {24, QStringLiteral("el"), QStringLiteral("Ελληνικά"), QStringLiteral("el.lang")},
    {25, QStringLiteral("Thai"), QStringLiteral("ไทย"), QStringLiteral("Thai.lang")},
};

namespace {

using TextTable = LanguageTexts;

// At most this many characters of the [String] section are taken, the
// terminating zeros of the lines and of the section included.
constexpr qsizetype kSectionChars = 1048576;

// Never destroyed: worker threads may still look texts up while the process
// ends, and the instances live until then by design.
struct Shared {
    std::mutex tableLock;  // guards the pointer only; a table never changes once shared
    std::shared_ptr<const TextTable> table = std::make_shared<const TextTable>();
    // The table's language, set with the table under tableLock; read without
    // it on every text drawn.
    std::atomic<bool> rightToLeft{false};
    std::mutex instanceLock;
    std::unordered_map<std::thread::id, std::unique_ptr<CLanguage>> instances;
};

Shared& shared() {
    static Shared* s = new Shared;
    return *s;
}

std::shared_ptr<const TextTable> CurrentTable() {
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.tableLock);
    return s.table;
}

QString DecodeLanguageFile(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2),
                       (bytes.size() - 2) / 2);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return platform::FromAnsi(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool IsSectionLine(QStringView line) {
    return line.trimmed().startsWith(QLatin1Char('['));
}

bool IsStringSection(QStringView line) {
    const QStringView trimmed = line.trimmed();
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    const QStringView name = close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1);
    return name.trimmed().compare(QLatin1String("String"), Qt::CaseInsensitive) == 0;
}

// Hands take() the lines of the first [String] section of content as a
// profile section read returns them: empty lines and ";" comments left out,
// at most kSectionChars in all. Each line is a view into content: nothing is
// copied until a text is kept.
template <typename Take>
void ForEachStringSectionLine(QStringView content, Take take) {
    bool inSection = false;
    qsizetype room = kSectionChars - 1;  // the section's closing zero
    for (QStringView line : content.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (IsSectionLine(line)) {
            if (inSection) break;
            inSection = IsStringSection(line);
            continue;
        }
        if (!inSection) continue;
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) continue;
        if (line.size() + 1 > room) {
            if (room > 1) take(line.left(room - 1));
            break;
        }
        take(line);
        room -= line.size() + 1;
    }
}

void ReportInstanceFailure() {
    if (CLanguage::s_reportInstanceFailure)
        CLanguage::s_reportInstanceFailure();
    else
        std::fputs("new CLanguage() error!\n", stderr);
}

}  // namespace

void (*CLanguage::s_reportInstanceFailure)() = nullptr;

bool IsRightToLeftLanguage(const LanguageEntry& row) {
    return row.code == QLatin1String("Ar") || row.code == QLatin1String("Fa") ||
           row.code == QLatin1String("Hbr");
}

Qt::LayoutDirection TextDirectionOf(const QString& text) {
    if (!CLanguage::IsRightToLeft()) return Qt::LeftToRight;
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirR || d == QChar::DirAL) return Qt::RightToLeft;
    }
    return Qt::LeftToRight;
}

namespace {

bool IsRightToLeftFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    for (const LanguageEntry& row : g_LanguageTable)
        if (row.fileName == name) return IsRightToLeftLanguage(row);
    return false;
}

}  // namespace

LanguageTexts ReadLanguageTexts(const QString& path) {
    LanguageTexts texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return texts;
    // The lines are views into the decoded file; only the keys and texts
    // kept are copied out of it.
    const QString content = DecodeLanguageFile(file.readAll());
    ForEachStringSectionLine(content, [&texts](QStringView line) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) return;
        // The first text of a key that comes twice stays.
        const auto [it, inserted] = texts.try_emplace(line.left(eq).toString());
        if (inserted) it->second = line.mid(eq + 1).toString();
    });
    return texts;
}

CLanguage* CLanguage::GetInstance() {
    Shared& s = shared();
    {
        std::lock_guard<std::mutex> lock(s.instanceLock);
        auto& slot = s.instances[std::this_thread::get_id()];
        if (!slot) slot.reset(new (std::nothrow) CLanguage);
        if (slot) return slot.get();
        s.instances.erase(std::this_thread::get_id());
    }
    // Shown after the lock is released: the GUI thread may be asking for its
    // own instance while a worker waits for the box.
    ReportInstanceFailure();
    return nullptr;
}

bool CLanguage::LoadLanguageFile(const QString& path, bool force) {
    if (!force && path == m_strPath) return true;
    m_strPath = path;
    std::shared_ptr<const TextTable> table;
    try {
        table = std::make_shared<const TextTable>(ReadLanguageTexts(path));
    } catch (const std::bad_alloc&) {
        return false;
    }
    Shared& s = shared();
    const bool rightToLeft = IsRightToLeftFile(path);
    std::lock_guard<std::mutex> lock(s.tableLock);
    s.table.swap(table);
    s.rightToLeft.store(rightToLeft, std::memory_order_relaxed);
    // The old table is released after the lock, by `table` going out of scope
    // (or later, by the last lookup still holding it).
    return true;
}

QString CLanguage::GetText(const QString& key) {
    const std::shared_ptr<const TextTable> table = CurrentTable();
    const auto it = table->find(key);
    if (it != table->end() && !it->second.isEmpty()) return it->second;
    return key;
}

bool CLanguage::IsRightToLeft() {
    return shared().rightToLeft.load(std::memory_order_relaxed);
}

QString CLanguage::Text(const char* utf8Key) {
    return GetText(QString::fromUtf8(utf8Key ? utf8Key : ""));
}
