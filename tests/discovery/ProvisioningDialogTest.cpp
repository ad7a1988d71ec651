// The provisioning dialogs' own behaviour, up to the point where they would
// send: the network dialog's address rule, proposals and compact form, the
// activation dialog's messages, and the security-question dialog's styles and
// refusals. Every box is answered by a responder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ActivateDlg.h"
#include "CDlgModifyNetworkNew.h"
#include "CxSkinButton.h"
#include "DialogResults.h"
#include "Language.h"
#include "ModalResponder.h"
#include "SecurityQuestions.h"
#include "WindowTest.h"

// Readable failure messages for the lists of message-box keys.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using fwtest::Find;

// Puts a scripted responder in place for the whole life of a test, so that a message box is
// recorded and answered instead of waiting for a person. Derived fixtures add their dialog as a
// member, which is built after the responder and destroyed before it. A test calls a dialog's
// handlers directly, then reads the boxes through Tips() and the outcome through result().
class DialogTest : public ::testing::Test {
protected:
    // The rows of the security-question dialog, by name.
    static QComboBox* Question(const SecurityQuestions& dialog, int i) {
        return Find<QComboBox>(&dialog, QStringLiteral("comboQuestion%1").arg(i));
    }
    static QLineEdit* AnswerEdit(const SecurityQuestions& dialog, int i) {
        return Find<QLineEdit>(&dialog, QStringLiteral("editAnswer%1").arg(i));
    }
    // The keys of the message boxes shown so far.
    QStringList Tips() const {
        // Keeps the order and the repeats, and leaves out requests of other kinds. Tests compare
        // the whole list, so one box too many fails as surely as a wrong one. The list grows until
        // responder.Clear().
        QStringList keys;
        for (const modal::Request& r : responder.Requests())
            if (r.kind == modal::Kind::Tip) keys << r.key;
        return keys;
    }
    modal::ScriptedResponder responder;
    // Declared after the responder because it holds its address: members are destroyed in reverse
    // order, so the registration ends while the responder still exists.
    modal::ScopedResponder scoped{&responder};
};

// ---------------------------------------------------------------------------
// Network settings.

class NetworkDialogTest : public DialogTest {
protected:
    // The record is filled before OnInitDialog because the dialog takes its first field values
    // from it. dhcpMode 2 leaves the DHCP box clear and 1 ticks it; capability bit 0x08 selects
    // the full form.
    void Open(int capability, uint8_t dhcpMode = 2) {
        dlg.m_device.ip = "192.168.2.113";
        dlg.m_device.mac = "02:1F:57:00:00:0A";
        dlg.m_device.subnetMask = "255.255.255.0";
        dlg.m_device.gateway = "192.168.2.1";
        dlg.m_device.dns1 = "8.8.8.8";
        dlg.m_device.dns2 = "";
        dlg.m_device.dhcpMode = dhcpMode;
        dlg.m_device.capability = capability;
        dlg.OnInitDialog();
    }
    // The address has to go in first: set last, its proposal would overwrite the gateway and mask
    // under test. setText also reaches disabled fields, which the DHCP test relies on.
    void Enter(const char* address, const char* mask, const char* gateway) {
        Find<QLineEdit>(&dlg, "editAddress")->setText(address);  // proposes a gateway and mask ...
        Find<QLineEdit>(&dlg, "editMask")->setText(mask);        // ... which these replace
        Find<QLineEdit>(&dlg, "editGateway")->setText(gateway);
    }
    CDlgModifyNetworkNew dlg;
};

TEST_F(NetworkDialogTest, StartsFromTheRecord) {
    Open(0x08);
    EXPECT_TRUE(dlg.m_bExtended);
    EXPECT_EQ(Find<QLineEdit>(&dlg, "editAddress")->text(), "192.168.2.113");
    EXPECT_EQ(Find<QLineEdit>(&dlg, "editMask")->text(), "255.255.255.0");
    EXPECT_EQ(Find<QLineEdit>(&dlg, "editGateway")->text(), "192.168.2.1");
    EXPECT_EQ(Find<QLineEdit>(&dlg, "editMac")->text(), "02:1F:57:00:00:0A");
    EXPECT_EQ(Find<QLineEdit>(&dlg, "editDns1")->text(), "8.8.8.8");
    EXPECT_FALSE(Find<QCheckBox>(&dlg, "checkDhcp")->isChecked());
    EXPECT_EQ(Find<QLabel>(&dlg, "lblTitle")->text(), CLanguage::GetText("tx.NetworkModify"));
}

