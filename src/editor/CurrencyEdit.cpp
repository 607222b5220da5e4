/*
 * Edits a whole-forint amount in a line edit that switches between two texts: bare digits while
 * focused and a grouped "Ft" form otherwise. plain_ tells which text is showing, and so whether
 * the amount is read from the text or from number_. Typed and pasted characters meet in
 * insertChecked, which tries the resulting text before inserting it. Leaving the field checks the
 * range, then moves the typed amount into number_ and returns to the display form.
 */
#include "editor/CurrencyEdit.h"

#include "editor/PasteMenu.h"

#include "common/Errors.h"
#include "editor/Beep.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMetaObject>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace editor {

QString formatForint(double v)
{
    // The sign is tested after rounding, so -0.4 becomes 0 and shows as "0 Ft" without a minus.
    const qlonglong whole = std::llround(v);
    const QLocale loc;
    // The magnitude unsigned: a damaged price may round to the smallest 64-bit value, which
    // has no positive counterpart.
    if (whole < 0)
        return QLatin1Char('-') + loc.toString(0ull - qulonglong(whole)) + QStringLiteral(" Ft");
    return loc.toString(qulonglong(whole)) + QStringLiteral(" Ft");
}

CurrencyEdit::CurrencyEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Dropped text would enter the line without passing insertChecked.
    setAcceptDrops(false);
    showDisplay();
}

QString CurrencyEdit::rangeErrorText()
{
    return QStringLiteral("Az értéknek %1 és %2 között kell lennie")
        .arg(static_cast<qlonglong>(kMinimum))
        .arg(static_cast<qlonglong>(kMaximum));
}

QString CurrencyEdit::refusedText()
{
    return QStringLiteral(
        "Az ár egész forint: a mező nem veszi át a tizedesjel utáni számjegyeket és más jeleket.");
}

void CurrencyEdit::showRefusal(bool on)
{
    // Further refused keys stop here, so the tooltip pops up once until the refusal is cleared.
    if (on == refused_)
        return;
    refused_ = on;
    QPalette p = palette();
    if (on)
        p.setColor(QPalette::Base, QColor(255, 200, 200));
    else
        p.setColor(QPalette::Base, QApplication::palette(this).color(QPalette::Base));
    setPalette(p);
    setToolTip(on ? refusedText() : QString());
    if (on)
        QToolTip::showText(mapToGlobal(QPoint(0, height())), refusedText(), this);
}

// Turns the locale's decimal separator into a point and drops a trailing one, so "12," gives 12
// under a decimal comma. On failure *out is left untouched.
bool CurrencyEdit::parseNumber(const QString& text, double* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("+")) {
        *out = 0;
        return true;
    }
    QString s = t;
    const QString point = QLocale().decimalPoint();
    s.replace(point, QStringLiteral("."));
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    // "inf" and "nan" can parse as doubles but are no amounts.
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// Takes an optional sign, at least one digit and at most one separator at the very end. With a
// decimal comma "12," passes, while "12,5" and "-5" do not.
bool CurrencyEdit::acceptableText(const QString& text)
{
    const QString point = QLocale().decimalPoint();
    int i = 0;
    const int n = text.size();
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    const int digitsFrom = i;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
        ++i;
    if (i == digitsFrom)
        return false; // no number without a digit
    if (text.mid(i) == point)
        i = n; // a trailing separator, no digit after it
    if (i != n)
        return false;
    double v = 0;
    return parseNumber(text, &v) && v >= 0;
}

double CurrencyEdit::value() const
{
    // After setValue(12000000) this gives 9999999, while inRange() still reports false.
    return std::clamp(held(), kMinimum, kMaximum);
}

void CurrencyEdit::setValue(double v)
{
    number_ = v;
    showRefusal(false);
    if (plain_)
        showPlain();
    else
        showDisplay();
}

void CurrencyEdit::showPlain()
{
    plain_ = true;
    const qlonglong whole = std::llround(number_);
    setText(whole == 0 ? QString() : QString::number(whole));
}

void CurrencyEdit::showDisplay()
{
    plain_ = false;
    setText(formatForint(number_));
}

void CurrencyEdit::keyPressEvent(QKeyEvent* e)
{
    QString t = e->text();
    // Tested before the modifiers: a paste shortcut with Ctrl would otherwise reach QLineEdit's
    // own paste, unchecked.
    if (e == QKeySequence::Paste) {
        insertChecked(QGuiApplication::clipboard()->text());
        return;
    }
    if (t.isEmpty() || !t.at(0).isPrint() || (e->modifiers() & Qt::ControlModifier)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    insertChecked(t);
}

void CurrencyEdit::insertChecked(const QString& typed)
{
    QString t = typed;
    t.replace(QLatin1Char(','), QLocale().decimalPoint());
    t.replace(QLatin1Char('.'), QLocale().decimalPoint());
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int removed = hasSelectedText() ? selectedText().size() : 0;
    QString result = text();
    // The change is tried on a copy, replacing the selection as insert() will.
    result.replace(start, removed, t);
    if (!acceptableText(result)) {
        beep();
        showRefusal(true);
        return;
    }
    // The limit counts every character, a sign or trailing separator too, so "1234567," with its
    // eight is not inserted.
    if (result.size() > kMaxLength)
        return;
    insert(t);
}

void CurrencyEdit::contextMenuEvent(QContextMenuEvent* e)
{
    editor::showMenuWithCheckedPaste(this, e, [this](const QString& text) { insertChecked(text); });
}

void CurrencyEdit::focusInEvent(QFocusEvent* e)
{
    // When a pop-up gives the focus back the text is still the plain one; rewriting it from
    // number_ would lose what was typed.
    if (!plain_)
        showPlain();
    QLineEdit::focusInEvent(e);
}

void CurrencyEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // A message box or pop-up taking the focus is no leaving of the field.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    // A field that loses the focus by being disabled or hidden is let go, as it could not take the
    // focus back.
    if (!inRange() && isEnabled() && isVisible()) {
        // The move is refused: the focus comes back and the top-level handler shows the error.
        QMetaObject::invokeMethod(
            this,
            [this] {
                setFocus(Qt::OtherFocusReason);
                throw common::Error(rangeErrorText());
            },
            Qt::QueuedConnection);
        return;
    }
    // Read before showDisplay, which clears plain_ and overwrites the typed text.
    number_ = held();
    showRefusal(false);
    showDisplay();
}

double CurrencyEdit::held() const
{
    double v = number_;
    if (plain_ && !parseNumber(text(), &v))
        v = 0;
    return v;
}

bool CurrencyEdit::inRange() const
{
    const double v = held();
    return v >= kMinimum && v <= kMaximum;
}

} // namespace editor
