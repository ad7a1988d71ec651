// INI ("profile") files with the semantics the program relies on from the
// Windows profile functions: section and key names compare without case,
// blanks around values are removed, a missing file, section or key gives the
// default, a value is cut to bufferChars - 1 characters. Files may be in the
// ANSI code page (see CodePage.h), UTF-8 with a byte-order mark, or UTF-16 LE
// with a byte-order mark; a write keeps the file's encoding.
//
// A write changes only its key's line (or adds the key at the end of its
// section, or the section at the end of the file), keeps every other line,
// comment and section as it was, creates the file (not its folders) when it is
// missing, and replaces the file atomically. A write that would give the file
// the bytes it holds leaves it untouched.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

// The value of key in section, or def when the file, section or key is
// missing. A value wrapped in one pair of matching quotes loses them.
// At most bufferChars - 1 characters are returned (bufferChars >= 1).
QString GetProfileString(const QString& section, const QString& key, const QString& def,
                         const QString& path, int bufferChars = 1500);

// The key's value read as an integer: blanks, an optional sign, then decimal
// digits (or hexadecimal after "0x"); a value without digits gives 0. A missing
// or empty value gives def.
int GetProfileInt(const QString& section, const QString& key, int def, const QString& path);

// The key names of a section in file order (empty when missing).
QStringList GetProfileKeys(const QString& section, const QString& path);

// Sets key in section to value. Returns false when the file cannot be read or
// written; the file is then unchanged.
bool WriteProfileString(const QString& section, const QString& key, const QString& value,
                        const QString& path);

struct ProfileData;

// While a batch lives, the lookups of its file on this thread read the file
// once, at the first of them, instead of once each: a run of keys read
// together (a start reads some forty) sees one state of the file. A write
// through WriteProfileString on this thread is seen by the lookups after it.
// Batches nest; other files and other threads read as usual.
class ProfileBatch {
public:
    explicit ProfileBatch(const QString& path);
    ~ProfileBatch();
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;

    // The file parsed (see Profile.cpp); exists is false for a missing file,
    // null for one that cannot be read.
    std::shared_ptr<const ProfileData> Data(const QString& path, bool* exists);
    // Makes this thread's batches of path read it again.
    static void Forget(const QString& path);

private:
    QString m_path;
    ProfileBatch* m_outer;
    std::shared_ptr<const ProfileData> m_data;
    bool m_exists = false;
    bool m_read = false;
};

}  // namespace platform
