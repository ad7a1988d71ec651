// What the benches that open the whole program share: a program folder with
// a copy of the delivered "Config File" tree, an event loop run until a
// condition holds, and a responder that answers every box with OK and the
// login dialog with the fleet's password.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <functional>

#include "BuildSettings.h"
#include "CDlgLoginLocal.h"
#include "ModalResponder.h"

namespace bench {

inline bool CopyTree(const QDir& from, const QString& to) {
    if (!QDir().mkpath(to)) return false;
    for (const QFileInfo& entry :
         from.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !CopyTree(QDir(entry.filePath()), target)
                          : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// Runs the event loop until done() or the time-out; returns done().
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class Answers : public modal::ScriptedResponder {
public:
    Answers() {
        SetHook([](const modal::Request& request) {
            auto* dialog = qobject_cast<CDlgLoginLocal*>(request.dialog);
            if (!dialog) return;
            dialog->findChild<QLineEdit*>(QStringLiteral("editUser"))
                ->setText(QStringLiteral("admin"));
            dialog->findChild<QLineEdit*>(QStringLiteral("editPassword"))
                ->setText(QString::fromUtf8(buildsettings::kDefaultDevicePassword));
            dialog->accept();
        });
    }
};

}  // namespace bench
