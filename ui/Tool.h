// Small helpers shared by the windows of every part of the program: text
// conversion between wide text, the ANSI code page and UTF-8, edit limiters
// run on every change of an edit's text, number parsing, the checked-item
// count of a tree, the per-user data folder, the allowed-character check and
// the Sealword client that unscrambles texts of any length.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

class QLineEdit;
class QTreeWidget;

// The running program's folder, always ending with "/".
QString GetExeDirectory();

class Tool {
public:
    virtual ~Tool() = default;

    static bool WideToAnsi(const QString& in, std::string& out);
    static bool WideToUtf8(const QString& in, std::string& out);
    static bool WideToMultiByte(const QString& in, std::string& out, unsigned codePage);
    // Invalid UTF-8 becomes U+FFFD.
    static bool Utf8ToWide(QString& out, const std::string& in);
    // The ANSI form of texts of up to kBoundedChars - 1 characters.
    static constexpr int kBoundedChars = 32010;
    static bool WideToAnsiBounded(const QString& in, std::string& out);

    // Dotted address in host order (first octet in the top byte);
    // 0xFFFFFFFF for text that is no address.
    static uint32_t IpTextToHostOrder(const QString& text);

    // strtoll rules (blanks, sign, digits of the base, stop at the first other
    // character, no digits gives 0); the low 32 bits as a signed number.
    static bool ParseInt(const QString& text, int* out, int base);
    // The same signed 32-bit value widened to 64 bits.
    static bool ParseInt64(const QString& text, int64_t* out, int base);

    // Keeps a number edit within [min, max]; run on every change of its text.
    static void ClampEditNumber(QLineEdit* edit, uint64_t min, uint64_t max);
    // The text a number edit must show for [min, max], or the text itself when
    // it may stay. A number beyond the range, however long, counts as above it.
    static QString ClampedNumberText(const QString& text, uint64_t min, uint64_t max);
    // Trims trailing blanks and keeps the text within 256 UTF-8 bytes.
    static void LimitEditUtf8Bytes(QLineEdit* edit);
    // Keeps the text within kEditAnsiBytes bytes of the ANSI code page
    // (AnsiBytesPrefix); run on every change of its text, the first included.
    static constexpr int kEditAnsiBytes = 19;
    static void LimitEditAnsiBytes(QLineEdit* edit);
    // The longest prefix of whole characters of text whose ANSI form fits in
    // limit bytes: the text itself when it fits, and never a cut inside a
    // character (a surrogate pair or a multi-byte character of the code page).
    static QString AnsiBytesPrefix(const QString& text, int limit);

    // Checked children of the first top-level item; true when there is one.
    static bool CountCheckedTreeItems(QTreeWidget* tree, int* count);

    // 1: out = the per-user data folder ("…/Fleetwarden/", not created);
    // -1: none found, out unchanged.
    static int GetDataFolder(std::string& out);
    // Writes the QR picture of text (at most 127 bytes, never cut) to
    // MakeQrTempPath(folder) at version 4 or higher and sets path to it.
    // False when the text cannot be encoded or the file not written: the
    // file may then be an earlier picture and must not be shown.
    static bool MakeQrBitmap(const std::string& text, const std::string& folder, std::string& path);
    static bool IsDirectory(const char* utf8Path);
    // path with "." and suffix appended, unless its name already ends in
    // that suffix in any letter case ("a.COI" stays); an empty path stays
    // empty. A file named otherwise would be hidden by the "*.suffix" filter
    // of the dialog that opens it again.
    static QString WithFileSuffix(const QString& path, const QString& suffix);

    // True when text is not empty and holds only allowed characters. Otherwise
    // false, and firstIllegal (when given) receives the first character that is
    // not allowed (empty for an empty text).
    static bool CheckIllegalChars(const std::string& text, std::string* firstIllegal = nullptr);

    // 1: text replaced by the unscrambled text (UTF-8); -1: text unchanged.
    static int DecryptText(std::string& text);

    // Web-CGI of a device (address, user and password in UTF-8). Four
    // addresses are tried in turn: http and https of "/rmlcgi", then of
    // "/rmlcgi/passwordencryption".
    // True when the device's web service answers over http, false for https.
    static bool ProbeCgiHttp(const std::string& address, const std::string& user,
                             const std::string& password, int httpPort, int httpsPort);
    // The device's password-encryption key; empty when it gives none.
    static std::string GetCgiPasswordKey(const std::string& address, int httpsPort,
                                         const std::string& user, const std::string& password,
                                         int httpPort);

    // Loads the language file of table row index (0..25) from
    // exeDir + "Config File/Lang/", or "eng.lang" when that file is missing.
    static void LoadLanguageByIndex(int index, const QString& exeDir);
    // text = the language text of a device-login error code; other codes
    // leave text unchanged.
    static void GetLoginErrorText(int code, QString& text);
};
