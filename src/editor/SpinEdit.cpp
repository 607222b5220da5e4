/*
 * Keeps the number only as the text in the line edit: value() parses it at each call and
 * setValue() writes it back within the limits. Typing is filtered by character, not by form, so
 * "5-" can stand in the field and reads as the minimum. Changing the range does not touch the
 * text; stepping, setValue() or correct() brings it within the limits.
 */
#include "editor/SpinEdit.h"

#include "editor/Beep.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace editor {

bool spinAccepts(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-');
}

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
}

void SpinEdit::setRange(int minimum, int maximum)
{
    min_ = minimum;
    // A maximum below the minimum is raised to it, since std::clamp needs ordered bounds: (5, 3)
    // becomes 5 to 5.
    max_ = std::max(minimum, maximum);
}

void SpinEdit::setMaxLength(int n)
{
    lineEdit()->setMaxLength(n);
}

bool SpinEdit::parse(int* out) const
{
    bool ok = false;
    const int v = text().toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

int SpinEdit::value() const
{
    int v = 0;
    return parse(&v) ? v : min_;
}

void SpinEdit::setValue(double v)
{
    // Clamping comes before the cast, because converting a double outside the range of int is
    // undefined.
    const double clamped = std::clamp(std::nearbyint(v), double(min_), double(max_));
    lineEdit()->setText(QString::number(static_cast<int>(clamped)));
}

void SpinEdit::clear()
{
    lineEdit()->clear();
}

void SpinEdit::stepBy(int steps)
{
    // The sum is made in long long so that a step from the largest int cannot overflow. With
    // limits 0 to 99, a typed 150 stepped down by one gives 149, then 99.
    const long long v = static_cast<long long>(value()) + steps;
    setValue(static_cast<double>(std::clamp<long long>(v, min_, max_)));
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const int v = value();
    StepEnabled e = StepNone;
    if (v < max_)
        e |= StepUpEnabled;
    if (v > min_)
        e |= StepDownEnabled;
    return e;
}

QValidator::State SpinEdit::validate(QString& input, int&) const
{
    // An empty text is acceptable too, so the field can be emptied while typing.
    return std::all_of(input.cbegin(), input.cend(), spinAccepts) ? QValidator::Acceptable
                                                                  : QValidator::Invalid;
}

void SpinEdit::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    // Backspace and other control characters, and Ctrl shortcuts, pass on to the base class.
    if (!t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & Qt::ControlModifier)
        && !std::all_of(t.cbegin(), t.cend(), spinAccepts)) {
        beep();
        return;
    }
    QAbstractSpinBox::keyPressEvent(e);
}

void SpinEdit::focusOutEvent(QFocusEvent* e)
{
    QAbstractSpinBox::focusOutEvent(e);
    // Only leaving the field for another control of the window counts; a message box taking
    // the focus does not.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    correct();
}

void SpinEdit::correct()
{
    int v = 0;
    // A number within the limits keeps its typed form: "007" is not rewritten as "7".
    if (parse(&v) && (v < min_ || v > max_))
        setValue(v);
}

} // namespace editor
