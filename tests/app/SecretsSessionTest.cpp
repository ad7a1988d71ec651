// One whole session through the program's windows against the simulated
// fleet, with the debug log written to a file: search, login, activation
// with a first password, security questions and a recovery mail, and a
// password change from the batch page. Afterwards no log file, no line of
// the simulator and nothing the process printed may carry a secret of the
// build, a password, an answer or a mail address.
#include <fcntl.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ActivateDlg.h"
#include "BuildSettings.h"
#include "CDlgLoginLocal.h"
#include "CDlgModifyPassword.h"
#include "CDlgOperate.h"
#include "CMyTreeCtrl.h"
#include "Language.h"
#include "ProgramFixture.h"
#include "SecurityQuestions.h"

namespace {

using fwtest::WaitFor;

// Takes the simulated devices through the steps that handle secrets, then searches three places
// for the plain bytes of those secrets: the debug log file, the simulator's lines and the captured
// output. SetUp only names the log file and installs a hook that fills in the login and question
// dialogs, so the test itself starts the fleet once CapturedOutput is in place. The hook and the
// test share loginPassword and questionDialogs: the test changes the first and waits on the
// second. Before searching, the test destroys the main window and stops the capture, in that
// order.
constexpr const char* kInactive = "02:1F:57:00:00:0C";  // questions and mail offered
const QString kFirstPassword = QStringLiteral("Act1v8-Secret");
const QString kNewPassword = QStringLiteral("N3w-Secret-77");
const QString kMail = QStringLiteral("hidden.keeper@mail.example.info");
const QString kAnswers[3] = {QStringLiteral("Sekret-Answer-Zero"),
                             QStringLiteral("Sekret-Answer-One"),
                             QStringLiteral("Sekret-Answer-Two")};

// Points the process's standard output and error at a file until Stop.
class CapturedOutput {
public:
    // Works on descriptors 1 and 2 rather than on the stdio streams, so text that libraries write
    // straight to the descriptors lands in the file as well.
    explicit CapturedOutput(const QString& path) : path_(path) {
        // Text still buffered from before belongs to the old destination; without the flush it
        // would come out in the file.
        std::fflush(stdout);
        std::fflush(stderr);
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Duplicates of the real output and error, which Stop needs to put them back.
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Restores the output even when a failed ASSERT leaves the test before its own Stop.
    ~CapturedOutput() { Stop(); }
    // Puts the two descriptors back and returns what the file holds. A second call, such as the
    // destructor's after the test's, skips the restoring and only reads the file again.
    QByteArray Stop() {
        if (savedOut_ >= 0) {
            // The buffers must be emptied while 1 and 2 still point at the file; flushed later,
            // their text would go to the real output and be missing from the result.
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(savedOut_, 1);
            ::dup2(savedErr_, 2);
            ::close(savedOut_);
            ::close(savedErr_);
            // Marks the output as restored, so that a later call does not use the closed
            // descriptors.
            savedOut_ = savedErr_ = -1;
        }
        QFile file(path_);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    QString path_;
    // Not negative only while the output is redirected.
    int savedOut_ = -1;
    int savedErr_ = -1;
};

class SecretsSessionTest : public fwtest::ProgramFixture {
protected:
    // Does not start the fleet: the test begins its capture and sets provisioning first. The log's
    // variable is set here, before any window is opened.
    void SetUp() override {
        logPath = dir.filePath("kx.log");
        ::setenv("FW_KXLOG_FILE", logPath.toLocal8Bit().constData(), 1);
        // The hook reads loginPassword when a dialog appears, not when it is installed, so one
        // hook serves the login with the default password and the later one with the first
        // password.
        responder.SetHook([this](const modal::Request& request) {
            if (auto* login = qobject_cast<CDlgLoginLocal*>(request.dialog)) {
                fwtest::Find<QLineEdit>(login, "editUser")->setText(QStringLiteral("admin"));
                fwtest::Find<QLineEdit>(login, "editPassword")->setText(loginPassword);
                login->accept();
            } else if (auto* questions = qobject_cast<SecurityQuestions*>(request.dialog)) {
                // Counted before the answers go in; the test waits for this to become 1.
                ++questionDialogs;
                for (int i = 0; i < 3; ++i)
                    fwtest::Find<QLineEdit>(questions, QStringLiteral("editAnswer%1").arg(i))
                        ->setText(kAnswers[i]);
                questions->OnOK();
            }
        });
    }
    void TearDown() override {
        // The fixture is taken down while the variable still stands; afterwards it is removed so
        // that a later test in this process does not inherit it.
        ProgramFixture::TearDown();
        ::unsetenv("FW_KXLOG_FILE");
    }

    QString logPath;
    // The build's default at first; the test replaces it once the inactive device has a password
    // of its own.
    QString loginPassword = QString::fromUtf8(buildsettings::kDefaultDevicePassword);
    int questionDialogs = 0;
};

TEST_F(SecretsSessionTest, NoSecretReachesALogOrTheOutput) {
    // Starts before the fleet and the window, so what they print while starting is searched too.
    CapturedOutput output(dir.filePath("output.txt"));
    provisioning = true;
    StartFleet();
    OpenMainWindow();

    // Login with the page's fields, as a double click does.
    const int cameraRow = RowOfMac("02:1F:57:00:00:0A");
    DoubleClickRow(cameraRow);
    ASSERT_TRUE(WaitFor([&] { return RecordOfRow(cameraRow)->loginHandle != 0; }));

    // Activation, then the security questions the list offers.
    const int row = RowOfMac(kInactive);
    // A row below zero must not reach RecordOfRow.
    ASSERT_GE(row, 0);
    DeviceRecord* record = RecordOfRow(row);
    Page()->SetActivatingDevice(row);
    {
        // Driven without a modal loop: OnInitDialog is called by hand and the result is read
        // straight after the button's handler.
        ActivateDlg dlg(record, Page());
        dlg.OnInitDialog();
        fwtest::Find<QLineEdit>(&dlg, "editPassword")->setText(kFirstPassword);
        fwtest::Find<QLineEdit>(&dlg, "editConfirm")->setText(kFirstPassword);
        dlg.OnBnClickedActivate();
        ASSERT_EQ(dlg.result(), IDOK);
    }
    // The questions come up while events are processed, so the test has to wait for them. The wait
    // below then watches the last of the three answers, index 2, on the simulated device.
    ASSERT_TRUE(WaitFor([&] { return questionDialogs == 1; }, 8000));
    ASSERT_TRUE(WaitFor(
        [&] { return !simulator->FindDevice(kInactive)->securityAnswers[2].answer.empty(); }));

    // The recovery mail.
    {
        SecurityQuestions dlg(Page());
        dlg.m_device = *record;
        // Set after the assignment, which would overwrite it, and before OnInitDialog.
        dlg.m_device.sdkFlag = 2;
        dlg.OnInitDialog();
        fwtest::Find<QLineEdit>(&dlg, "editMail")->setText(kMail);
        dlg.OnOK();
        ASSERT_EQ(dlg.result(), IDOK);
    }
    // Shows that the mail really travelled to the device; otherwise its absence from the logs
    // would prove nothing.
    ASSERT_EQ(QString::fromStdString(simulator->FindDevice(kInactive)->recoveryMail), kMail);

    // A new password from the batch page, after a login with the first one.
    Click("btnOperate");
    ASSERT_EQ(window->m_nCurPage, CDlgOperate::kPageId);
    QTreeWidgetItem* item = window->m_dlgOperate->ItemOfMac(kInactive);
    ASSERT_NE(item, nullptr);
    item->setCheckState(0, Qt::Checked);
    // From here on the hook logs in with the password the activation gave; this has to be set
    // before the batch starts.
    loginPassword = kFirstPassword;
    auto* page = window->m_dlgOperate->m_dlgModifyPassword;
    page->m_editOld->setText(kFirstPassword);
    page->m_editNew->setText(kNewPassword);
    page->m_editConfirm->setText(kNewPassword);
    page->OnBnClickedModify();
    ASSERT_TRUE(WaitFor([&] { return !window->m_dlgOperate->IsBusy(); }, 30000));
    EXPECT_EQ(record->password, kNewPassword.toStdString());

    // Destroyed before the capture ends and the log is read, so that whatever the window writes
    // while closing is searched as well.
    window.reset();
    const QByteArray printed = output.Stop();
    QFile logFile(logPath);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QByteArray log = logFile.readAll();
    ASSERT_FALSE(log.isEmpty());  // the debug log was on
    QByteArray simulatorLines;
    {
        // The fleet is still up at this point, so the shared lines are read under their mutex.
        std::lock_guard<std::mutex> lock(logMutex);
        for (const std::string& line : simulatorLog)
            simulatorLines += QByteArray::fromStdString(line) + '\n';
    }

    // The two parts, the first 16 characters and the rest, are searched separately, so a line
    // carrying just one of them is found too. A line with the whole text contains both.
    const std::string material = buildsettings::kActivationKeyMaterial;
    std::vector<QByteArray> secrets = {buildsettings::kSealwordKey,
                                       buildsettings::kServiceModeCode,
                                       QByteArray::fromStdString(material.substr(0, 16)),
                                       QByteArray::fromStdString(material.substr(16)),
                                       buildsettings::kDefaultDevicePassword,
                                       kFirstPassword.toUtf8(),
                                       kNewPassword.toUtf8(),
                                       kMail.toUtf8(),
                                       "hidden.keeper"};
    for (const QString& answer : kAnswers) secrets.push_back(answer.toUtf8());
    for (const QByteArray& secret : secrets) {
        EXPECT_FALSE(log.contains(secret)) << "debug log: " << secret.constData();
        EXPECT_FALSE(simulatorLines.contains(secret)) << "simulator: " << secret.constData();
        EXPECT_FALSE(printed.contains(secret)) << "output: " << secret.constData();
    }
}

}  // namespace
