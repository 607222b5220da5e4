#pragma once
// The typeface of the program's forms, by a list of families: the forms' own where the
// machine has it, else the closest sans serif. Never one family alone: where it is missing,
// Qt's fallback on Windows may land on a font it cannot draw (under Wine: an empty box, no
// text, no cursor).
#include <QFont>

namespace ui {

QFont formFont(int pointSize);
QFont formFontPixels(int pixelSize);
// The forms' families at the size of the application's default font: for the program's own
// windows that are not children of the main window (a window does not inherit its parent's font).
QFont windowFont();

} // namespace ui
