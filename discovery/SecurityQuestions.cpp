/*
 * A modal dialog that sets a device's recovery method: three security questions with their
 * answers, or a mail address. DoModal fills and lays out the form from m_device, so the record has
 * to be in place before it is called. OK checks the input, opens the sockets on the record's local
 * address, sends one request and waits for the device's answer within the click handler. A failed
 * check or socket set-up leaves the dialog open for another try; once an exchange was attempted,
 * the dialog reports its outcome and closes, whether it succeeded or not.
 */
#include "SecurityQuestions.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "CDlgTip.h"
#include "CodePage.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "Provisioning.h"
#include "ProvisioningRules.h"
#include "Skins.h"

namespace {

// The width that goes with fields of kFieldWidth: 420 - 130 - 260 leaves a margin of 30 on the
// right, which OnInitDialog keeps when it widens the fields.
constexpr int kWidth = 420;
constexpr int kLabelX = 20;
constexpr int kLabelWidth = 100;
constexpr int kFieldX = 130;
constexpr int kFieldWidth = 260;
constexpr int kRowHeight = 26;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr char kQuestionsTag[] = "SecurityQuestions::QuestionsDevice";
constexpr char kMailTag[] = "SecurityQuestions::MailDevice";

// The questions in list order; the id sent is the position plus 1.
const char* const kQuestionKeys[SecurityQuestions::kQuestionCount] = {
    LANGKEY("tx.FatherName"),           LANGKEY("tx.MotherName"),
    LANGKEY("tx.HighTeacherName"),      LANGKEY("tx.MiddleTeacherName"),
    LANGKEY("tx.FamiliarRoomMateName"), LANGKEY("tx.InfluentialPersonName"),
    LANGKEY("tx.FavoriteStarName"),     LANGKEY("tx.FavoriteCarName"),
    LANGKEY("tx.FavoriteGameName"),     LANGKEY("tx.FavoriteBookName"),
    LANGKEY("tx.FavoriteColorName"),    LANGKEY("tx.FavoriteFilmName"),
    LANGKEY("tx.FavoriteFlowerName"),   LANGKEY("tx.FirstMobileName"),
    LANGKEY("tx.FirstPlaneName"),
};
const char* const kQuestionLabelKeys[3] = {LANGKEY("tx.Question1"), LANGKEY("tx.Question2"),
                                           LANGKEY("tx.Question3")};
const char* const kAnswerLabelKeys[3] = {LANGKEY("tx.Answer1"), LANGKEY("tx.Answer2"),
                                         LANGKEY("tx.Answer3")};
// Tops of the question and answer rows, and of the two separators between them.
constexpr int kQuestionY[3] = {105, 185, 265};
constexpr int kAnswerY[3] = {140, 220, 300};
// Each line lies between an answer and the next question: the first answer ends at 140 + 26 = 166,
// the line is at 175 and the second question starts at 185.
constexpr int kLineY[2] = {175, 255};

}  // namespace

// Creates the widgets and connections only; texts, list entries and positions are set by
// OnInitDialog. Each widget has the dialog as its parent, which deletes it, so the destructor has
// nothing to free.
SecurityQuestions::SecurityQuestions(QWidget* parent) : SkinDialog(parent) {
    m_lblStyle = new QLabel(this);
    m_comboStyle = new QComboBox(this);
    m_comboStyle->setObjectName(QStringLiteral("comboStyle"));
    for (QFrame*& line : m_lineQuestions) {
        line = new QFrame(this);
        // The separator is a frame one pixel high that shows nothing but its background, so the
        // fill has to be switched on for the grey to appear.
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, QColor(220, 220, 220));
        line->setPalette(palette);
    }
    for (int i = 0; i < 3; ++i) {
        m_lblQuestion[i] = new QLabel(this);
        m_comboQuestion[i] = new QComboBox(this);
        m_comboQuestion[i]->setObjectName(QStringLiteral("comboQuestion%1").arg(i));
        m_lblAnswer[i] = new QLabel(this);
        m_editAnswer[i] = new QLineEdit(this);
        m_editAnswer[i]->setObjectName(QStringLiteral("editAnswer%1").arg(i));
    }
    m_lblMail = new QLabel(this);
    m_editMail = new QLineEdit(this);
    m_editMail->setObjectName(QStringLiteral("editMail"));
    m_lblMailTips = new QLabel(this);
    m_lblMailTips->setWordWrap(true);
    m_btnOk = new CxSkinButton(this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnCancel = new CxSkinButton(this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &SecurityQuestions::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &SkinDialog::reject);
    connect(m_comboStyle, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SecurityQuestions::OnStyleChanged);
}

