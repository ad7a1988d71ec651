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

// Readable failure messages for the lists of message-box keys.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

class DialogTest : public ::testing::Test {
protected:
    // The keys of the message boxes shown so far.
    QStringList Tips() const {
        QStringList keys;
        for (const modal::Request& r : responder.Requests())
            if (r.kind == modal::Kind::Tip) keys << r.key;
        return keys;
    }
    modal::ScriptedResponder responder;
    modal::ScopedResponder scoped{&responder};
};

// ---------------------------------------------------------------------------
// Network settings.

class NetworkDialogTest : public DialogTest {
protected:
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
    void Enter(const char* address, const char* mask, const char* gateway) {
        dlg.AddressEdit()->setText(address);  // proposes a gateway and mask ...
        dlg.MaskEdit()->setText(mask);        // ... which these replace
        dlg.GatewayEdit()->setText(gateway);
    }
    CDlgModifyNetworkNew dlg;
};

TEST_F(NetworkDialogTest, StartsFromTheRecord) {
    Open(0x08);
    EXPECT_TRUE(dlg.m_bExtended);
    EXPECT_EQ(dlg.AddressEdit()->text(), "192.168.2.113");
    EXPECT_EQ(dlg.MaskEdit()->text(), "255.255.255.0");
    EXPECT_EQ(dlg.GatewayEdit()->text(), "192.168.2.1");
    EXPECT_EQ(dlg.MacEdit()->text(), "02:1F:57:00:00:0A");
    EXPECT_EQ(dlg.Dns1Edit()->text(), "8.8.8.8");
    EXPECT_FALSE(dlg.DhcpCheck()->isChecked());
    EXPECT_EQ(dlg.TitleStatic()->text(), CLanguage::GetText("tx.NetworkModify"));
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
    };
    for (const Case& c : refused) {
        responder.Clear();
        Enter(c.address, c.mask, c.gateway);
        dlg.OnBnClickedModify();
        EXPECT_EQ(Tips(), QStringList{"info.IP_set_error"})
            << c.address << " " << c.mask << " " << c.gateway;
        EXPECT_NE(dlg.result(), IDOK);
        EXPECT_EQ(dlg.m_device.ip, "192.168.2.113");
    }
}

TEST_F(NetworkDialogTest, ModifyReturnsTheEditedValues) {
    Open(0x08);
    Enter("192.168.2.20", "255.255.255.0", "192.168.2.254");
    dlg.Dns2Edit()->setText("1.1.1.1");
    dlg.PasswordEdit()->setText(QString::fromUtf8("p\u00E4ss"));
    dlg.OnBnClickedModify();
    EXPECT_TRUE(Tips().isEmpty());
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.m_device.ip, "192.168.2.20");
    EXPECT_EQ(dlg.m_device.gateway, "192.168.2.254");
    EXPECT_EQ(dlg.m_device.dns1, "8.8.8.8");
    EXPECT_EQ(dlg.m_device.dns2, "1.1.1.1");
    EXPECT_EQ(dlg.m_device.password, "p\xC3\xA4ss");
    EXPECT_EQ(dlg.m_device.dhcpMode, 2);
}

TEST_F(NetworkDialogTest, WithDhcpTheDisabledAddressesAreStillValidatedAndReturned) {
    Open(0x08, 1);
    EXPECT_TRUE(dlg.DhcpCheck()->isChecked());
    EXPECT_FALSE(dlg.AddressEdit()->isEnabled());
    EXPECT_FALSE(dlg.GatewayEdit()->isEnabled());
    Enter("192.168.2.255", "255.255.255.0", "192.168.2.1");
    dlg.OnBnClickedModify();
    EXPECT_EQ(Tips(), QStringList{"info.IP_set_error"});
    Enter("192.168.2.30", "255.255.255.0", "192.168.2.1");
    dlg.OnBnClickedModify();
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.m_device.ip, "192.168.2.30");
    EXPECT_EQ(dlg.m_device.dhcpMode, 1);
    // Clearing the box gives the three back.
    dlg.DhcpCheck()->click();
    EXPECT_TRUE(dlg.AddressEdit()->isEnabled());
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
        dlg.MaskEdit()->setText("255.255.255.128");
        dlg.AddressEdit()->clear();
        QTest::keyClicks(dlg.AddressEdit(), c.typed);
        EXPECT_EQ(dlg.AddressEdit()->text(), c.typed);
        EXPECT_EQ(dlg.GatewayEdit()->text(), c.gateway) << c.typed;
        EXPECT_EQ(dlg.MaskEdit()->text(), c.mask) << c.typed;
    }
}

TEST_F(NetworkDialogTest, WithoutTheFullConfigurationTheFormIsCompact) {
    CDlgModifyNetworkNew full;
    full.m_device.capability = 0x08;
    full.OnInitDialog();
    Open(0x01);
    EXPECT_FALSE(dlg.m_bExtended);
    EXPECT_EQ(dlg.height(), full.height() - 210);
    EXPECT_EQ(dlg.AddressEdit()->y(), full.AddressEdit()->y() - 140);
    EXPECT_EQ(dlg.GatewayEdit()->y(), full.GatewayEdit()->y() - 140);
    EXPECT_EQ(dlg.ModifyButton()->y(), full.ModifyButton()->y() - 210);
    for (QWidget* w :
         {static_cast<QWidget*>(dlg.PasswordEdit()), static_cast<QWidget*>(dlg.DhcpCheck()),
          static_cast<QWidget*>(dlg.Dns1Edit()), static_cast<QWidget*>(dlg.Dns2Edit())})
        EXPECT_TRUE(w->isHidden());
    for (QWidget* w : {dlg.AddressEdit(), dlg.MacEdit(), dlg.MaskEdit(), dlg.GatewayEdit()})
        EXPECT_FALSE(w->isHidden());
}

