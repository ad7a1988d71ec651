/*
 * Drives SkinDialog with simulated mouse events and an off-screen render to pin down its 40-pixel
 * header, its colours and its close button. The last test puts a scripted responder in the user's
 * place: queued answers go out in order to a modal dialog and two file choices, and a hook fills
 * in the dialog on the way. The requests the responder recorded are then compared with what was
 * asked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include "CxSkinButton.h"
#include "ModalResponder.h"
#include "SkinDialog.h"
#include "WindowTest.h"

namespace {

TEST(SkinDialog, DraggedByItsHeaderOnly) {
    struct Case {
        int pressY;
        bool moves;
    } cases[] = {{0, true}, {20, true}, {39, true}, {40, false}, {100, false}};
    // Rows 0 to 39 are the header, so 39 and 40 test its edge. Each case has its own dialog, so no
    // position or press carries over.
    for (const Case& c : cases) {
        SkinDialog dialog;
        dialog.resize(340, 220);
        dialog.move(100, 100);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        const QPoint press(150, c.pressY);
        QTest::mousePress(&dialog, Qt::LeftButton, {}, press);
        QTest::mouseMove(&dialog, press + QPoint(30, 15));
        // Positions are relative to the dialog, which has already moved by now; the release must
        // not add a second offset.
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, press + QPoint(30, 15));
        EXPECT_EQ(dialog.pos(), c.moves ? start + QPoint(30, 15) : start) << c.pressY;
    }
}

TEST(SkinDialog, PaintsDarkHeaderWhiteBodyAndCloseCancels) {
    SkinDialog dialog;
    dialog.resize(300, 200);
    dialog.SetBottomBand(40);
    dialog.show();
    QImage drawn(dialog.size(), QImage::Format_RGB32);
    dialog.render(&drawn);
    // Each pair of rows straddles a border: the header ends at 39, and the 40-pixel bottom band of
    // a 200-pixel dialog starts at 160.
    EXPECT_EQ(drawn.pixelColor(150, 39), QColor(49, 49, 49));
    EXPECT_EQ(drawn.pixelColor(150, 40), QColor(Qt::white));
    EXPECT_EQ(drawn.pixelColor(150, 159), QColor(Qt::white));
    EXPECT_EQ(drawn.pixelColor(150, 160), QColor(243, 245, 247));
    EXPECT_EQ(fwtest::Find(&dialog, "btnClose")->geometry(), QRect(276, 6, 20, 20));

    fwtest::Click(&dialog, "btnClose");
    EXPECT_EQ(dialog.result(), IDCANCEL);
}

TEST(ModalResponder, AnswersDialogsAndFileChoicesWithoutShowingThem) {
    modal::ScriptedResponder responder;
    modal::ScopedResponder installed(&responder);
    // The hook also sees the file requests, which need not carry a dialog, hence the check before
    // the edit field is looked up.
    responder.SetHook([](const modal::Request& r) {
        if (r.dialog) r.dialog->findChild<QLineEdit*>()->setText(QStringLiteral("filled"));
    });
    // Answers are used in the order pushed: the dialog, the file to open, then the file to save,
    // whose cancel comes back as an empty name.
    responder.Push(IDOK);
    responder.Push(modal::Answer{IDOK, QStringLiteral("/tmp/firmware.bin")});
    responder.Push(modal::Answer{IDCANCEL, QString()});

    SkinDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("filled"));

    EXPECT_EQ(modal::GetOpenFileName(nullptr, QStringLiteral("Firmware"), QStringLiteral("/tmp"),
                                     QStringLiteral("*.bin *.upf")),
              QStringLiteral("/tmp/firmware.bin"));
    EXPECT_EQ(modal::GetSaveFileName(nullptr, QStringLiteral("Export"), QString(),
                                     QStringLiteral("*.coi")),
              QString());

    const auto asked = responder.Requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, modal::Kind::Dialog);
    EXPECT_EQ(asked[0].dialogClass, QStringLiteral("SkinDialog"));
    EXPECT_EQ(asked[1].kind, modal::Kind::OpenFile);
    EXPECT_EQ(asked[1].filter, QStringLiteral("*.bin *.upf"));
    EXPECT_EQ(asked[2].kind, modal::Kind::SaveFile);
}

}  // namespace