SecurityQuestions::~SecurityQuestions() = default;

// The form is set up before each showing, so a change of m_device or of the language since the
// last one takes effect.
int SecurityQuestions::DoModal() {
    OnInitDialog();
    return SkinDialog::DoModal();
}

void SecurityQuestions::OnInitDialog() {
    // Each entry carries its style, so a device that offers the mail alone
    // gets the mail.
    m_comboStyle->blockSignals(true);
    // Clearing and filling the list changes its current index. With the signals blocked,
    // OnStyleChanged does not run on a half-filled list; the call at the end of this method makes
    // up for it.
    m_comboStyle->clear();
    // Bit 0 offers the questions and bit 1 the mail: 3 gives both entries, 2 the mail alone, and 0
    // leaves the list empty.
    if (m_device.sdkFlag & 0x01)
        m_comboStyle->addItem(CLanguage::Text(LANGKEY("tx.SecurityQuestion")), kStyleQuestions);
    if (m_device.sdkFlag & 0x02)
        m_comboStyle->addItem(CLanguage::Text(LANGKEY("tx.SecurityMail")), kStyleMail);
    // An index of -1 is what OnOK and OnStyleChanged take as "no method offered".
    m_comboStyle->setCurrentIndex(m_comboStyle->count() > 0 ? 0 : -1);
    m_comboStyle->blockSignals(false);

    for (int i = 0; i < 3; ++i) {
        QComboBox* combo = m_comboQuestion[i];
        combo->clear();
        for (int q = 0; q < kQuestionCount; ++q)
            combo->addItem(CLanguage::Text(kQuestionKeys[q]), q + 1);
        // The lists start on the first, second and third question, so an untouched form already
        // passes the test for a question chosen twice.
        combo->setCurrentIndex(i);
        m_lblQuestion[i]->setText(CLanguage::Text(kQuestionLabelKeys[i]));
        m_lblAnswer[i]->setText(CLanguage::Text(kAnswerLabelKeys[i]));
    }
    SetTitle(CLanguage::Text(LANGKEY("tx.SetQuestionOrMail")));
    m_lblStyle->setText(CLanguage::Text(LANGKEY("tx.Style")));
    m_lblMail->setText(CLanguage::Text(LANGKEY("tx.Mail")));
    m_lblMailTips->setText(CLanguage::Text(LANGKEY("tx.MailTips")));
    m_btnOk->SetText(CLanguage::Text(LANGKEY("tx.OK")));
    m_btnCancel->SetText(CLanguage::Text(LANGKEY("tx.Cancel")));
    m_btnOk->setText(m_btnOk->Caption());
    m_btnCancel->setText(m_btnCancel->Caption());
    m_btnOk->SetSkin(skins::kStandardSkin);
    m_btnCancel->SetSkin(skins::kStandardSkin);

    // The fields are as wide as the longest question in this language needs,
    // and the dialog grows with them.
    int fieldWidth = kFieldWidth;
    // The size hint follows the entries, so this has to come after the lists are filled.
    for (QComboBox* combo : m_comboQuestion) fieldWidth = std::max(fieldWidth, combo->sizeHint().width());
    // If the longest question needs 300, the dialog becomes 420 - 260 + 300 = 460 wide.
    const int width = kWidth - kFieldWidth + fieldWidth;
    SetTitleRect(QRect(10, 10, 200, 20));
    SetCloseOffset(24, 6);
    m_lblStyle->setGeometry(kLabelX, 55, kLabelWidth, kRowHeight);
    m_comboStyle->setGeometry(kFieldX, 55, fieldWidth, kRowHeight);
    for (int i = 0; i < 3; ++i) {
        m_lblQuestion[i]->setGeometry(kLabelX, kQuestionY[i], kLabelWidth, kRowHeight);
        m_comboQuestion[i]->setGeometry(kFieldX, kQuestionY[i], fieldWidth, kRowHeight);
        m_lblAnswer[i]->setGeometry(kLabelX, kAnswerY[i], kLabelWidth, kRowHeight);
        m_editAnswer[i]->setGeometry(kFieldX, kAnswerY[i], fieldWidth, kRowHeight);
    }
    for (int i = 0; i < 2; ++i)
        m_lineQuestions[i]->setGeometry(kLabelX, kLineY[i], kFieldX + fieldWidth - kLabelX, 1);

    // The mail row lies over the first answer's row.
    const QRect answerLabel = m_lblAnswer[0]->geometry();
    m_lblMail->setGeometry(kLabelX, answerLabel.top(), kLabelWidth, answerLabel.height());
    m_editMail->setGeometry(kFieldX, answerLabel.top() + (answerLabel.height() - kRowHeight) / 2,
                            fieldWidth, kRowHeight);
    // QRect::bottom() is the last row inside the rectangle, so the + 1 gives the edge below it:
    // 140 + 26 = 166, and the tips start at 216.
    m_lblMailTips->setGeometry(kFieldX, answerLabel.bottom() + 1 + 50, fieldWidth, 40);
    // Placed under the last answer for both styles, so switching the style moves no button and
    // leaves the size alone: 300 + 26 + 50 = 376, and the dialog is 376 + 46 = 422 high.
    const int buttonsTop = m_editAnswer[2]->geometry().bottom() + 1 + 50;
    // Both buttons are placed from the right edge, so they follow a wider dialog. Cancel ends 23
    // before the edge, and OK ends 40 before Cancel starts.
    m_btnCancel->setGeometry(width - 98, buttonsTop, kButtonWidth, kButtonHeight);
    m_btnOk->setGeometry(width - 213, buttonsTop, kButtonWidth, kButtonHeight);
    setFixedSize(width, buttonsTop + 46);
    // Needed on every set-up: the mail row and the first answer's row share one place, and this
    // call hides one of them.
    OnStyleChanged();
}

