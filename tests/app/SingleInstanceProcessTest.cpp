// Starts the program twice as processes: the second start shows its
// "is running" box and ends, the first keeps running.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "ConfigTree.h"

namespace {

QProcessEnvironment ProgramEnvironment(const QString& runtimeDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeDir);  // where the single-instance lock lives
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("FLEETWARDEN_ANSWER_BOXES", "ok");
    env.insert("FLEETWARDEN_BROADCAST", "127.255.255.255");
    env.insert("FW_PROBE_SEARCH_PORT", "9");  // nothing answers there
    // The program runs from a folder of the test's own (it writes its
    // Config.ini beside itself); its libraries stay in the build.
    env.insert("LD_LIBRARY_PATH", QStringLiteral(FW_BINARY_DIR "/bin"));
    return env;
}

TEST(SingleInstance, SecondStartSaysTheFirstIsRunningAndEnds) {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo buildConfig(QStringLiteral(FW_BINARY_DIR "/bin/Config File/Config/Config.ini"));
    const QDateTime buildConfigWritten = buildConfig.lastModified();
    QTemporaryDir folder;
    ASSERT_TRUE(fwtest::CopyConfigTree(folder.path()));
    {
        // The copy spells the language's line with blanks: the start's write
        // of the language it read then changes the file (a write that changes
        // nothing leaves a file alone).
        QFile config(folder.filePath("Config File/Config/Config.ini"));
        ASSERT_TRUE(config.open(QIODevice::ReadWrite));
        QByteArray text = config.readAll();
        ASSERT_TRUE(text.contains("\nDefault=English"));
        text.replace("\nDefault=English", "\nDefault = English");
        config.resize(0);
        config.seek(0);
        config.write(text);
    }
    const QString program = folder.filePath("fleetwarden");
    ASSERT_TRUE(QFile::copy(QStringLiteral(FW_BINARY_DIR "/bin/fleetwarden"), program));

    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment(runtime.path()));
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    // The first instance creates its lock file and locks it at once.
    const QString lockFile = runtime.path() + "/FW_TOOL.lock";
    for (int i = 0; i < 200 && !QFile::exists(lockFile); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(lockFile));
    QThread::msleep(200);

    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(runtime.path()));
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    const QByteArray said = second.readAllStandardError();
    EXPECT_TRUE(said.contains("box: Fleetwarden | Fleetwarden is running!")) << said.constData();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
    // The program wrote the language into its own copy, never into the build's.
    EXPECT_TRUE(QFileInfo(folder.filePath("Config File/Config/Config.ini")).lastModified() >
                QFileInfo(folder.filePath("Config File/Config/Encode.ini")).lastModified());
    EXPECT_EQ(QFileInfo(buildConfig.filePath()).lastModified(), buildConfigWritten);
}

}  // namespace
