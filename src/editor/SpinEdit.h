#pragma once
// Whole-number field with up and down arrows. The text is what the user typed: reading parses
// it without clamping; setting and leaving the field clamp to the limits.
#include <QAbstractSpinBox>

namespace editor {

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    void setMaxLength(int n);

    // The text as a decimal integer; the minimum when it is empty or no integer. Never clamps.
    int value() const;
    // Clamped to the limits (after rounding half to even), then shown in digits.
    void setValue(double v);
    // Empties the text.
    void clear() override;
    // What leaving the field does: a number outside the limits becomes the nearer limit; an
    // empty text or one that is no number stays as it is.
    void correct();

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString&) const override {}

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool parse(int* out) const;
    int min_ = 0;
    int max_ = 99;
};

// The characters a spin edit accepts as typing: digits, '+' and '-'.
bool spinAccepts(QChar c);

} // namespace editor
