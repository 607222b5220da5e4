#pragma once
// The program's message windows and the top-level error handler.
#include <QString>

class QWidget;

namespace ui {

// The caption of the program's own message windows: the program's name.
QString applicationTitle();

// Error message box: caption "Hiba", one OK button, no icon.
void errorBox(const QString& text, QWidget* parent = nullptr);
// Information window: the application's title as caption, no icon, one button "Rendben".
void infoWindow(const QString& text, QWidget* parent = nullptr);
// The information window with a second button, "Mit tegyek?", beside "Rendben" (the default);
// true when the user chose it.
bool infoWindowOfferingHelp(const QString& text, QWidget* parent = nullptr);
QString helpButtonText();
// The grid's delete confirmation. True for "Rendben".
bool confirmDelete(QWidget* parent = nullptr);

// The top-level handler's box: application title, error icon, one OK button, the text with
// a full stop appended when it is not empty and its last character sorts after ".".
void showError(const QString& text);
QString withFullStop(const QString& text);
// The same box with "Mit tegyek?" beside OK (the default); true when the user chose it.
bool showErrorOfferingHelp(const QString& text);

// Runs f; an exception is shown by showError instead of propagating. Returns false on error.
template <class F>
bool guarded(F&& f);

void showCurrentException();

template <class F>
bool guarded(F&& f)
{
    try {
        f();
        return true;
    } catch (...) {
        showCurrentException();
        return false;
    }
}

} // namespace ui
