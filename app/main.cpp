#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchExit.h"
#include "CSweepsmithApp.h"
#include "LogText.h"
#include "ModalResponder.h"
#include "TextDirectionStyle.h"
#include "ThreadSanitizerSetup.h"

namespace {

// FLEETWARDEN_ANSWER_BOXES=ok|cancel answers every box without showing it and
// prints what it asked on standard error: for scripted runs of the program.
class PrintingResponder : public modal::Responder {
public:
    explicit PrintingResponder(int result) : m_result(result) {}
    modal::Answer Respond(const modal::Request& request) override {
        // A box's text may carry a device's answer or what the user typed.
        const std::string said = request.key.isEmpty()
                                     ? platform::LogText(request.text.toStdString())
                                     : request.key.toStdString();
        std::fprintf(stderr, "box: %s | %s\n", request.title.toUtf8().constData(), said.c_str());
        return {m_result, {}};
    }

private:
    int m_result;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::SetUpThreadSanitizer();
    QApplication::setApplicationName(QStringLiteral("Fleetwarden"));
    TextDirectionStyle::Install();

    std::unique_ptr<PrintingResponder> responder;
    if (const char* answer = std::getenv("FLEETWARDEN_ANSWER_BOXES")) {
        responder = std::make_unique<PrintingResponder>(std::string(answer) == "cancel" ? IDCANCEL : IDOK);
        modal::Install(responder.get());
    }

    InstallBenchExit();
    CSweepsmithApp theApp;
    theApp.InitInstance();
    modal::Install(nullptr);
    return 0;
}