TEST_F(NetworkDialogTest, RefusesInvalidAddressSettingsAndStaysOpen) {
    Open(0x08);
    struct Case {
        const char *address, *mask, *gateway;
    } refused[] = {
        {"192.168.2.255", "255.255.255.0", "192.168.2.1"},
        {"192.168.2.20", "255.0.255.0", "192.168.2.1"},
        {"192.168.2.20", "255.255.255.0", "0.0.0.0"},
        {"192.168.2.20", "255.255.255.0", "192.168.3.1"},
        {"", "255.255.255.0", "192.168.2.1"},
        {"10.1", "255.0.0.0", "10.0.0.1"},  // two fields are no address, not 10.1.0.0
        {"192.168.2.20", "255.255.255", "192.168.2.1"},
    };
    for (const Case& c : refused) {
        // Drops the box of the row before, so that the list holds what this row caused.
        responder.Clear();
        Enter(c.address, c.mask, c.gateway);
        dlg.OnBnClickedModify();
        EXPECT_EQ(Tips(), QStringList{"info.IP_set_error"})
            << c.address << " " << c.mask << " " << c.gateway;
        EXPECT_NE(dlg.result(), IDOK);
        // The record must still hold the opening address: edited values may reach m_device only
        // after the checks have passed.
        EXPECT_EQ(dlg.m_device.ip, "192.168.2.113");
    }
}

TEST_F(NetworkDialogTest, ModifyReturnsTheEditedValues) {
    Open(0x08);
    Enter("192.168.2.20", "255.255.255.0", "192.168.2.254");
    Find<QLineEdit>(&dlg, "editDns2")->setText("1.1.1.1");
    Find<QLineEdit>(&dlg, "editPassword")->setText(QString::fromUtf8("p\u00E4ss"));
    dlg.OnBnClickedModify();
    EXPECT_TRUE(Tips().isEmpty());
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.m_device.ip, "192.168.2.20");
    EXPECT_EQ(dlg.m_device.gateway, "192.168.2.254");
    EXPECT_EQ(dlg.m_device.dns1, "8.8.8.8");
    EXPECT_EQ(dlg.m_device.dns2, "1.1.1.1");
    // The record holds the password as UTF-8, so the four typed characters become five bytes, with
    // the a-umlaut as C3 A4. Length limits have to be thought of in bytes.
    EXPECT_EQ(dlg.m_device.password, "p\xC3\xA4ss");
    EXPECT_EQ(dlg.m_device.dhcpMode, 2);
}

TEST_F(NetworkDialogTest, APartialNameServerIsRefusedNotDropped) {
    Open(0x08);
    Enter("192.168.2.20", "255.255.255.0", "192.168.2.254");
    dlg.Dns1Edit()->setText("8.8");
    dlg.OnBnClickedModify();
    EXPECT_EQ(Tips(), QStringList{"info.IP_set_error"});
    EXPECT_NE(dlg.result(), IDOK);
    EXPECT_EQ(dlg.m_device.dns1, "8.8.8.8");
}

TEST_F(NetworkDialogTest, WithDhcpTheDisabledAddressesAreStillValidatedAndReturned) {
    Open(0x08, 1);
    EXPECT_TRUE(Find<QCheckBox>(&dlg, "checkDhcp")->isChecked());
    EXPECT_FALSE(Find<QLineEdit>(&dlg, "editAddress")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(&dlg, "editGateway")->isEnabled());
    Enter("192.168.2.255", "255.255.255.0", "192.168.2.1");
    dlg.OnBnClickedModify();
    EXPECT_EQ(Tips(), QStringList{"info.IP_set_error"});
    Enter("192.168.2.30", "255.255.255.0", "192.168.2.1");
    dlg.OnBnClickedModify();
    // The tip from the refused try is still recorded, as nothing cleared it, so success is read
    // from the result and the record.
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.m_device.ip, "192.168.2.30");
    EXPECT_EQ(dlg.m_device.dhcpMode, 1);
    // Clearing the box gives the three back.
    Find<QCheckBox>(&dlg, "checkDhcp")->click();
    EXPECT_TRUE(Find<QLineEdit>(&dlg, "editAddress")->isEnabled());
}

