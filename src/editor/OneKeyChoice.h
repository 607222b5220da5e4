#pragma once
// A drop-down list whose items are single characters (VAT letters, decimal places): each typed
// character chooses its item at once. The list's own type-ahead joins keys typed within
// 0.4 s into one search, so a fast typist's "B" for one product and "C" for the next read as
// "bc" and chose nothing.
class QComboBox;

namespace editor {

void chooseByOneKey(QComboBox* box);

} // namespace editor
