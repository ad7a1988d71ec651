// Every modal box the program opens (message boxes, dialogs, file dialogs)
// goes through here. Normally the box is shown and the user answers it. A
// test installs a responder instead: each box is then put to the responder,
// which answers at once, and nothing waits for a person.
//
// Boxes asked for on a worker thread are shown (or put to the responder) on
// the GUI thread; the worker blocks until the answer is back.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "DialogResults.h"

class QDialog;
class QWidget;

namespace modal {

enum class Kind {
    Tip,         // the program's message box, CDlgTip
    MessageBox,  // a system message box (the start-up messages)
    Dialog,      // any other modal dialog
    OpenFile,    // a file to open
    SaveFile,    // a file to save
};

struct Request {
    Kind kind = Kind::Tip;
    QString key;    // the language key of the text, when the caller named one
    QString text;   // the text shown
    QString title;  // the title shown
    uint32_t iconKind = 0;
    bool twoButtons = false;
    bool showIcon = false;
    QDialog* dialog = nullptr;  // Kind::Dialog: the dialog (a responder may fill it in)
    QString dialogClass;        // Kind::Dialog: its class name
    QString directory;          // file dialogs: the starting folder or file
    QString filter;             // file dialogs: the name filter
    QString defaultSuffix;      // save dialogs: the suffix a name gets when it lacks it
    bool fromWorker = false;    // asked on a thread other than the GUI thread
};

struct Answer {
    int result = IDCANCEL;  // IDOK or IDCANCEL (or a dialog's own result)
    QString path;           // file dialogs: the chosen file; empty = cancelled
};

class Responder {
public:
    virtual ~Responder() = default;
    // Called on the GUI thread, one box at a time.
    virtual Answer Respond(const Request& request) = 0;
};

// The installed responder, or null when boxes are shown to the user.
// Install(nullptr) goes back to showing them.
void Install(Responder* responder);
Responder* Installed();

// Runs dialog modally (GUI thread only) and returns its result; with a
// responder installed the responder answers instead and the result is set on
// the dialog.
int Exec(QDialog* dialog);

// A system message box with an OK button; returns IDOK.
int MessageBox(QWidget* parent, const QString& text, const QString& title);

// File dialogs; an empty path means the user cancelled. Any thread.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter);
// With a default suffix, the chosen name always ends in it (Tool::WithFileSuffix).
// When the suffix had to be added to a name the dialog returned and a file of
// that name exists, the dialog asks again with the completed name, so that
// no file is replaced without the dialog's own question.
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter, const QString& defaultSuffix = QString());

// A responder for tests: answers from a queue of scripted answers (then with
// a default answer), keeps every request, and may run a hook first (to fill
// in a dialog before it is answered, say).
class ScriptedResponder : public Responder {
public:
    explicit ScriptedResponder(Answer fallback = {IDOK, {}}) : m_fallback(std::move(fallback)) {}

    void Push(Answer answer);
    void Push(int result) { Push(Answer{result, {}}); }
    void SetHook(std::function<void(const Request&)> hook);

    Answer Respond(const Request& request) override;

    std::vector<Request> Requests() const;
    int Count() const;
    // The keys (or, without a key, the texts) of the boxes asked so far.
    QStringList Keys() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::deque<Answer> m_queue;
    Answer m_fallback;
    std::vector<Request> m_requests;
    std::function<void(const Request&)> m_hook;
};

// Installs a responder for the lifetime of the object and restores the one
// installed before.
class ScopedResponder {
public:
    explicit ScopedResponder(Responder* responder);
    ~ScopedResponder();
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

private:
    Responder* m_previous;
};

}  // namespace modal