TEST_F(NetworkDialogTest, TypingAnAddressProposesGatewayAndMask) {
    Open(0x08);
    struct Case {
        const char *typed, *gateway, *mask;
    } cases[] = {
        {"10.1.2.3", "10.1.2.1", "255.0.0.0"},
        {"172.32.0.5", "172.32.0.1", "0.0.0.0"},
        {"192.168.255.255", "192.168.255.1", "0.0.0.0"},
        {"192.168.4.77", "192.168.4.1", "255.255.255.0"},
    };
    for (const Case& c : cases) {
        // A mask that no row expects, so a proposal that left the field alone would show up.
        Find<QLineEdit>(&dlg, "editMask")->setText("255.255.255.128");
        Find<QLineEdit>(&dlg, "editAddress")->clear();
        // Types key by key, so the dialog also sees half-finished addresses such as "10.1" on the
        // way. The proposals must neither disturb the typing nor stick at a value made from a
        // part.
        QTest::keyClicks(Find<QLineEdit>(&dlg, "editAddress"), c.typed);
        EXPECT_EQ(Find<QLineEdit>(&dlg, "editAddress")->text(), c.typed);
        EXPECT_EQ(Find<QLineEdit>(&dlg, "editGateway")->text(), c.gateway) << c.typed;
        EXPECT_EQ(Find<QLineEdit>(&dlg, "editMask")->text(), c.mask) << c.typed;
    }
}

TEST_F(NetworkDialogTest, WithoutTheFullConfigurationTheFormIsCompact) {
    // A full form serves as the yardstick, so the test checks the shifts between the two layouts
    // and not absolute positions.
    CDlgModifyNetworkNew full;
    full.m_device.capability = 0x08;
    full.OnInitDialog();
    Open(0x01);
    EXPECT_FALSE(dlg.m_bExtended);
    // The form loses 210 in height. The address rows move up by 140 and the button by 210, so 140
    // of it is taken out above the address and the other 70 between the gateway and the button.
    EXPECT_EQ(dlg.height(), full.height() - 210);
    EXPECT_EQ(Find<QLineEdit>(&dlg, "editAddress")->y(),
              Find<QLineEdit>(&full, "editAddress")->y() - 140);
    EXPECT_EQ(Find<QLineEdit>(&dlg, "editGateway")->y(),
              Find<QLineEdit>(&full, "editGateway")->y() - 140);
    EXPECT_EQ(Find<QWidget>(&dlg, "btnModify")->y(), Find<QWidget>(&full, "btnModify")->y() - 210);
    // isHidden() and not isVisible(): the dialog itself was never shown, so isVisible() would be
    // false for every child.
    for (const char* w : {"editPassword", "checkDhcp", "editDns1", "editDns2"})
        EXPECT_TRUE(Find(&dlg, w)->isHidden()) << w;
    for (const char* w : {"editAddress", "editMac", "editMask", "editGateway"})
        EXPECT_FALSE(Find(&dlg, w)->isHidden()) << w;
}

TEST_F(NetworkDialogTest, EnterAndEscapeDoNotCloseIt) {
    Open(0x08);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // A plain QDialog closes on Escape and lets Enter press its default button. The opened record
    // is valid, so a key that acted as Modify would be accepted and close the window.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(Find<QLineEdit>(&dlg, "editAddress"), key);
        EXPECT_TRUE(dlg.isVisible());
    }
    EXPECT_TRUE(Tips().isEmpty());
}

TEST_F(NetworkDialogTest, APasswordLongerThanItsFieldIsRefused) {
    Open(0x08);
    // 96 one-byte characters are refused and 95 pass, which pins the limit from both sides. The
    // addresses from Open are valid, so the password alone decides.
    Find<QLineEdit>(&dlg, "editPassword")->setText(QString(96, QLatin1Char('x')));
    dlg.OnBnClickedModify();
    EXPECT_EQ(Tips(), QStringList{"tx.PasswordTooLong"});
    EXPECT_NE(dlg.result(), IDOK);
    Find<QLineEdit>(&dlg, "editPassword")->setText(QString(95, QLatin1Char('x')));
    dlg.OnBnClickedModify();
    EXPECT_EQ(dlg.result(), IDOK);
}

// ---------------------------------------------------------------------------
// Activation: the checks come in a fixed order, and none of them sends.

