/*
 * Shares one style object among combo boxes and overrides a single style hint, so that their lists
 * open below the box.
 */
#include "DropDownStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>

DropDownStyle* DropDownStyle::Instance() {
    static QPointer<DropDownStyle> instance;
    if (!instance) {
        instance = new DropDownStyle;
        // Once the application deletes its child, the QPointer reads null rather than dangling.
        instance->setParent(qApp);
    }
    return instance;
}

int DropDownStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    if (hint == SH_ComboBox_Popup) return 0;
    return TextDirectionStyle::styleHint(hint, option, widget, returnData);
}

void DropDownStyle::ApplyTo(QWidget* window) {
    for (QComboBox* list : window->findChildren<QComboBox*>())
        if (!list->testAttribute(Qt::WA_SetStyle)) list->setStyle(Instance());
}
