// The program's message box. A caller builds a CDlgTip, gives it its text,
// title and form with SetTip, and runs it with DoModal, which returns IDOK
// when the user pressed OK and IDCANCEL for Cancel, the close button or
// Escape. CDlgTip may be used on any thread: the box itself is a window on
// the GUI thread, and a worker waits there for its answer. With a test
// responder installed (ModalResponder.h) the responder answers instead.
//
// A message box with key K shows the text of K under the title of "msg.Msg";
// Message() builds exactly that.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

#include "DialogResults.h"
#include "SkinDialog.h"

class CxSkinButton;
class QLabel;
class QWidget;

class CDlgTip {
public:
    // The parent is not used: the box is owned by the active window of the
    // GUI thread when asked there, and by no window when a worker asks.
    explicit CDlgTip(QWidget* parent = nullptr);

    void SetTip(const QString& text, const QString& title, bool twoButtons, bool showIcon,
                uint32_t iconKind);

    // The language key behind the text, for the record a test responder
    // keeps; optional.
    void SetKey(const QString& key) { m_strKey = key; }

    int DoModal();

    // The box for key K in the program's usual form: the text of K, the title
    // of "msg.Msg", the icon shown, two buttons for a question.
    static int Message(const QString& key, uint32_t iconKind);

    QString m_strText;
    QString m_strTitle;
    bool m_bTwoButtons = false;
    bool m_bShowIcon = false;
    uint32_t m_nIconKind = 0;

private:
    QString m_strKey;
};

// The window of a CDlgTip, built on the GUI thread from its values.
class CDlgTipWindow : public SkinDialog {
    Q_OBJECT
public:
    CDlgTipWindow(const CDlgTip& tip, QWidget* owner);

    // Whether the kind shows the picture at all.
    static bool KindHasPicture(uint32_t iconKind);

    QLabel* TextStatic() const { return m_text; }
    QLabel* PictureStatic() const { return m_picture; }
    CxSkinButton* OkButton() const { return m_ok; }
    CxSkinButton* CancelButton() const { return m_cancel; }

private:
    QLabel* m_text;
    QLabel* m_picture;
    CxSkinButton* m_ok;
    CxSkinButton* m_cancel;
    QImage m_bmpIcon;
};