TEST_F(DialogTest, ActivationChecksInOrder) {
    // Sixteen characters whose encrypted form does not fit its field.
    const QString wide = QString::fromUtf8("\U0001F600").repeated(14) + QStringLiteral("a1");
    // Rows that break two rules fix the order: an empty password comes before the lack of a
    // password rule (row 2), and the password's form before the comparison with the confirmation
    // (row 5). The wide password meets the form and matches, yet its 14 emoji of four bytes and
    // two letters or digits make 58 bytes of UTF-8, so it fails on length.
    struct Case {
        uint8_t passwordRule;
        QString password, confirmation;
        const char* key;
    } cases[] = {
        {1, "", "", "tx.PasswordIsEmpty"},           {0, "", "", "tx.PasswordIsEmpty"},
        {0, "Abcdefg1", "Abcdefg1", "tx.NoPwdRule"}, {1, "abcdefgh", "abcdefgh", "tx.PwdRule"},
        {1, "abcdefgh", "other", "tx.PwdRule"},      {1, "Abcdefg1", "Abcdefg2", "tx.PwdNotMatch"},
        {1, wide, wide, "tx.PasswordTooLong"},
    };
    for (const Case& c : cases) {
        DeviceRecord device;
        device.mac = "02:1F:57:00:00:0C";
        device.activation = 1;
        device.passwordRule = c.passwordRule;
        // A new record and dialog for each row, so no state carries over. The record is declared
        // first because the dialog gets its address and must not outlive it.
        ActivateDlg dlg(&device);
        dlg.OnInitDialog();
        Find<QLineEdit>(&dlg, "editPassword")->setText(c.password);
        Find<QLineEdit>(&dlg, "editConfirm")->setText(c.confirmation);
        responder.Clear();
        dlg.OnBnClickedActivate();
        EXPECT_EQ(Tips(), QStringList{c.key}) << c.password.toStdString();
        EXPECT_EQ(responder.Requests().front().iconKind, MB_ICONWARNING);
        // -1 is a socket that was never opened, so the refusal came before the dialog got ready to
        // send.
        EXPECT_EQ(dlg.m_sockets.SendSocket(), -1);
        EXPECT_EQ(device.activation, 1);
    }
}