// Shows exactly one of the two overlapping sets of fields. With no entry in the list the questions
// are shown, though OnOK then closes the dialog without sending anything.
void SecurityQuestions::OnStyleChanged() {
    const bool questions =
        m_comboStyle->currentIndex() < 0 || m_comboStyle->currentData().toInt() == kStyleQuestions;
    for (int i = 0; i < 3; ++i) {
        m_lblQuestion[i]->setVisible(questions);
        m_comboQuestion[i]->setVisible(questions);
        m_lblAnswer[i]->setVisible(questions);
        m_editAnswer[i]->setVisible(questions);
    }
    for (QFrame* line : m_lineQuestions) line->setVisible(questions);
    m_lblMail->setVisible(!questions);
    m_editMail->setVisible(!questions);
    m_lblMailTips->setVisible(!questions);
}

// Hands over the key itself rather than CLanguage::Text of it, unlike the labels above.
void SecurityQuestions::Warn(const char* key) {
    CDlgTip::Message(QString::fromUtf8(key), MB_ICONWARNING);
}

void SecurityQuestions::OnOK() {
    if (m_comboStyle->currentIndex() < 0) {  // the device offers neither
        done(IDOK);
        return;
    }
    if (m_comboStyle->currentData().toInt() == kStyleQuestions)
        OnOkQuestions();
    else
        OnOkMail();
}

