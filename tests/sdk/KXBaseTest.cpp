/*
 * Checks how CKXUrl takes an address apart and how KXPrintf writes its log lines. The address
 * tests parse literal texts, or texts joined from awkward user names and passwords, and compare
 * what the getters return. The joined ones are also written out without the password and parsed a
 * second time, so that the parser and the writer are held to the same rules. The log tests point
 * the environment variable FW_KXLOG_FILE at a temporary file, make their calls, unset the variable
 * and then read the file back.
 */
#include "KXBase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An address and the parts expected from it. A user or password that the address lacks is expected
// as an empty string, not null, and a missing path as "/". Where the text gives no port, the
// scheme's own is expected: 80 for http, 443 for https.
struct UrlCase {
    const char* text;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    int port;
    const char* path;
};

TEST(CKXUrl, ParsesTheAddressesTheProgramBuilds) {
    const UrlCase cases[] = {
        {"trox://admin:pw@127.0.0.5:34567/", "trox", "admin", "pw", "127.0.0.5", 34567, "/"},
        {"trox://admin@127.0.0.5:34567/", "trox", "admin", "", "127.0.0.5", 34567, "/"},
        {"trox://admin:a@@b@127.0.0.5:34567/", "trox", "admin", "a@b", "127.0.0.5", 34567, "/"},
        {"trox://admin:@@@@@127.0.0.5:1/", "trox", "admin", "@@", "127.0.0.5", 1, "/"},
        {"trox://admin:p@@@127.0.0.5:1/", "trox", "admin", "p@", "127.0.0.5", 1, "/"},
        {"trox://admin:p:w/x@127.0.0.5:1/", "trox", "admin", "p:w/x", "127.0.0.5", 1, "/"},
        {"http://admin:pw@10.1.2.3:8080/rmlcgi", "http", "admin", "pw", "10.1.2.3", 8080,
         "/rmlcgi"},
        {"https://admin@10.1.2.3:443/rmlcgi/passwordencryption", "https", "admin", "", "10.1.2.3",
         443, "/rmlcgi/passwordencryption"},
        {"http://u:p@host/rmlcgi", "http", "u", "p", "host", 80, "/rmlcgi"},
        {"HTTPS://host", "https", "", "", "host", 443, "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CKXUrl url(c.text);
        ASSERT_TRUE(url.IsValid());
        EXPECT_STREQ(url.GetScheme(), c.scheme);
        EXPECT_STREQ(url.GetUser(), c.user);
        EXPECT_STREQ(url.GetPassword(), c.password);
        EXPECT_STREQ(url.GetHost(), c.host);
        EXPECT_EQ(url.GetPort(), c.port);
        EXPECT_STREQ(url.GetPath(), c.path);
        EXPECT_STREQ(url.GetText().c_str(), c.text);
    }
}

// A trox address must name its port, as that scheme has no default here. A port has to be all
// digits and no more than 65535, so "12a", 70000 and nothing after the ":" are refused. After a
// refusal the getters must still answer, with an empty host and port 0, and a null text counts as
// a refusal as well.
TEST(CKXUrl, RefusesWhatIsNoAddress) {
    const char* bad[] = {"",           "nothing",        "://host:1/",      "trox://host/",
                         "trox://:1/", "trox://u:p@:1/", "trox://h:70000/", "trox://h:12a/",
                         "trox://h:/", "tr ox://h:1/"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        CKXUrl url(text);
        EXPECT_FALSE(url.IsValid());
        EXPECT_STREQ(url.GetHost(), "");
        EXPECT_EQ(url.GetPort(), 0);
    }
    CKXUrl none(nullptr);
    EXPECT_FALSE(none.IsValid());
}

TEST(CKXUrl, ReadsLiveViewParameters) {
    CKXUrl main("trox://admin:pw@127.0.0.5:34567/mode=real&idc=1&ids=1");
    EXPECT_TRUE(main.IsRealMode());
    EXPECT_EQ(main.GetChannel(), 1);
    EXPECT_EQ(main.GetStream(), 1);
    EXPECT_FALSE(main.HasNoPasswordKey());

    // The value of ids ends at the "/", so "ids=2/ap=1" gives stream 2 and ap is read as a
    // parameter of its own.
    CKXUrl sub("trox://admin@127.0.0.5:34567/mode=real&idc=3&ids=2/ap=1");
    EXPECT_TRUE(sub.IsRealMode());
    EXPECT_EQ(sub.GetChannel(), 3);
    EXPECT_EQ(sub.GetStream(), 2);
    EXPECT_TRUE(sub.HasNoPasswordKey());
    EXPECT_EQ(sub.GetParam("missing"), nullptr);

    CKXUrl plain("trox://admin:pw@127.0.0.5:34567/");
    EXPECT_FALSE(plain.IsRealMode());
    // Without an ids parameter the stream is 0, which differs from the 1 and 2 given above.
    EXPECT_EQ(plain.GetStream(), 0);
}

TEST(CKXUrl, TextWithoutPasswordIsSafeToLog) {
    // The password here is "s3cr@t". Cutting at the first "@" would leave "@t" behind in the
    // logged text.
    CKXUrl url("http://admin:s3cr@@t@127.0.0.5:8080/rmlcgi");
    const std::string text = url.GetTextWithoutPassword().str();
    EXPECT_EQ(text, "http://admin@127.0.0.5:8080/rmlcgi");
    EXPECT_EQ(text.find("s3cr"), std::string::npos);
}

// However a user name or password is spelt, the address reaches the host
// and path its writer put last, and the password stays out of the path and
// out of the logged form.
TEST(CKXUrl, NoUserNameOrPasswordChoosesTheHostOrReachesThePath) {
    const std::string users[] = {"admin",
                                 "u@127.0.0.80:8080/",
                                 "u@@127.0.0.80:8080/",
                                 "@",
                                 "@@",
                                 "u@",
                                 "@u",
                                 "/",
                                 "?x",
                                 "#f",
                                 "%40%3A",
                                 "a b",
                                 "u:x@127.0.0.80:1/",
                                 ":"};
    const std::string passwords[] = {
        "",        "pw",  "p@127.0.0.80:8080/",        "@", "@@", "@@@", ":", "/", "?q=1", "#frag",
        "%2F%40%", "x@h", "a/b@127.0.0.80:1/mode=real"};
    for (const std::string& user : users) {
        for (const std::string& password : passwords) {
            for (const bool doubled : {true, false}) {
                // Undoubled: a writer that forgot to double the "@"s still reaches its host.
                const auto escape = [&](const std::string& t) {
                    return doubled ? CKXUrl::DoubleAts(t) : t;
                };
                std::string text = "trox://" + escape(user);
                // An empty password is left out together with its ":", so the user name alone is
                // tried as well.
                if (!password.empty()) text += ":" + escape(password);
                text += "@127.0.0.5:34567/rmlcgi";
                SCOPED_TRACE(text);
                const CKXUrl url(text.c_str());
                ASSERT_TRUE(url.IsValid());
                EXPECT_STREQ(url.GetHost(), "127.0.0.5");
                EXPECT_EQ(url.GetPort(), 34567);
                EXPECT_STREQ(url.GetPath(), "/rmlcgi");
                if (doubled && user.find(':') == std::string::npos) {
                    EXPECT_EQ(url.GetUser(), user);
                    EXPECT_EQ(url.GetPassword(), password);
                }

                const std::string logged = url.GetTextWithoutPassword().str();
                // Passwords made only of signs such as "@" or ":" occur in the address anyway, so
                // finding them would prove nothing. The search is kept to those with one of these
                // letters, and to those the user name doesn't itself contain.
                const bool telling = password.find_first_of("pqxa") != std::string::npos;
                if (telling && user.find(password) == std::string::npos) {
                    EXPECT_EQ(logged.find(password), std::string::npos) << logged;
                }
                // The logged form must be an address again with the same user, host, port and
                // path, which fails if an "@" in the user name is not written in a way the parser
                // can undo.
                const CKXUrl again(logged.c_str());
                ASSERT_TRUE(again.IsValid()) << logged;
                EXPECT_STREQ(again.GetUser(), url.GetUser()) << logged;
                EXPECT_STREQ(again.GetHost(), url.GetHost()) << logged;
                EXPECT_EQ(again.GetPort(), url.GetPort()) << logged;
                EXPECT_STREQ(again.GetPath(), url.GetPath()) << logged;
            }
        }
    }
}

TEST(CKXUrl, ReassignmentForgetsTheOldAddress) {
    CKXUrl url("trox://admin:pw@127.0.0.5:34567/mode=real&idc=1&ids=1");
    // This address has no user, password or mode, so anything the getters still return for them
    // would be left over from the first one.
    url = "trox://127.0.0.6:1/";
    EXPECT_TRUE(url.IsValid());
    EXPECT_STREQ(url.GetUser(), "");
    EXPECT_STREQ(url.GetPassword(), "");
    EXPECT_FALSE(url.IsRealMode());
    url = "garbage";
    EXPECT_FALSE(url.IsValid());
    EXPECT_STREQ(url.GetHost(), "");
}

TEST(KXPrintf, WritesOneLinePerCallToTheNamedFile) {
    // mkstemp writes the name it picked over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/kxlogXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("FW_KXLOG_FILE", path, 1);
    KXPrintf("<----- <%s> Send nLenPacket = %d ----->\n", "ActivateDlg::ActivateDevice", 690);
    KXPrintf("---------------------->KXCGIConfigGetKey(%d):%s", 400, "http://admin@h:80/rmlcgi");
    // Unset before the file is read, so that later calls in this process don't go to a file that
    // is about to be removed.
    unsetenv("FW_KXLOG_FILE");

    // The process that logged is still running, so a line kept back in a buffer would be missing
    // here. Each text must have reached the file by the time its call returned.
    std::ifstream in(path);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    // The first text ends in a newline and the second doesn't, yet both must make one line; a
    // blank line between them or after them would show up here.
    EXPECT_FALSE(std::getline(in, third));
    EXPECT_NE(first.find("<----- <ActivateDlg::ActivateDevice> Send nLenPacket = 690 ----->"),
              std::string::npos);
    EXPECT_NE(second.find("KXCGIConfigGetKey(400):http://admin@h:80/rmlcgi"), std::string::npos);
    std::remove(path);
}

// A text longer than the log's own line buffer, and texts that end in
// newlines, keep their form: the stamp, the text without its newlines, one
// line each.
TEST(KXPrintf, LongTextsAndTrailingNewlinesMakeOneStampedLineEach) {
    char path[] = "/tmp/kxlogXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("FW_KXLOG_FILE", path, 1);
    const std::string text(3000, 'x');
    KXPrintf("%s", text.c_str());
    KXPrintf("============>progress:%d\n\n", 42);
    KXPrintf("%s", "");
    unsetenv("FW_KXLOG_FILE");

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    const std::string bodies[] = {text, "============>progress:42", ""};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        // "[KX hh:mm:ss.mmm] " then the text.
        ASSERT_EQ(lines[i].size(), 18 + bodies[i].size());
        EXPECT_EQ(lines[i].substr(0, 4), "[KX ");
        // The stamp has fixed places: "[KX " fills 0 to 3, the hours 4 and 5, the minutes 7 and 8,
        // the seconds 10 and 11, the milliseconds 13 to 15. The signs between are at 6, 9 and 12,
        // and "] " at 16 and 17 puts the text at 18.
        for (size_t at : {4u, 5u, 7u, 8u, 10u, 11u, 13u, 14u, 15u})
            EXPECT_TRUE(lines[i][at] >= '0' && lines[i][at] <= '9') << at;
        EXPECT_EQ(lines[i].substr(6, 1) + lines[i].substr(9, 1) + lines[i].substr(12, 1), "::.");
        EXPECT_EQ(lines[i].substr(16), "] " + bodies[i]);
    }
    std::remove(path);
}

}  // namespace
