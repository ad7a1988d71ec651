// What the four pages of the settings window share: each is a white child of
// the settings window that fills the window's page rectangle, is shown and
// hidden by the tree, and re-applies its texts when the settings window
// passes on a language change (UM_LANGUAGE_CHANGED, answered with 1). A page
// only holds the user's choice; the settings window reads it on OK.
#pragma once

#include <QRect>
#include <QWidget>

#include "UserMessages.h"

class CSettingPage : public QWidget {
    Q_OBJECT
public:
    // page: the settings window's page rectangle, in its client coordinates.
    CSettingPage(QWidget* settingWindow, const QRect& page);

    // Sets every text of the page in the current language.
    virtual void ApplyTexts() = 0;

    // Puts w at rect (pixels), grown to what its text needs when the
    // template's place is too small for it (a translated text often is); a
    // taller control stays centred on the template's row.
    static void PlaceFitted(QWidget* w, const QRect& rect);

protected:
    bool event(QEvent* event) override;

private:
    platform::UserMessageMap m_messages;
};
