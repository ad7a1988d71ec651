// The start-up suite's baseline: the least a Qt Widgets program does to show
// a window, one empty QDialog, ending right after its first paint. It prints
// the number of shared libraries it mapped, as the program does under
// FLEETWARDEN_BENCH_EXIT.
//
// With BENCH_MINIMAL_TEXT=1 the dialog has the main window's size and shows
// one label of one word: the least any window of that size with a text costs
// (the font configuration and database, a font, shaping, a larger surface),
// which the suite prints beside the figures for reference.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <cstdlib>
#include <cstring>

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
    const char* text = std::getenv("BENCH_MINIMAL_TEXT");
    if (text && std::strcmp(text, "1") == 0) {
        // The main window's size (CSweepsmithDlg::kWidth x kHeight).
        dialog.resize(1211, 700);
        new QLabel(QStringLiteral("Search"), &dialog);
    }
    ExitAfterPaint exitAfterPaint;
    dialog.installEventFilter(&exitAfterPaint);
    dialog.show();
    return app.exec();
}