TEST_F(DialogTest, EnterClosesTheActivationDialogWithoutSending) {
    DeviceRecord device;
    device.mac = "02:1F:57:00:00:0C";
    device.activation = 1;
    device.passwordRule = 1;
    ActivateDlg dlg(&device);
    dlg.OnInitDialog();
    Find<QLineEdit>(&dlg, "editPassword")->setText("Abcdefg1");
    Find<QLineEdit>(&dlg, "editConfirm")->setText("Abcdefg1");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Both fields hold an acceptable password, so a Return that pressed the activate button would
    // get through the checks. It closes the dialog with IDOK instead, and activation stays 1: a
    // caller cannot take IDOK as proof that the device was activated.
    QTest::keyClick(Find<QLineEdit>(&dlg, "editConfirm"), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(Tips().isEmpty());
    EXPECT_EQ(device.activation, 1);
}

// ---------------------------------------------------------------------------
// Security questions and recovery mail.

class QuestionsDialogTest : public DialogTest {
protected:
    // May run several times on the same dialog, as the table test does, so OnInitDialog has to
    // rebuild its lists and row visibility rather than add to them.
    void Open(uint8_t sdkFlag) {
        dlg.m_device.mac = "02:1F:57:00:00:0A";
        dlg.m_device.sdkFlag = sdkFlag;
        dlg.OnInitDialog();
    }
    QStringList Styles() {
        QStringList items;
        for (int i = 0; i < Find<QComboBox>(&dlg, "comboStyle")->count(); ++i)
            items << Find<QComboBox>(&dlg, "comboStyle")->itemText(i);
        return items;
    }
    void Answer(const QString& a, const QString& b, const QString& c) {
        AnswerEdit(dlg, 0)->setText(a);
        AnswerEdit(dlg, 1)->setText(b);
        AnswerEdit(dlg, 2)->setText(c);
    }
    SecurityQuestions dlg;
};

TEST_F(QuestionsDialogTest, OffersWhatTheDeviceOffers) {
    const QString questions = CLanguage::GetText("tx.SecurityQuestion");
    const QString mail = CLanguage::GetText("tx.SecurityMail");
    // In sdkFlag, 1 offers the questions and 2 the mail. With 3 the questions come first and are
    // the selected style, so the mail row stays hidden. With 0 the style list is empty but the
    // question rows still show.
    struct Case {
        uint8_t sdkFlag;
        QStringList styles;
        bool mailShown;
    } cases[] = {
        {0, {}, false},
        {1, {questions}, false},
        {2, {mail}, true},  // the mail alone is offered, and shown
        {3, {questions, mail}, false},
    };
    for (const Case& c : cases) {
        Open(c.sdkFlag);
        EXPECT_EQ(Styles(), c.styles) << int(c.sdkFlag);
        EXPECT_EQ(!Find<QLineEdit>(&dlg, "editMail")->isHidden(), c.mailShown) << int(c.sdkFlag);
        EXPECT_EQ(AnswerEdit(dlg, 0)->isHidden(), c.mailShown) << int(c.sdkFlag);
    }
    // The three lists start on the first three questions, ids 1 to 15.
    for (int i = 0; i < 3; ++i) {
        // Still 15 after four calls of Open: a list that was appended to would hold 60.
        EXPECT_EQ(Question(dlg, i)->count(), 15);
        EXPECT_EQ(Question(dlg, i)->currentIndex(), i);
        EXPECT_EQ(Question(dlg, i)->currentData().toInt(), i + 1);
    }
    EXPECT_EQ(Question(dlg, 0)->itemText(14), CLanguage::GetText("tx.FirstPlaneName"));
    // Choosing the mail shows its row.
    Find<QComboBox>(&dlg, "comboStyle")->setCurrentIndex(1);
    EXPECT_FALSE(Find<QLineEdit>(&dlg, "editMail")->isHidden());
    EXPECT_TRUE(Question(dlg, 2)->isHidden());
}

TEST_F(QuestionsDialogTest, WithNothingOfferedOkClosesSilently) {
    Open(0);
    // With no style to act on there is nothing to check, so even the empty answers raise no box.
    // IDOK here does not mean that something was set.
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(Tips().isEmpty());
    EXPECT_EQ(dlg.m_sockets.SendSocket(), -1);
}

TEST_F(QuestionsDialogTest, RefusesAnswersBeforeSending) {
    Open(3);
    // q0 to q2 are list indexes, one below the question ids. The second row has both an empty
    // answer and the same question twice, and must report the empty answer, which fixes the order
    // of the checks. The duplicate rows cover first with third and second with third, so comparing
    // neighbours alone would not do.
    struct Case {
        QString a, b, c;
        int q0, q1, q2;
        const char* key;
    } cases[] = {
        {"x", "", "z", 0, 1, 2, "tx.AnswerNotEmpty"},
        {"", "y", "z", 0, 0, 2, "tx.AnswerNotEmpty"},
        {"x", "y", "z", 4, 1, 4, "tx.QuestionIsSame"},  // first and third, different answers
        {"x", "y", "z", 0, 6, 6, "tx.QuestionIsSame"},
        {"x", QString(128, QLatin1Char('y')), "z", 0, 1, 2, "tx.AnswerTooLong"},
    };
    for (const Case& c : cases) {
        Answer(c.a, c.b, c.c);
        Question(dlg, 0)->setCurrentIndex(c.q0);
        Question(dlg, 1)->setCurrentIndex(c.q1);
        Question(dlg, 2)->setCurrentIndex(c.q2);
        responder.Clear();
        dlg.OnOK();
        EXPECT_EQ(Tips(), QStringList{c.key}) << c.key;
        EXPECT_NE(dlg.result(), IDOK);
        EXPECT_EQ(dlg.m_sockets.SendSocket(), -1);
    }
}

TEST_F(QuestionsDialogTest, RefusesMailAddressesBeforeSending) {
    // The mail is the sole style here, so OnOK reaches the mail checks without a choice in the
    // style list.
    Open(2);
    // The two invalid addresses lack a dot in the domain and have an empty part between two dots.
    // The long one is well formed, 121 characters plus the 7 of "@ex.org", so its length is what
    // gets it refused.
    struct Case {
        QString mail;
        const char* key;
    } cases[] = {
        {"", "tx.MailEmpty"},
        {"keeper@example", "tx.MailIsNotValid"},
        {"keeper@example..org", "tx.MailIsNotValid"},
        {QString(121, QLatin1Char('k')) + "@ex.org", "tx.MailTooLong"},  // 128 bytes
    };
    for (const Case& c : cases) {
        Find<QLineEdit>(&dlg, "editMail")->setText(c.mail);
        responder.Clear();
        dlg.OnOK();
        EXPECT_EQ(Tips(), QStringList{c.key}) << c.mail.toStdString();
        EXPECT_NE(dlg.result(), IDOK);
    }
}

TEST_F(QuestionsDialogTest, EnterActsAsOk) {
    Open(1);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The answers are empty, so the tip proves that Return went through OnOK. Unlike the network
    // dialog, this one also lets Escape close it, with IDCANCEL.
    QTest::keyClick(AnswerEdit(dlg, 0), Qt::Key_Return);
    EXPECT_EQ(Tips(), QStringList{"tx.AnswerNotEmpty"});
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(AnswerEdit(dlg, 0), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDCANCEL);
}

}  // namespace
