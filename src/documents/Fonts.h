#pragma once
// The documents' typeface, built into the program so that every Hungarian letter (ő, ű, Ő, Ű)
// is drawn and embedded the same way on every system. Needs a QGuiApplication.
#include <QFont>

namespace documents {

QFont documentFont(double pointSize, bool bold = false);

} // namespace documents
