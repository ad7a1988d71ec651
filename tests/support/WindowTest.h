// What every window test uses to touch the program's windows as a user
// would: controls are found by their object names (which stay put while a
// window's members and layout change), clicked with the mouse, and pictures
// of windows are saved under build/screens/ in one place.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include "TextFit.h"

namespace fwtest {

// The one descendant of root named name that is a T. A name that is missing
// or taken twice means the test no longer knows what it touches: the test
// fails there with the name, and the process ends before a null is used.
template <typename T = QWidget>
T* Find(const QObject* root, const QString& name) {
    const QList<T*> found = root->findChildren<T*>(name);
    if (found.size() != 1) {
        ADD_FAILURE() << found.size() << " children named \"" << name.toStdString() << "\" of type "
                      << T::staticMetaObject.className() << " under "
                      << root->metaObject()->className();
        std::abort();
    }
    return found.front();
}

// Clicks the button named name with the left mouse button; a user cannot
// click a button that is hidden or disabled, so neither can a test.
inline void Click(const QObject* root, const QString& name) {
    auto* button = Find<QAbstractButton>(root, name);
    ASSERT_TRUE(button->isVisible()) << name.toStdString() << " is hidden";
    ASSERT_TRUE(button->isEnabled()) << name.toStdString() << " is disabled";
    QTest::mouseClick(button, Qt::LeftButton);
}

// Where the pictures go: build/screens/.
inline QString ScreensDir() {
    return QStringLiteral(FW_BINARY_DIR "/screens");
}

// Shows widget, waits until it is exposed, and saves it as
// build/screens/<name>.png. Every picture goes through here, and so does the
// check that no text in it is cut off (TextFit.h).
inline void SaveScreen(QWidget& widget, const QString& name) {
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget)) << name.toStdString();
    ASSERT_TRUE(QDir().mkpath(ScreensDir()));
    const QString path = ScreensDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    QFile::remove(path);  // a picture left by an earlier run proves nothing
    ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
    ASSERT_GT(QFileInfo(path).size(), 0) << path.toStdString();
    const QStringList clipped = ClippedTexts(&widget);
    EXPECT_TRUE(clipped.isEmpty()) << name.toStdString() << ", texts that do not fit:\n"
                                   << clipped.join(QLatin1Char('\n')).toStdString();
}

}  // namespace fwtest
