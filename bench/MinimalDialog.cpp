// The start-up suite's baseline: the least a Qt Widgets program does to show
// a window, one empty QDialog, ending right after its first paint. It prints
// the number of shared libraries it mapped, as the program does under
// FLEETWARDEN_BENCH_EXIT.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

int MappedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            libraries.insert(line.substr(slash));
    }
    return static_cast<int>(libraries.size());
}

class ExitAfterPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] {
                std::printf("libraries %d\n", MappedLibraries());
                std::fflush(stdout);
                _exit(0);
            });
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
