#include "ModalResponder.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <atomic>

#include "GuiThread.h"

namespace modal {
namespace {

std::atomic<Responder*> g_responder{nullptr};

QString AskForFile(Kind kind, QWidget* parent, const QString& caption, const QString& directory,
                   const QString& filter) {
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
            request.fromWorker = fromWorker;
            return responder->Respond(request).path;
        }
        if (kind == Kind::OpenFile)
            return QFileDialog::getOpenFileName(owner, caption, directory, filter);
        return QFileDialog::getSaveFileName(owner, caption, directory, filter);
    });
}

}  // namespace

void Install(Responder* responder) {
    g_responder.store(responder);
}

Responder* Installed() {
    return g_responder.load();
}

int Exec(QDialog* dialog) {
    if (Responder* responder = Installed()) {
        Request request;
        request.kind = Kind::Dialog;
        request.title = dialog->windowTitle();
        request.dialog = dialog;
        request.dialogClass = QString::fromLatin1(dialog->metaObject()->className());
        const int result = responder->Respond(request).result;
        dialog->setResult(result);
        return result;
    }
    // A plain dialog's reject ends its run with 0; callers test IDCANCEL.
    const int result = dialog->exec();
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
                        const QString& filter) {
    return AskForFile(Kind::SaveFile, parent, caption, directory, filter);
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
    for (const Request& r : m_requests) keys.append(r.key.isEmpty() ? r.text : r.key);
    return keys;
}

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
