// The start-up suite's baseline: the least a Qt Widgets program does to show
// a window, one empty QDialog, ending right after its first paint. It prints
// the number of shared libraries it mapped, as the program does under
// FLEETWARDEN_BENCH_EXIT.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "ExitReport.h"

namespace {

class ExitAfterPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] { platform::ReportLibrariesAndExit(); });
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    ExitAfterPaint exitAfterPaint;
    dialog.installEventFilter(&exitAfterPaint);
    dialog.show();
    return app.exec();
}