TEST_F(NetworkDialogTest, EnterAndEscapeDoNotCloseIt) {
    Open(0x08);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(dlg.AddressEdit(), key);
        EXPECT_TRUE(dlg.isVisible());
    }
    EXPECT_TRUE(Tips().isEmpty());
}

TEST_F(NetworkDialogTest, APasswordLongerThanItsFieldIsRefused) {
    Open(0x08);
    dlg.PasswordEdit()->setText(QString(96, QLatin1Char('x')));
    dlg.OnBnClickedModify();
    EXPECT_EQ(Tips(), QStringList{"tx.PasswordTooLong"});
    EXPECT_NE(dlg.result(), IDOK);
    dlg.PasswordEdit()->setText(QString(95, QLatin1Char('x')));
    dlg.OnBnClickedModify();
    EXPECT_EQ(dlg.result(), IDOK);
}

// ---------------------------------------------------------------------------
// Activation: the checks come in a fixed order, and none of them sends.

TEST_F(DialogTest, ActivationChecksInOrder) {
    // Sixteen characters whose encrypted form does not fit its field.
    const QString wide = QString::fromUtf8("\U0001F600").repeated(14) + QStringLiteral("a1");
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
        ActivateDlg dlg(&device);
        dlg.OnInitDialog();
        dlg.PasswordEdit()->setText(c.password);
        dlg.ConfirmEdit()->setText(c.confirmation);
        responder.Clear();
        dlg.OnBnClickedActivate();
        EXPECT_EQ(Tips(), QStringList{c.key}) << c.password.toStdString();
        EXPECT_EQ(responder.Requests().front().iconKind, MB_ICONWARNING);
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
    dlg.PasswordEdit()->setText("Abcdefg1");
    dlg.ConfirmEdit()->setText("Abcdefg1");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(dlg.ConfirmEdit(), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(Tips().isEmpty());
    EXPECT_EQ(device.activation, 1);
}

// ---------------------------------------------------------------------------
// Security questions and recovery mail.

class QuestionsDialogTest : public DialogTest {
protected:
    void Open(uint8_t sdkFlag) {
        dlg.m_device.mac = "02:1F:57:00:00:0A";
        dlg.m_device.sdkFlag = sdkFlag;
        dlg.OnInitDialog();
    }
    QStringList Styles() {
        QStringList items;
        for (int i = 0; i < dlg.StyleCombo()->count(); ++i) items << dlg.StyleCombo()->itemText(i);
        return items;
    }
    void Answer(const QString& a, const QString& b, const QString& c) {
        dlg.AnswerEdit(0)->setText(a);
        dlg.AnswerEdit(1)->setText(b);
        dlg.AnswerEdit(2)->setText(c);
    }
    SecurityQuestions dlg;
};

TEST_F(QuestionsDialogTest, OffersWhatTheDeviceOffers) {
    const QString questions = CLanguage::GetText("tx.SecurityQuestion");
    const QString mail = CLanguage::GetText("tx.SecurityMail");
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
        EXPECT_EQ(!dlg.MailEdit()->isHidden(), c.mailShown) << int(c.sdkFlag);
        EXPECT_EQ(dlg.AnswerEdit(0)->isHidden(), c.mailShown) << int(c.sdkFlag);
    }
    // The three lists start on the first three questions, ids 1 to 15.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dlg.QuestionCombo(i)->count(), 15);
        EXPECT_EQ(dlg.QuestionCombo(i)->currentIndex(), i);
        EXPECT_EQ(dlg.QuestionCombo(i)->currentData().toInt(), i + 1);
    }
    EXPECT_EQ(dlg.QuestionCombo(0)->itemText(14), CLanguage::GetText("tx.FirstPlaneName"));
    // Choosing the mail shows its row.
    dlg.StyleCombo()->setCurrentIndex(1);
    EXPECT_FALSE(dlg.MailEdit()->isHidden());
    EXPECT_TRUE(dlg.QuestionCombo(2)->isHidden());
}

TEST_F(QuestionsDialogTest, WithNothingOfferedOkClosesSilently) {
    Open(0);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(Tips().isEmpty());
    EXPECT_EQ(dlg.m_sockets.SendSocket(), -1);
}

TEST_F(QuestionsDialogTest, RefusesAnswersBeforeSending) {
    Open(3);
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
        dlg.QuestionCombo(0)->setCurrentIndex(c.q0);
        dlg.QuestionCombo(1)->setCurrentIndex(c.q1);
        dlg.QuestionCombo(2)->setCurrentIndex(c.q2);
        responder.Clear();
        dlg.OnOK();
        EXPECT_EQ(Tips(), QStringList{c.key}) << c.key;
        EXPECT_NE(dlg.result(), IDOK);
        EXPECT_EQ(dlg.m_sockets.SendSocket(), -1);
    }
}

TEST_F(QuestionsDialogTest, RefusesMailAddressesBeforeSending) {
    Open(2);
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
        dlg.MailEdit()->setText(c.mail);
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
    QTest::keyClick(dlg.AnswerEdit(0), Qt::Key_Return);
    EXPECT_EQ(Tips(), QStringList{"tx.AnswerNotEmpty"});
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(dlg.AnswerEdit(0), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDCANCEL);
}

}  // namespace
