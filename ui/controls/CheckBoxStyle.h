// The check boxes inside the list and the tree: drawn by us so they look the
// same on every platform style and match the skins (white box, grey frame,
// accent fill with a white tick when checked). Everything else is the
// application's style.
#pragma once

#include "TextDirectionStyle.h"

#include "KeptPictures.h"

class CheckBoxStyle : public TextDirectionStyle {
    Q_OBJECT
public:
    // One instance for the whole program, owned by the application object.
    static CheckBoxStyle* Instance();

    // The item check box is drawn from a kept picture per size and state
    // where the painter only moves by whole pixels (a list repaints a page of
    // them per paint); under any other transform it is drawn directly.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // The item check box drawn directly into area, as the kept pictures are.
    static void DrawItemCheck(QPainter* painter, const QRect& area, State state);

private:
    CheckBoxStyle() = default;

    // What tells the pictures apart besides size.
    struct Look {
        bool on, partial, enabled;
        bool operator==(const Look& o) const {
            return on == o.on && partial == o.partial && enabled == o.enabled;
        }
    };
    mutable KeptPictures<Look> m_kept;
};
