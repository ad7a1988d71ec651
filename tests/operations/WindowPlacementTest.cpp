// Where pop-ups open on a real X server. The offscreen platform puts every
// window exactly where it is asked to; an X server with a window manager
// places, frames and moves windows itself, and a pop-up placed from a
// position the program guessed before that opens somewhere else. This
// program runs on Xvfb (tests/support/run-on-xvfb), once under openbox and
// once with no window manager, and checks against the server's own idea of
// each window (xwininfo), not Qt's:
// - a drop-down list opens right under its list box, in the stream settings
//   and the IP-channel windows;
// - a message box opens over the window it belongs to, in the security
//   questions and the IP-channel windows.
// The windows are owned as in the program: by a page inside a frameless main
// window in the middle of the screen.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "BuildSettings.h"
#include "CDlgChannelSetting.h"
#include "CDlgCodecSetting.h"
#include "CDlgDevsOperation.h"
#include "CDlgTip.h"
#include "ChannelFleet.h"
#include "Language.h"
#include "SecurityQuestions.h"
#include "WindowTest.h"

using fwtest::Find;

namespace {

// A couple of pixels either way: a frame line, a rounding.
constexpr int kSlack = 2;

QString WindowManager() {
    const QByteArray wm = qgetenv("FW_WINDOW_MANAGER");
    return wm.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(wm);
}

// The window's place as the X server has it: outside the window manager's
// frame, in screen pixels.
QRect ServerGeometry(const QWidget* window) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"),
                   {QStringLiteral("-id"), QString::number(window->winId())});
    if (!xwininfo.waitForFinished(10000) || xwininfo.exitCode() != 0) {
        ADD_FAILURE() << "xwininfo failed: " << xwininfo.readAllStandardError().toStdString();
        return {};
    }
    const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    auto value = [&out](const char* label) {
        const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(label)));
        const QRegularExpressionMatch m = re.match(out);
        EXPECT_TRUE(m.hasMatch()) << label << " missing in\n" << out.toStdString();
        return m.captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                 value("Height"));
}

// The window's place once it is shown and the window manager has stopped
// moving it (the same place twice in a row).
QRect Settled(QWidget* window) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    QRect last = ServerGeometry(window);
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(50);
        const QRect now = ServerGeometry(window);
        if (now == last) {
            // Where the program thinks the window is: pop-ups and boxes are
            // placed from this.
            EXPECT_EQ(window->windowHandle()->geometry(), now)
                << window->metaObject()->className() << " at " << now.x() << "," << now.y()
                << " thinks it is at " << window->windowHandle()->x() << ","
                << window->windowHandle()->y();
            return now;
        }
        last = now;
    }
    ADD_FAILURE() << "the window kept moving";
    return last;
}

// Calls body with the first visible top-level window that find accepts, from
// the event loop of whatever modal run shows it (so a test can look at a
// window while the code under test waits in its own run).
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> body) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout,
                     [poll, find = std::move(find), body = std::move(body)] {
                         QWidget* window = find();
                         if (!window || !window->isVisible()) return;
                         poll->stop();
                         // The timer, and this callable with it, goes while
                         // body may still run.
                         const std::function<void(QWidget*)> run = body;
                         poll->deleteLater();
                         run(window);
                     });
    poll->start();
}

template <typename T>
std::function<QWidget*()> TopLevel() {
    return [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
                return static_cast<QWidget*>(found);
        return static_cast<QWidget*>(nullptr);
    };
}

// The main window as the program has it: frameless, in the middle of the
// screen, with the page that owns the dialogs inside it.
class MainWindowStandIn {
public:
    MainWindowStandIn() {
        m_window.resize(1000, 700);
        m_page.setGeometry(0, 80, 1000, 620);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        m_window.move(screen.center() - m_window.rect().center());
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    QWidget* Page() { return &m_page; }

private:
    QDialog m_window{nullptr, Qt::Window | Qt::FramelessWindowHint};
    QWidget m_page{&m_window};
};

// Opens list's drop-down and checks that it hangs right under the list box
// (the text side: the left edge, or the right one in a right-to-left
// layout). shot: a picture of the whole screen with the list open.
void ExpectDropDownUnder(QComboBox* list, const QString& shot = {}) {
    ASSERT_GT(list->count(), 0);
    QWidget* window = list->window();
    const QRect owner = Settled(window);
    const QRect box(owner.topLeft() + list->mapTo(window, QPoint(0, 0)), list->size());
    list->showPopup();
    QWidget* popup = list->view()->window();
    ASSERT_NE(popup, window);
    const QRect drop = Settled(popup);
    EXPECT_NEAR(drop.top(), box.bottom() + 1, kSlack)
        << "list box at " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height()
        << ", drop-down at " << drop.x() << "," << drop.y() << ", window at " << owner.x() << ","
        << owner.y();
    if (list->isRightToLeft())
        EXPECT_NEAR(drop.right(), box.right(), kSlack);
    else
        EXPECT_NEAR(drop.left(), box.left(), kSlack)
            << "list box at " << box.x() << ", drop-down at " << drop.x();
    if (!shot.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(fwtest::ScreensDir()));
        const QString path =
            fwtest::ScreensDir() + QLatin1Char('/') + shot + QStringLiteral(".png");
        QFile::remove(path);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path))
            << path.toStdString();
    }
    list->hidePopup();
}

