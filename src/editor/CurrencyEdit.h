#pragma once
// Price field: holds a number of whole forints. Focused it shows the plain number (empty for 0);
// unfocused the display form ",0 Ft;-,0 Ft" with the locale's grouping.
#include "common/PluRules.h"

#include <QLineEdit>

namespace editor {

class CurrencyEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr double kMinimum = plu::kMinPrice;
    static constexpr double kMaximum = plu::kMaxPrice;
    static constexpr int kMaxLength = plu::digitsOf(plu::kMaxPrice);

    explicit CurrencyEdit(QWidget* parent = nullptr);

    // The number shown, silently clamped to 0 to 9999999; empty, "-" or no number read as 0.
    double value() const;
    // Stores the number as given; leaving the field checks its range.
    void setValue(double v);
    void clearValue() { setValue(0); }
    // Whether the number held, or typed, lies within 0 to 9999999: what leaving the field checks.
    bool inRange() const;

    static QString rangeErrorText();
    // Shown from a refused key until the field is left: whole forints only, so "1.299" keeps 1.
    static QString refusedText();
    bool showsRefusal() const { return refused_; }
    // The text typing would leave is acceptable: a non-negative number with no decimals.
    static bool acceptableText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // Inserts text as typing would: refused with the beep when the result is no valid price.
    void insertChecked(const QString& text);
    static bool parseNumber(const QString& text, double* out);
    // The number typed (while editing) or held, unclamped; a text that is no number reads as 0.
    double held() const;
    void showPlain();
    void showDisplay();
    void showRefusal(bool on);
    double number_ = 0;
    bool refused_ = false;
    bool plain_ = false; // the text is the editable form
};

// ",0 Ft;-,0 Ft": rounded to whole forints (halves away from zero), grouped by the locale.
QString formatForint(double v);

} // namespace editor
