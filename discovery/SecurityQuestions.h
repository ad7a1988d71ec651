// After an activation: gives the device a way to recover its password,
// either three security questions with their answers or a recovery mail
// address, as far as the device offers them (sdkFlag bit 0 questions, bit 1
// mail). Enter acts as OK, Escape cancels; once an exchange has run the
// dialog reports its outcome and closes.
#pragma once

#include <array>

#include "DeviceRecord.h"
#include "Provisioning.h"
#include "SkinDialog.h"

class CxSkinButton;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;

class SecurityQuestions : public SkinDialog {
    Q_OBJECT
public:
    // Styles, kept as the item data of the style list: a device may offer
    // the mail alone.
    static constexpr int kStyleQuestions = 0;
    static constexpr int kStyleMail = 1;
    static constexpr int kQuestionCount = 15;

    explicit SecurityQuestions(QWidget* parent = nullptr);
    ~SecurityQuestions() override;

    // The activated device: a copy, so a new search does not touch it
    // (mac, localIp and sdkFlag are used).
    DeviceRecord m_device;

    int DoModal();
    void OnInitDialog();
    void OnStyleChanged();
    void OnOK();
    void accept() override { OnOK(); }

    // The socket set-up for the device (its localIp): 1, or -1 to -7.
    int InitSocket(const DeviceRecord* device);
    // Both close the sockets before they return. The device's result 1 to
    // 18, -3 no answer in time, -8 not sent.
    int QuestionsDevice(const DeviceRecord* device, const std::array<int, 3>& questionIds,
                        const std::array<QString, 3>& answers);
    int MailDevice(const DeviceRecord* device, const QString& mail);

    QComboBox* StyleCombo() const { return m_comboStyle; }
    QComboBox* QuestionCombo(int i) const { return m_comboQuestion[i]; }
    QLineEdit* AnswerEdit(int i) const { return m_editAnswer[i]; }
    QLineEdit* MailEdit() const { return m_editMail; }
    CxSkinButton* OkButton() const { return m_btnOk; }
    CxSkinButton* CancelButton() const { return m_btnCancel; }

    // Open only while an exchange runs.
    provisioning::SocketPair m_sockets;

private:
    void CloseSockets();
    void Warn(const char* key);
    // Tells the user how the exchange went, then closes the dialog.
    void Report(const char* key);
    void OnOkQuestions();
    void OnOkMail();

    QLabel* m_lblStyle;
    QComboBox* m_comboStyle;
    std::array<QFrame*, 2> m_lineQuestions;
    std::array<QLabel*, 3> m_lblQuestion;
    std::array<QComboBox*, 3> m_comboQuestion;
    std::array<QLabel*, 3> m_lblAnswer;
    std::array<QLineEdit*, 3> m_editAnswer;
    QLabel* m_lblMail;
    QLineEdit* m_editMail;
    QLabel* m_lblMailTips;
    CxSkinButton* m_btnOk;
    CxSkinButton* m_btnCancel;
};
