/*
 * Shows a message box with one or two buttons and returns IDOK or IDCANCEL, callable from the GUI
 * thread or a worker. CDlgTip only holds the values: SetTip stores them, and DoModal moves to the
 * GUI thread and builds a CDlgTipWindow from them for that one call. An installed modal responder
 * gets the same values as a request and answers in place of the window. Message wraps these steps
 * for a text given by its language key.
 */
#include "CDlgTip.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include "CxSkinButton.h"
#include "GuiThread.h"
#include "Language.h"
#include "ModalResponder.h"
#include "Skins.h"

namespace {

// Template geometry of the box, in dialog units.
constexpr int kWidthDu = 195;
constexpr int kHeightDu = 121;
constexpr int kBottomBand = 40;

}  // namespace

// The parent is not used; DoModal picks the window's owner when it runs.
CDlgTip::CDlgTip(QWidget*) {}

void CDlgTip::SetTip(const QString& text, const QString& title, bool twoButtons, bool showIcon,
                     uint32_t iconKind) {
    m_strText = text;
    m_strTitle = title;
    m_bTwoButtons = twoButtons;
    m_bShowIcon = showIcon;
    m_nIconKind = iconKind;
}

int CDlgTip::DoModal() {
    // Must be determined before the hop, since the lambda itself runs on the GUI thread.
    const bool fromWorker = !platform::IsGuiThread();
    return platform::CallOnGuiThread([this, fromWorker]() -> int {
        if (modal::Responder* responder = modal::Installed()) {
            modal::Request request;
            request.kind = modal::Kind::Tip;
            request.key = m_strKey;
            request.text = m_strText;
            request.title = m_strTitle;
            request.iconKind = m_nIconKind;
            request.twoButtons = m_bTwoButtons;
            request.showIcon = m_bShowIcon;
            request.fromWorker = fromWorker;
            // Any result other than IDOK counts as a cancel, here and for the window below, so
            // callers have two values to handle.
            return responder->Respond(request).result == IDOK ? IDOK : IDCANCEL;
        }
        // A box raised by a worker gets no owner, rather than whichever window happens to be
        // active.
        CDlgTipWindow window(*this, fromWorker ? nullptr : QApplication::activeWindow());
        return window.exec() == IDOK ? IDOK : IDCANCEL;
    });
}

// Only a question gets two buttons; the other kinds show OK alone. The key is passed on as well,
// so a responder can identify the message without depending on the language.
int CDlgTip::Message(const QString& key, uint32_t iconKind) {
    CDlgTip tip;
    tip.SetTip(CLanguage::GetText(key), CLanguage::GetText(QStringLiteral("msg.Msg")),
               iconKind == MB_ICONQUESTION, true, iconKind);
    tip.SetKey(key);
    return tip.DoModal();
}

// ---------------------------------------------------------------------------

bool CDlgTipWindow::KindHasPicture(uint32_t iconKind) {
    // Compares the whole value, so an icon flag combined with other MB_ bits has no picture.
    return iconKind == MB_ICONERROR || iconKind == MB_ICONQUESTION || iconKind == MB_ICONWARNING ||
           iconKind == MB_ICONINFORMATION;
}

// The controls are children of the dialog, which deletes them. The values are read from tip during
// construction only.
CDlgTipWindow::CDlgTipWindow(const CDlgTip& tip, QWidget* owner)
    : SkinDialog(owner),
      m_text(new QLabel(this)),
      m_picture(new QLabel(this)),
      m_ok(new CxSkinButton(this)),
      m_cancel(new CxSkinButton(this)) {
    m_text->setObjectName(QStringLiteral("lblText"));
    m_picture->setObjectName(QStringLiteral("lblPicture"));
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    setModal(true);
    resize(DialogUnits(0, 0, kWidthDu, kHeightDu).size());
    SetBottomBand(kBottomBand);

    m_text->setGeometry(DialogUnits(46, 36, 128, 51));
    m_text->setWordWrap(true);
    // Centred beside the picture rather than hanging from the top of its place.
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_picture->setGeometry(DialogUnits(23, 47, 17, 19));
    m_picture->setAlignment(Qt::AlignCenter);
    m_ok->setGeometry(DialogUnits(79, 103, 46, 15));
    m_cancel->setGeometry(DialogUnits(133, 103, 46, 15));

    // Texts: the values given, and the button captions in the current language.
    m_text->setText(tip.m_strText);
    SetTitle(tip.m_strTitle);
    m_ok->SetText(CLanguage::GetText(QStringLiteral("tx.OK")));
    m_cancel->SetText(CLanguage::GetText(QStringLiteral("tx.Cancel")));
    m_ok->setText(m_ok->Caption());
    m_cancel->setText(m_cancel->Caption());

    // One picture, a warning sign, serves every kind; it is fitted into the
    // picture's place keeping its proportions and drawn at that size.
    if (tip.m_bShowIcon) {
        m_picture->clear();
        // With an unknown kind the label stays empty, but the text keeps its place beside it.
        if (KindHasPicture(tip.m_nIconKind)) {
            const QSize natural = skins::BitmapSize(skins::kTipSign);
            // A 64x32 picture in a 34x34 place, for example, becomes 34x17.
            const QSize fitted = natural.scaled(m_picture->size(), Qt::KeepAspectRatio);
            m_bmpIcon = skins::Bitmap(skins::kTipSign, fitted);
            m_picture->setPixmap(QPixmap::fromImage(m_bmpIcon));
        }
    }

    m_ok->SetSkin(skins::kStandardSkin);
    m_cancel->SetSkin(skins::kStandardSkin);

    // Enter presses OK, Escape cancels, in either form.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(IDOK); });
    // The code that reject leaves need not be IDCANCEL, as DoModal maps whatever is not IDOK to
    // it.
    connect(m_cancel, &QPushButton::clicked, this, &SkinDialog::reject);

    // OK takes over the place of Cancel, so this has to follow the setGeometry calls above. Escape
    // still works with Cancel hidden, so a box with one button can also return IDCANCEL.
    if (!tip.m_bTwoButtons) {
        m_ok->setGeometry(m_cancel->geometry());
        m_cancel->hide();
    }
}