// Checks that the message box shown now opens over owner, and closes it.
void ExpectBoxOver(QWidget* box, QWidget* owner) {
    const QRect frame = ServerGeometry(owner);
    const QRect placed = Settled(box);
    EXPECT_TRUE(frame.contains(placed.center()))
        << "box centre " << placed.center().x() << "," << placed.center().y() << ", owner at "
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    static_cast<QDialog*>(box)->done(IDCANCEL);
}

void LoadLanguage(const std::string& name) {
    CLanguage::GetInstance()->LoadLanguageFile(
        QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QString::fromStdString(name)),
        true);
}

class WindowPlacementTest : public channeltest::ChannelFixture {
protected:
    void SetUp() override {
        LoadLanguage("eng");
        StartFleet(channeltest::Fleet());
    }
    void TearDown() override {
        LoadLanguage("eng");
        ChannelFixture::TearDown();
    }

    // The stream settings of a camera of the fleet, as the device list opens
    // them; body runs while the dialog's modal run is on.
    void WithCodecDialog(const std::function<void(CDlgCodecSetting&)>& body) {
        const devicesim::Device camera = DeviceOf(channeltest::kCameraA);
        std::vector<CKXUrl> devices{
            CKXUrl(("trox://admin:" + std::string(buildsettings::kDefaultDevicePassword) + "@" +
                    camera.ip + ":" + std::to_string(camera.tcpPort) + "/")
                       .c_str())};
        CDlgCodecSetting dlg(main_.Page(), &devices);
        WhenShown(TopLevel<CDlgCodecSetting>(), [&](QWidget*) {
            body(dlg);
            dlg.done(IDCANCEL);
        });
        dlg.DoModal();
    }
    void WithChannelWindow(const std::function<void(CDlgDevsOperation&)>& body) {
        DeviceRecord recorder = LoggedInRecorder();
        CDlgDevsOperation dlg(&recorder, main_.Page());
        WhenShown(TopLevel<CDlgDevsOperation>(), [&](QWidget*) {
            body(dlg);
            dlg.done(IDCANCEL);
        });
        dlg.DoModal();
    }

    MainWindowStandIn main_;
};

class CodecDropDown : public WindowPlacementTest,
                      public ::testing::WithParamInterface<std::string> {};

TEST_P(CodecDropDown, OpensUnderItsListBox) {
    LoadLanguage(GetParam());
    WithCodecDialog([&](CDlgCodecSetting& dlg) {
        ExpectDropDownUnder(Find<QComboBox>(&dlg, "cmbMainRes"),
                            QStringLiteral("placement_CDlgCodecSetting_%1_%2")
                                .arg(WindowManager(), QString::fromStdString(GetParam())));
        ExpectDropDownUnder(Find<QComboBox>(&dlg, "cmbSubBitrate"));
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, CodecDropDown, ::testing::Values("eng", "Ar", "fa"));

TEST_F(WindowPlacementTest, TheChannelListOpensUnderItsListBox) {
    WithChannelWindow(
        [](CDlgDevsOperation& dlg) { ExpectDropDownUnder(Find<QComboBox>(&dlg, "comboChannel")); });
}

TEST_F(WindowPlacementTest, TheChannelWindowsMessageBoxOpensOverIt) {
    bool boxSeen = false;
    WithChannelWindow([&](CDlgDevsOperation& dlg) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        // A port out of range is refused with a message box.
        Find<QLineEdit>(&dlg, "editPort")->setText(QStringLiteral("70000"));
        WhenShown(TopLevel<CDlgTipWindow>(), [&](QWidget* box) {
            boxSeen = true;
            ExpectBoxOver(box, &dlg);
        });
        fwtest::Click(&dlg, QStringLiteral("buttonSave"));
    });
    EXPECT_TRUE(boxSeen);
}

TEST_F(WindowPlacementTest, TheSecurityQuestionsMessageBoxOpensOverThem) {
    SecurityQuestions dlg(main_.Page());
    dlg.m_device.sdkFlag = 0x01;
    bool boxSeen = false;
    WhenShown(TopLevel<SecurityQuestions>(), [&](QWidget*) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        // OK with no answers is refused with a message box.
        WhenShown(TopLevel<CDlgTipWindow>(), [&](QWidget* box) {
            boxSeen = true;
            ExpectBoxOver(box, &dlg);
        });
        fwtest::Click(&dlg, QStringLiteral("btnOk"));
        dlg.done(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(boxSeen);
}

}  // namespace
