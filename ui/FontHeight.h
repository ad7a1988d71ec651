// Font heights as the configuration writes them (App_Name_Height and any
// other height a setting gives): 0 keeps the font's own size, a negative
// value is the character height in pixels (the em height, without internal
// leading), a positive value the cell height in pixels (ascent plus descent,
// what a line of the font takes).
#pragma once

#include <QFont>
#include <QString>

// base with its height replaced by height, read by the rule above: for a cell
// height, the pixel size whose cell comes nearest it. The result is never
// smaller than 1 pixel.
QFont FontOfLogicalHeight(const QFont& base, int height);

// base, made smaller point by point until text fits width pixels on one line,
// but not below minPointSize: a heading whose translation is longer than the
// place the window gives it.
QFont FontFittingWidth(const QFont& base, const QString& text, int width, int minPointSize);

// A font of family when that family is installed; otherwise the application
// font's own face. Asking for a family that is not installed makes the font
// library build and sort a whole fallback list for it; for a missing family
// that the font configuration counts as sans-serif, as it counts any family
// it does not know, that list ends at the application font's face anyway.
// Not for a family that the configuration gives a stand-in of its own.
QFont FontOfFamilyOrDefault(const QString& family);
