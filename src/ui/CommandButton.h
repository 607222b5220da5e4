#pragma once
// A push button whose Alt letter acts at once. Qt's own button answers its shortcut with an
// animated click that fires about 100 ms later, so the keys a fast typist sends after Alt+U
// reached the old state (the grid) and were lost; here the click runs before the next key is
// read, and that key goes to wherever the command put the keyboard.
#include <QMessageBox>
#include <QPushButton>

namespace ui {

class CommandButton : public QPushButton {
    Q_OBJECT
public:
    explicit CommandButton(const QString& text, QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
};

// A button of that kind in a question box (the box owns it).
QPushButton* addCommandButton(QMessageBox& box, const QString& text, QMessageBox::ButtonRole role);

} // namespace ui
