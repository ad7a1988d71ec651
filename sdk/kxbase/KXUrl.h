// A device address as the KX libraries take it (UTF-8 text):
//
//   scheme://user:password@host:port/path
//   scheme://user@host:port/path          (empty password)
//   scheme://host:port/path               (no credentials)
//
// Every "@" in the user and in the password is written doubled ("@@"; see
// DoubleAts). The credentials end at the last "@" that is followed by
// a host (letters, digits, "." and "-"), an optional ":port" and the end of
// the text or the "/" that starts the path, so no user name or password can
// choose the host or reach the path. The user is taken up to the first ":"
// and cannot itself hold one. Nothing is percent-decoded. The path keeps its
// leading "/" and holds no "@". Paths of
// the form "/name=value&name=value" carry parameters, and further parameters
// may follow after another "/":
//
//   trox://admin:pw@127.0.0.5:34567/mode=real&idc=1&ids=2/ap=1
//
// mode=real asks for live video, idc is the channel, ids the stream (1 main,
// 2 sub) and ap=1 says the device gave no password key. A missing port is 80
// for http and 443 for https; the other schemes need one.
#pragma once

#include "KXBaseExport.h"
#include "KXString.h"

#include <string>
#include <utility>
#include <vector>

class KXBASE_API CKXUrl {
public:
    CKXUrl() = default;
    explicit CKXUrl(const char* text);
    CKXUrl& operator=(const char* text);

    // False when the text did not parse; every getter then gives empty or 0.
    bool IsValid() const { return valid_; }
    // The text as given.
    const CKXString& GetText() const { return text_; }
    // text with every "@" doubled: how a user name or password is written
    // into an address.
    static std::string DoubleAts(const std::string& text);

    // The address without its password: safe for a log line; it parses back
    // to the same user, host, port and path.
    CKXString GetTextWithoutPassword() const;

    const char* GetScheme() const { return scheme_.c_str(); }
    const char* GetUser() const { return user_.c_str(); }
    // The password with "@@" turned back into "@".
    const char* GetPassword() const { return password_.c_str(); }
    const char* GetHost() const { return host_.c_str(); }
    int GetPort() const { return port_; }
    const char* GetPath() const { return path_.c_str(); }

    // The value of a path parameter, or nullptr when the path has none of that name.
    const char* GetParam(const char* name) const;
    bool IsRealMode() const;
    int GetChannel() const;         // idc, 0 when absent
    int GetStream() const;          // ids, 0 when absent
    bool HasNoPasswordKey() const;  // ap=1

private:
    bool Parse(const std::string& text);
    void Clear();

    CKXString text_;
    bool valid_ = false;
    std::string scheme_;
    std::string user_;
    std::string password_;
    bool hasPassword_ = false;
    std::string host_;
    int port_ = 0;
    std::string path_;
    std::vector<std::pair<std::string, std::string>> params_;
};