// Ends the dialog with IDOK after a refusal or a timeout as well, so that result does not tell the
// caller that the device took the settings.
void SecurityQuestions::Report(const char* key) {
    Warn(key);
    done(IDOK);
}

void SecurityQuestions::OnOkQuestions() {
    std::array<QString, 3> answers;
    std::array<int, 3> positions;
    for (int i = 0; i < 3; ++i) {
        answers[i] = m_editAnswer[i]->text();
        positions[i] = m_comboQuestion[i]->currentIndex();
    }
    // Checked before any socket is opened, so a mistake in the form binds no port and the user can
    // correct it in the open dialog.
    if (const char* failure = provisioning::CheckQuestionsInput(positions, answers))
        return Warn(failure);
    // The sockets are opened for this one attempt, so the fixed ports are not held while the user
    // is still typing.
    if (InitSocket(&m_device) != 1) {
        CloseSockets();
        return Warn(LANGKEY("info.socket_client_cre_fail"));
    }
    std::array<int, 3> ids;
    // The check above compares list positions, but the device gets the id stored with the entry:
    // position 0 is sent as 1, position 14 as 15.
    for (int i = 0; i < 3; ++i) ids[i] = m_comboQuestion[i]->currentData().toInt();
    // QuestionsDevice closes the sockets before it returns, so the ports are free again while the
    // message is on the screen.
    Report(provisioning::QuestionsOutcome(QuestionsDevice(&m_device, ids, answers)).key);
}

void SecurityQuestions::OnOkMail() {
    const QString mail = m_editMail->text();
    // Tests the ANSI form, the same conversion MailDevice applies, so an address that passes also
    // fits the field of the request.
    if (const char* failure = provisioning::CheckMailInput(mail)) return Warn(failure);
    if (InitSocket(&m_device) != 1) {
        CloseSockets();
        return Warn(LANGKEY("info.socket_client_cre_fail"));
    }
    Report(provisioning::MailOutcome(MailDevice(&m_device, mail)).key);
}

// Returns 1, or -1 to -7 for the step that failed. A pair still open from before is closed first.
int SecurityQuestions::InitSocket(const DeviceRecord* device) {
    return m_sockets.Open(device->localIp);
}

void SecurityQuestions::CloseSockets() {
    m_sockets.Close();
}

// Needs a successful InitSocket before each call, since it closes the sockets on its way out.
// Returns the device's own result (14 when the questions were set), -3 without an answer or -8
// when nothing was sent. The answers must have passed CheckQuestionsInput: for one that is too
// long the builder returns an empty request.
int SecurityQuestions::QuestionsDevice(const DeviceRecord* device,
                                       const std::array<int, 3>& questionIds,
                                       const std::array<QString, 3>& answers) {
    std::array<int32_t, 3> ids;
    std::array<std::string, 3> ansi;
    for (int i = 0; i < 3; ++i) {
        ids[i] = questionIds[i];
        ansi[i] = platform::ToAnsi(answers[i]);
    }
    const int result = provisioning::ExchangeActiveDevice(
        m_sockets.SendSocket(), m_sockets.ReceiveSocket(), m_sockets.Destination(),
        provisioning::BuildQuestionsRequest(device->mac, ids, ansi),
        provisioning::ActiveLogStyle::Recovery, kQuestionsTag);
    CloseSockets();
    return result;
}

// Works like QuestionsDevice, with the same need for open sockets; here the result for success is
// 16.
int SecurityQuestions::MailDevice(const DeviceRecord* device, const QString& mail) {
    const int result = provisioning::ExchangeActiveDevice(
        m_sockets.SendSocket(), m_sockets.ReceiveSocket(), m_sockets.Destination(),
        provisioning::BuildMailRequest(device->mac, platform::ToAnsi(mail)),
        provisioning::ActiveLogStyle::Recovery, kMailTag);
    CloseSockets();
    return result;
}
