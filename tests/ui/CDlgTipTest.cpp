/*
 * Checks the message box both as callers see it, through the result of DoModal or Message, and as
 * a window with buttons, keys and a picture. The first two tests install a scripted responder,
 * which takes the place of the window, hands out the pushed answers in order and records what was
 * asked. The third opens real boxes and works them from a timer, because DoModal does not return
 * until the box is ended. The last builds the window directly and looks at its picture without
 * running it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <future>
#include <thread>

#include "CDlgTip.h"
#include "CxSkinButton.h"
#include "ModalResponder.h"
#include "WindowTest.h"

namespace {

using fwtest::Find;

// Runs f on the box that opens next, once it is up.
void OnNextBox(std::function<void(CDlgTipWindow*)> f) {
    // Has to be called before DoModal, which blocks the caller: the timer then fires inside the
    // box's own event loop. It looks every 10 ms until a visible CDlgTipWindow is the active modal
    // widget. Follow each call with a box that opens, since the timer stops only when it has found
    // one.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        auto* box = qobject_cast<CDlgTipWindow*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // Stopped before f runs, so that events handled inside f cannot start it a second time.
        // deleteLater is used because the timer is still emitting the signal that runs this
        // lambda.
        timer->stop();
        timer->deleteLater();
        f(box);
    });
    timer->start();
}

// Message chooses the form from the kind: the question gets two buttons, the other kinds here one.
// Callers see just IDOK or IDCANCEL, so the pushed 7 comes back as IDCANCEL.
TEST(CDlgTip, ResponderIsAskedInsteadOfAPersonAndItsAnswerReturned) {
    struct Case {
        const char* key;
        uint32_t kind;
        int answer;
        bool twoButtons;
        int result;
    } cases[] = {
        {"msg.Exit", MB_ICONQUESTION, IDOK, true, IDOK},
        {"msg.Ensure_reboot", MB_ICONQUESTION, IDCANCEL, true, IDCANCEL},
        {"info.Configuring_wait", MB_ICONINFORMATION, IDOK, false, IDOK},
        {"info.operate_fail", MB_ICONWARNING, IDOK, false, IDOK},
        // Anything but OK counts as a cancel for the callers.
        {"msg.Contain_Illegal_Char", MB_ICONERROR, 7, false, IDCANCEL},
    };
    modal::ScriptedResponder responder;
    // Declared after responder and therefore destroyed before it, while the object it points to
    // still exists.
    modal::ScopedResponder installed(&responder);
    for (const Case& c : cases) {
        responder.Push(c.answer);
        EXPECT_EQ(CDlgTip::Message(QString::fromLatin1(c.key), c.kind), c.result) << c.key;
        const modal::Request asked = responder.Requests().back();
        EXPECT_EQ(asked.kind, modal::Kind::Tip);
        EXPECT_EQ(asked.key, QString::fromLatin1(c.key));
        // No language is loaded: a missing key shows as itself.
        EXPECT_EQ(asked.text, QString::fromLatin1(c.key));
        EXPECT_EQ(asked.title, QStringLiteral("msg.Msg"));
        EXPECT_EQ(asked.iconKind, c.kind);
        EXPECT_EQ(asked.twoButtons, c.twoButtons);
        EXPECT_TRUE(asked.showIcon);
        EXPECT_FALSE(asked.fromWorker);
    }
}

// The worker's calls wait for an answer that is given on the GUI thread. Answers are used in the
// order pushed, so the first box gets IDCANCEL and the second IDOK.
TEST(CDlgTip, BoxAskedOnAWorkerIsAnsweredOnTheGuiThread) {
    modal::ScriptedResponder responder;
    modal::ScopedResponder installed(&responder);
    responder.Push(IDCANCEL);
    responder.Push(IDOK);
    QThread* answeredOn = nullptr;
    responder.SetHook([&](const modal::Request&) { answeredOn = QThread::currentThread(); });

    std::promise<std::pair<int, int>> results;
    std::thread worker([&] {
        CDlgTip first;
        first.SetTip(QStringLiteral("upgrade failed"), QStringLiteral("Message"), false, true,
                     MB_ICONWARNING);
        const int a = first.DoModal();
        const int b =
            CDlgTip::Message(QStringLiteral("info.operate_completed"), MB_ICONINFORMATION);
        results.set_value({a, b});
    });
    auto future = results.get_future();
    // qWait keeps the GUI thread handling events. Blocking in get() or join() here would leave
    // both threads waiting for each other; join() is fine once the result is set, as the worker
    // has nothing left to ask.
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    worker.join();

    EXPECT_EQ(future.get(), std::make_pair(IDCANCEL, IDOK));
    EXPECT_EQ(answeredOn, QApplication::instance()->thread());
    ASSERT_EQ(responder.Count(), 2);
    EXPECT_TRUE(responder.Requests()[0].fromWorker);
    EXPECT_EQ(responder.Keys(), QStringList({QStringLiteral("upgrade failed"),
                                             QStringLiteral("info.operate_completed")}));
}

// No responder is installed, so real windows open. Escape cancels even in the form that shows no
// Cancel button.
TEST(CDlgTip, OkEnterCancelEscapeAndCloseEndTheBoxInBothForms) {
    struct Case {
        const char* name;
        bool twoButtons;
        std::function<void(CDlgTipWindow*)> act;
        int expected;
    } cases[] = {
        {"OK", true, [](CDlgTipWindow* b) { fwtest::Click(b, "btnOk"); }, IDOK},
        {"Cancel", true, [](CDlgTipWindow* b) { fwtest::Click(b, "btnCancel"); }, IDCANCEL},
        {"close", true, [](CDlgTipWindow* b) { fwtest::Click(b, "btnClose"); }, IDCANCEL},
        {"Enter, one button", false, [](CDlgTipWindow* b) { QTest::keyClick(b, Qt::Key_Return); },
         IDOK},
        {"Escape, one button", false, [](CDlgTipWindow* b) { QTest::keyClick(b, Qt::Key_Escape); },
         IDCANCEL},
        {"Escape, two buttons", true, [](CDlgTipWindow* b) { QTest::keyClick(b, Qt::Key_Escape); },
         IDCANCEL},
    };
    for (const Case& c : cases) {
        CDlgTip tip;
        tip.SetTip(QStringLiteral("Reboot the checked devices?"), QStringLiteral("Message"),
                   c.twoButtons, true, MB_ICONQUESTION);
        // Shows that the lambda ran; without it a box that ended by itself would skip the checks
        // inside unnoticed.
        bool checked = false;
        OnNextBox([&](CDlgTipWindow* box) {
            checked = true;
            EXPECT_EQ(Find<QLabel>(box, "lblTitle")->text(), QStringLiteral("Message"));
            EXPECT_EQ(Find<QLabel>(box, "lblText")->text(),
                      QStringLiteral("Reboot the checked devices?"));
            EXPECT_EQ(Find<CxSkinButton>(box, "btnOk")->Caption(), QStringLiteral("tx.OK"));
            EXPECT_EQ(Find<CxSkinButton>(box, "btnCancel")->isVisible(), c.twoButtons);
            if (!c.twoButtons) {
                // With one button, OK moves to the place of the hidden Cancel button.
                EXPECT_EQ(Find<CxSkinButton>(box, "btnOk")->geometry(),
                          Find<CxSkinButton>(box, "btnCancel")->geometry());
            }
            // Comes last, because it ends the box and lets DoModal return.
            c.act(box);
        });
        EXPECT_EQ(tip.DoModal(), c.expected) << c.name;
        EXPECT_TRUE(checked) << c.name;
    }
}

// An unknown kind such as 0x50 or 0 gives no picture even when one is asked for, and a known kind
// gives none when it is not.
TEST(CDlgTip, PictureOnlyForTheFourKindsAndOnlyWhenAsked) {
    struct Case {
        bool show;
        uint32_t kind;
        bool picture;
    } cases[] = {{true, MB_ICONERROR, true},    {true, MB_ICONQUESTION, true},
                 {true, MB_ICONWARNING, true},  {true, MB_ICONINFORMATION, true},
                 {true, 0x50, false},           {true, 0, false},
                 {false, MB_ICONWARNING, false}};
    for (const Case& c : cases) {
        CDlgTip tip;
        tip.SetTip(QStringLiteral("text"), QStringLiteral("title"), false, c.show, c.kind);
        CDlgTipWindow box(tip, nullptr);
        const QPixmap picture = Find<QLabel>(&box, "lblPicture")->pixmap();
        EXPECT_EQ(!picture.isNull(), c.picture) << c.show << " " << c.kind;
        if (c.picture) {
            // The picture must be no larger than its label, or its edges would be cut off.
            EXPECT_LE(picture.width(), Find<QLabel>(&box, "lblPicture")->width());
            EXPECT_LE(picture.height(), Find<QLabel>(&box, "lblPicture")->height());
        }
    }
}

}  // namespace
