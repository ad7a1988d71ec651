/*
 * Runs the program's dialogs, message boxes and file choosers, or hands each as a request to an
 * installed responder that answers in the user's place. File choosers and message boxes hop to the
 * GUI thread first and look for the responder there, while Exec stays on the calling thread.
 * ScriptedResponder records requests and answers them from a queue under its mutex, and
 * ScopedResponder swaps the installed pointer for its own lifetime.
 */
#include "ModalResponder.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <atomic>

#include "GuiThread.h"
#include "Tool.h"

namespace modal {
namespace {

// Not owned: the atomic guards only the pointer, so whoever installs a responder must keep it
// alive until it is replaced and no request is still in it.
std::atomic<Responder*> g_responder{nullptr};

QString AskForFile(Kind kind, QWidget* parent, const QString& caption, const QString& directory,
                   const QString& filter, const QString& defaultSuffix = QString()) {
    // Asked before the hop, because inside the lambda the current thread is the GUI thread.
    const bool fromWorker = !platform::IsGuiThread();
    // A parent widget belongs to the GUI thread; a worker's box has no owner.
    QPointer<QWidget> owner = fromWorker ? nullptr : parent;
    return platform::CallOnGuiThread([&]() -> QString {
        if (Responder* responder = Installed()) {
            Request request;
            request.kind = kind;
            request.title = caption;
            request.directory = directory;
            request.filter = filter;
            request.defaultSuffix = defaultSuffix;
            request.fromWorker = fromWorker;
            return responder->Respond(request).path;
        }
        if (kind == Kind::OpenFile)
            return QFileDialog::getOpenFileName(owner, caption, directory, filter);
        // The static call takes no default suffix, so a dialog object is needed once there is one.
        if (defaultSuffix.isEmpty())
            return QFileDialog::getSaveFileName(owner, caption, directory, filter);
        // The dialog completes a name typed without any suffix before it asks
        // about replacing a file.
        QFileDialog dialog(owner, caption, directory, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(defaultSuffix);
        // Cancelling gives a null string, as the static Qt choosers do.
        if (dialog.exec() != QDialog::Accepted) return QString();
        const QStringList files = dialog.selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    });
}

}  // namespace

void Install(Responder* responder) {
    g_responder.store(responder);
}

Responder* Installed() {
    return g_responder.load();
}

// Does not change threads, so it must be called on the GUI thread, where the dialog lives.
int Exec(QDialog* dialog) {
    if (Responder* responder = Installed()) {
        Request request;
        request.kind = Kind::Dialog;
        request.title = dialog->windowTitle();
        request.dialog = dialog;
        request.dialogClass = QString::fromLatin1(dialog->metaObject()->className());
        const int result = responder->Respond(request).result;
        // exec() never ran here, so the result is stored by hand for callers that read
        // dialog->result() later.
        dialog->setResult(result);
        return result;
    }
    // A plain dialog's reject ends its run with 0; callers test IDCANCEL.
    const int result = dialog->exec();
    // Rejected is 0 and becomes IDCANCEL (2); Accepted is 1, already equal to IDOK, and other
    // codes pass unchanged. A responder's result above is not mapped, so it has to give IDCANCEL
    // itself.
    return result == QDialog::Rejected ? IDCANCEL : result;
}

int MessageBox(QWidget* parent, const QString& text, const QString& title) {
    const bool fromWorker = !platform::IsGuiThread();
    QPointer<QWidget> owner = fromWorker ? nullptr : parent;
    return platform::CallOnGuiThread([&]() -> int {
        if (Responder* responder = Installed()) {
            Request request;
            request.kind = Kind::MessageBox;
            request.text = text;
            request.title = title;
            request.fromWorker = fromWorker;
            // The answer is dropped: this box has only one outcome, though the request is still
            // seen by the responder.
            responder->Respond(request);
            return IDOK;
        }
        QMessageBox::information(owner, title, text);
        return IDOK;
    });
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter) {
    return AskForFile(Kind::OpenFile, parent, caption, directory, filter);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter, const QString& defaultSuffix) {
    QString proposed = directory;
    for (;;) {
        const QString path =
            AskForFile(Kind::SaveFile, parent, caption, proposed, filter, defaultSuffix);
        const QString completed = Tool::WithFileSuffix(path, defaultSuffix);
        // A name with another suffix ("cam.v2") came back as it was typed: the
        // dialog never asked about the completed one.
        if (completed == path || !QFileInfo::exists(completed)) return completed;
        // Reopens the chooser on the completed name, so accepting it unchanged makes the dialog
        // itself ask about replacing. Each turn is a new request to a responder and takes another
        // answer.
        proposed = completed;
    }
}

// ---------------------------------------------------------------------------

void ScriptedResponder::Push(Answer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(answer));
}

void ScriptedResponder::SetHook(std::function<void(const Request&)> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

// The answer is taken before the hook runs, so boxes opened by the hook get the later ones: with A
// and B queued, the outer box gets A and a nested one B. An empty queue gives the fallback, which
// is copied and so never used up.
Answer ScriptedResponder::Respond(const Request& request) {
    std::function<void(const Request&)> hook;
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        hook = m_hook;
        if (m_queue.empty()) {
            answer = m_fallback;
        } else {
            answer = std::move(m_queue.front());
            m_queue.pop_front();
        }
    }
    // The hook may open further boxes, so it runs without the lock.
    if (hook) hook(request);
    return answer;
}

std::vector<Request> ScriptedResponder::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int ScriptedResponder::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_requests.size());
}

QStringList ScriptedResponder::Keys() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList keys;
    // A request without a key is listed by its text, keeping one entry per request in order.
    for (const Request& r : m_requests) keys.append(r.key.isEmpty() ? r.text : r.key);
    return keys;
}

// The hook and the fallback answer stay in place.
void ScriptedResponder::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_queue.clear();
}

// ---------------------------------------------------------------------------

ScopedResponder::ScopedResponder(Responder* responder) : m_previous(Installed()) {
    Install(responder);
}

ScopedResponder::~ScopedResponder() {
    Install(m_previous);
}

}  // namespace modal
