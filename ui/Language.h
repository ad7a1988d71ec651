// The text service: every visible text of the program is looked up by key in
// the language file of the current language, and the built-in table of the 26
// languages the program knows.
//
// Language files ("*.lang" under "Config File/Lang/") are INI files with one
// section [String] of key=text lines. The line is split at its first "=";
// nothing is trimmed, so blanks and case are part of the key ("tx.Ok" and
// "tx.OK" are two keys). When a key comes twice the first line wins. The file
// may be UTF-16 LE or UTF-8 with a byte-order mark, or else in the ANSI code
// page.
//
// Keys spelled in code: write them as string literals in the GetText or
// CLanguage::Text call, or, where a key is held in a table or handed to a
// helper before the lookup, wrap its literal in the LANGKEY macro. The key
// check among the tests collects these forms and fails when
// config/Lang/eng.lang or chs.lang lacks one of them.
#pragma once

#include <QString>
#include <map>

// Marks a literal as a language key for the key check; it is the literal itself.
#define LANGKEY(key) key

struct LanguageEntry {
    int index;
    QString code;
    QString displayName;  // the language's own name, kept in the configuration's `Default`
    QString fileName;     // the file's name in "Config File/Lang/"
};

constexpr int kLanguageCount = 26;

// Key to text, ordered by case-sensitive comparison of UTF-16 code units.
using LanguageTexts = std::map<QString, QString>;

// The texts of the [String] section of a language file (empty when the file
// is missing), by the rules above.
LanguageTexts ReadLanguageTexts(const QString& path);

// Row order is the language index used everywhere (configuration, settings
// window, UM_LANGUAGE_CHANGED).
extern const LanguageEntry g_LanguageTable[kLanguageCount];

// Right-to-left languages (Arabic, Persian, Hebrew) keep the program's
// left-to-right windows: every window is laid out by fixed rectangles, so a
// mirrored layout direction would turn the parts Qt mirrors (lists, headers,
// scroll bars, aligned labels) and leave the rest where it is. Their texts
// are drawn in their own reading order instead (TextDirectionOf).
bool IsRightToLeftLanguage(const LanguageEntry& row);

// The direction a shown text is laid out in: right to left when the loaded
// language reads right to left and the text holds a right-to-left letter, so
// that a closing full stop sits on the left, "HTTP" comes after the word
// "port" and a %s filled in stays where the sentence has it; left to right
// otherwise, which keeps addresses, MACs and the texts of a left-to-right
// language as they are. The texts themselves stay as the file has them: no
// direction marks, which a font may lack and so swap the whole text's font.
Qt::LayoutDirection TextDirectionOf(const QString& text);

// One instance per thread that asked for one; all of them look texts up in one
// table shared by the whole process. A load builds a new table and swaps it in
// whole, so a lookup on another thread sees the complete old or the complete
// new table, never a half-filled one.
class CLanguage {
public:
    // The calling thread's instance, created on its first call and kept until
    // the process ends; null only when it could not be created.
    static CLanguage* GetInstance();
    // How a failed creation is reported: the shell shows a system box ("new
    // CLanguage() error!"); unset, the text goes to the error stream.
    static void (*s_reportInstanceFailure)();

    // Loads the [String] section of the file at path into the shared table.
    // Without force, a path equal (case-sensitively) to the one this instance
    // loaded last is not read again. A missing file gives an empty table and
    // still succeeds; false only when the table could not be built (the old
    // texts stay).
    // The file named as a right-to-left row of the table makes the loaded
    // language read right to left (IsRightToLeft).
    bool LoadLanguageFile(const QString& path, bool force);

    // The text of key, or key itself when it is missing or its text is empty.
    static QString GetText(const QString& key);
    // GetText of a key held as a C string, the form keys take in code and
    // tables. The key is read as UTF-8 (the encoding of our sources), so a
    // key outside ASCII is found as it is written.
    static QString Text(const char* utf8Key);
    // Whether the loaded language reads right to left; set with each load's
    // table.
    static bool IsRightToLeft();

    const QString& path() const { return m_strPath; }

private:
    CLanguage() = default;

    QString m_strPath;
};
