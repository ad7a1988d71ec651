// The application's style for list boxes (QComboBox), texts laid out in
// their own direction as everywhere: the list
// drops down under its box, as the program's list boxes have always done,
// instead of opening over it with the chosen item laid on the box (the
// default of some styles). Everything else is the base style's.
#pragma once

#include "TextDirectionStyle.h"

class DropDownStyle : public TextDirectionStyle {
    Q_OBJECT
public:
    // One instance for the whole program, owned by the application object.
    static DropDownStyle* Instance();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

    // Every list box inside window that has no style of its own takes this
    // one.
    static void ApplyTo(QWidget* window);

private:
    DropDownStyle() = default;
};
