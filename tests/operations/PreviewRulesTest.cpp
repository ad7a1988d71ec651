// The live-video window's rules without a window: view addresses, titles,
// where the window and its controls go, maximise and restore, and what each
// way out of the window does to the view.
#include <gtest/gtest.h>

#include <cstring>

#include "DialogResults.h"
#include "KXUrl.h"
#include "PreviewRules.h"

namespace {

using namespace preview;

TEST(PreviewRulesTest, StreamTypeGivesStreamNumberAndTitleText) {
    struct Case {
        int streamType;
        int number;
        const char* key;
    };
    for (const Case& c : {Case{2, 1, "tx.Main_stream"}, Case{3, 2, "tx.Sub_stream"},
                          Case{1, 1, nullptr}, Case{4, 1, nullptr}, Case{0, 1, nullptr}}) {
        SCOPED_TRACE(c.streamType);
        EXPECT_EQ(StreamNumber(c.streamType), c.number);
        if (c.key)
            EXPECT_STREQ(StreamTextKey(c.streamType), c.key);
        else
            EXPECT_EQ(StreamTextKey(c.streamType), nullptr);
    }
}

TEST(PreviewRulesTest, ViewAddressDoublesAtSignsAndLeavesOutAnEmptyPassword) {
    struct Case {
        const char* password;
        int streamType;
        const char* address;
    };
    for (const Case& c : {
             Case{"Secret#1", 2, "trox://admin:Secret#1@127.0.0.11:30001/mode=real&idc=1&ids=1"},
             Case{"Secret#1", 3, "trox://admin:Secret#1@127.0.0.11:30001/mode=real&idc=1&ids=2"},
             Case{"a@b@@c", 2, "trox://admin:a@@b@@@@c@127.0.0.11:30001/mode=real&idc=1&ids=1"},
             Case{"@", 3, "trox://admin:@@@127.0.0.11:30001/mode=real&idc=1&ids=2"},
             Case{"", 2, "trox://admin@127.0.0.11:30001/mode=real&idc=1&ids=1"},
             Case{"", 3, "trox://admin@127.0.0.11:30001/mode=real&idc=1&ids=2"},
         }) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(ViewAddress("admin", c.password, "127.0.0.11", 30001, c.streamType), c.address);
    }
}

TEST(PreviewRulesTest, NoUserNameOrPasswordChoosesTheHost) {
    for (const char* text : {"u@127.0.0.80:8080/", "@", "a@@b", "x@127.0.0.80", "p@127.0.0.80:1/ap=1"}) {
        for (const auto& [user, password] :
             {std::pair<std::string, std::string>{text, "pw"}, {"admin", text}, {text, ""}}) {
            SCOPED_TRACE(user + " / " + password);
            const CKXUrl url(ViewAddress(user, password, "127.0.0.11", 30001, 3).c_str());
            ASSERT_TRUE(url.IsValid());
            EXPECT_STREQ(url.GetHost(), "127.0.0.11");
            EXPECT_EQ(url.GetPort(), 30001);
            EXPECT_EQ(url.GetStream(), 2);
            // A ":" in a user name cannot be carried (the first one ends the
            // user), but it only spoils the login, never the host.
            if (user.find(':') == std::string::npos) {
                EXPECT_STREQ(url.GetPassword(), password.c_str());
            }
        }
    }
}

TEST(PreviewRulesTest, AddressSaysWhenTheDeviceGaveNoKey) {
    const std::string address = "trox://admin:x@127.0.0.10:30001/mode=real&idc=1&ids=1";
    EXPECT_EQ(AddressForKey(address, ""), address + "/ap=1");
    EXPECT_EQ(AddressForKey(address, "q7Lm2Xv9Rt4b"), address);
}

TEST(PreviewRulesTest, LauncherInsetsTheMainWindowsRectangle) {
    EXPECT_EQ(LauncherRect(QRect(100, 50, 1211, 700)), QRect(130, 70, 1151, 665));
    EXPECT_EQ(LauncherRect(QRect(0, 0, 800, 600)), QRect(30, 20, 740, 565));
}

TEST(PreviewRulesTest, LayoutPlacesTheBandControlsAndTheVideoBelowTheBand) {
    struct Case {
        const char* what;
        QSize logo;
        QRect logoRect, title;
    };
    for (const Case& c : {
             Case{"no logo", QSize(), QRect(10, 9, 32, 32), QRect(52, 15, 300, 20)},
             Case{"logo 40 x 30", QSize(40, 30), QRect(10, 10, 40, 30), QRect(60, 15, 300, 20)},
             Case{"logo 33 x 33", QSize(33, 33), QRect(10, 9, 33, 33), QRect(53, 15, 300, 20)},
         }) {
        SCOPED_TRACE(c.what);
        const Layout l = LayoutFor(QSize(1151, 665), c.logo);
        EXPECT_EQ(l.video, QRect(0, 50, 1151, 615));
        EXPECT_EQ(l.close, QRect(1125, 4, 20, 20));
        EXPECT_EQ(l.maximise, QRect(1103, 4, 20, 20));
        EXPECT_EQ(l.minimise, QRect(1081, 4, 20, 20));
        EXPECT_EQ(l.logo, c.logoRect);
        EXPECT_EQ(l.title, c.title);
    }
}

TEST(PreviewRulesTest, MaximiseThenRestoreReturnsToTheExactRectangle) {
    const QRect start(130, 70, 1151, 665);
    const QRect work(0, 0, 1920, 1040);
    MaximiseState state(start);

    // The user moved the window since it opened: restore goes back to where
    // it was when maximised, not to where it opened.
    const QRect moved(200, 90, 1151, 665);
    EXPECT_EQ(state.Toggle(moved, work), work);
    EXPECT_TRUE(state.Maximised());
    EXPECT_EQ(state.WindowRect(), work);
    EXPECT_EQ(state.SavedRect(), moved);

    EXPECT_EQ(state.Toggle(work, work), moved);
    EXPECT_FALSE(state.Maximised());
    EXPECT_EQ(state.WindowRect(), moved);

    // Without a monitor to fill nothing changes; a restore needs none.
    EXPECT_EQ(state.Toggle(moved, std::nullopt), std::nullopt);
    EXPECT_FALSE(state.Maximised());
    EXPECT_EQ(state.WindowRect(), moved);
    ASSERT_TRUE(state.Toggle(moved, work));
    EXPECT_EQ(state.Toggle(work, std::nullopt), moved);
}

TEST(PreviewRulesTest, EveryWayThatEndsTheWindowTakesTheViewDown) {
    struct Case {
        WayOut way;
        const char* what;
        bool ends;
        int result;
        bool stops;
    };
    for (const Case& c : {
             Case{WayOut::CloseButton, "close button", true, IDOK, true},
             Case{WayOut::SystemClose, "window system", true, IDCANCEL, true},
             Case{WayOut::LanguageChanged, "language", true, IDCANCEL, true},
             Case{WayOut::Destroyed, "destroyed", false, 0, true},
             Case{WayOut::EnterOrEscape, "Enter or Escape", false, 0, false},
         }) {
        SCOPED_TRACE(c.what);
        const ExitPlan plan = PlanFor(c.way);
        EXPECT_EQ(plan.endsWindow, c.ends);
        if (c.ends) {
            EXPECT_EQ(plan.result, c.result);
        }
        EXPECT_EQ(plan.stopsView, c.stops);
    }
}

}  // namespace
