/*
 * Converts one column's values between their stored form and text, integers and floating point
 * numbers. A Field holds no data of its own: reads fetch the value from Table::fieldValue by
 * index, and writes end in Table::setFieldValue, which refuses them outside insert and edit state.
 * Reads choose the conversion by what the value holds, writes by the declared field type, and the
 * setters pass values to one another so that each check sits in one place. Formatting exists both
 * as functions returning a new string and as forms that write into a caller's buffer.
 */
#include "store/Field.h"

#include "common/Ansi.h"
#include "common/Errors.h"
#include "store/Table.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace store {

namespace {

using common::DatabaseError;

bool isIntegerType(paradox::FieldType t)
{
    using T = paradox::FieldType;
    return t == T::Long || t == T::Short || t == T::AutoInc;
}

bool isFloatType(paradox::FieldType t)
{
    return t == paradox::FieldType::Money || t == paradox::FieldType::Number;
}

// The default locale's decimal separator. Building it per value costs more than formatting the
// number, so it is kept until the default locale changes (QLocale() itself is a shared pointer).
const QString& decimalPoint()
{
    // One pair per thread, so no lock is needed. Both start from the C locale, so point matches
    // locale before the first comparison below.
    thread_local QLocale locale = QLocale::c();
    thread_local QString point = locale.decimalPoint();
    const QLocale now;
    if (now != locale) {
        point = now.decimalPoint();
        locale = now;
    }
    return point;
}

// Below 1e15 a whole double is exact and fits a qint64, so callers may cast it. NaN fails the
// first comparison; infinity passes that one but fails the bound.
bool isWhole(double v)
{
    return v == std::trunc(v) && std::fabs(v) < 1e15;
}

// The general float form with at most 15 significant digits: "12,5", "250", "1E20", "1,5E-6".
void appendGeneralFloat(double v, QString& out)
{
    if (v == 0)
        v = 0; // no "-0"
    // Prices are whole forints almost always: plain digits, no locale needed.
    if (isWhole(v)) {
        char buf[Field::kPlainNumberRoom];
        const char* end = std::to_chars(buf, buf + sizeof buf, static_cast<qint64>(v)).ptr;
        out.append(QLatin1String(buf, end - buf));
        return;
    }
    char buf[64];
    // Infinity and NaN also come through here; their text has neither a point nor an "e", so the
    // loop copies it unchanged.
    const int n = std::snprintf(buf, sizeof buf, "%.15g", v);
    for (int i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c == '.') {
            out.append(decimalPoint());
        } else if (c == 'e') {
            // "e+20" -> "E20", "e-06" -> "E-6"
            out.append(QLatin1Char('E'));
            int j = i + 1;
            if (buf[j] == '-')
                out.append(QLatin1Char(buf[j]));
            if (buf[j] == '-' || buf[j] == '+')
                ++j;
            // The last digit stays even when it is a zero, so an exponent can never lose all its
            // digits.
            while (j < n - 1 && buf[j] == '0')
                ++j;
            out.append(QLatin1String(buf + j, n - j));
            return;
        } else {
            out.append(QLatin1Char(c));
        }
    }
}

QString generalFloat(double v)
{
    QString s;
    s.reserve(24); // one allocation
    appendGeneralFloat(v, s);
    return s;
}

// A null value appends nothing, so out keeps what it had.
void appendTextOf(const paradox::Value& v, QString& out)
{
    if (const auto* i = std::get_if<qint32>(&v)) {
        char buf[16];
        const char* end = std::to_chars(buf, buf + sizeof buf, *i).ptr;
        out.append(QLatin1String(buf, end - buf));
    } else if (const auto* d = std::get_if<double>(&v)) {
        appendGeneralFloat(*d, out);
    } else if (const auto* s = std::get_if<QString>(&v)) {
        out.append(*s);
    }
}

// ",0 Ft;-,0 Ft": whole units, halves away from zero, the locale's grouping.
QString moneyDisplay(double v)
{
    // The grouping below expects digits only, which infinity and NaN do not give.
    if (!std::isfinite(v))
        return generalFloat(v);
    const double r = std::round(v);
    // The largest double has 309 digits before the point, so 400 bytes hold any finite amount.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", std::fabs(r));
    const QString digits = QString::fromLatin1(buf);
    const QString sep = QLocale().groupSeparator();
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        // A separator goes where a multiple of three digits remains: in "1299" at i = 1, with 3
        // left, giving "1 299". The test i > 0 keeps one from standing before "299".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += sep;
        grouped += digits[i];
    }
    // The sign comes from the rounded amount: -0.4 rounds to zero and shows as "0 Ft", without a
    // minus.
    return (r < 0 ? QStringLiteral("-") : QString()) + grouped + QStringLiteral(" Ft");
}

qint32 parseInteger(const QString& text)
{
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw DatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

double parseFloat(const QString& text)
{
    bool ok = false;
    // The locale's form is tried first, then the one with a point, so under a Hungarian locale
    // both "12,5" and "12.5" give 12.5.
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw DatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

} // namespace

QString moneyText(double v)
{
    return moneyDisplay(v);
}

Field::Field(Table* table, int index, QString name, paradox::FieldType type, int size)
    : table_(table), index_(index), name_(std::move(name)), type_(type), size_(size)
{}

bool Field::isNull() const
{
    return std::holds_alternative<std::monostate>(table_->fieldValue(index_));
}

QString Field::textOf(const paradox::Value& v) const
{
    if (const auto* i = std::get_if<qint32>(&v))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&v))
        return generalFloat(*d);
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    return {};
}

// Only a Money field holding a number looks different in the grid; a Number field shows its plain
// text.
QString Field::displayTextOf(const paradox::Value& v) const
{
    if (type_ == paradox::FieldType::Money) {
        if (const auto* d = std::get_if<double>(&v))
            return moneyDisplay(*d);
    }
    return textOf(v);
}

QString Field::asString() const
{
    return textOf(table_->fieldValue(index_));
}

void Field::appendText(QString& out) const
{
    appendTextOf(table_->fieldValue(index_), out);
}

// No terminating zero is written, so the caller must use the returned length. On -1 out is
// untouched and the caller has to format the value another way.
int Field::plainNumberText(const paradox::Value& v, char* out)
{
    if (const auto* i = std::get_if<qint32>(&v))
        return int(std::to_chars(out, out + kPlainNumberRoom, *i).ptr - out);
    if (const auto* d = std::get_if<double>(&v); d && isWhole(*d))
        return int(std::to_chars(out, out + kPlainNumberRoom, static_cast<qint64>(*d)).ptr - out);
    return -1;
}

QStringView Field::textView(const paradox::Value& v, QString& scratch) const
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    scratch.resize(0); // keeps the capacity
    appendTextOf(v, scratch);
    return scratch;
}

QString Field::displayText() const
{
    return displayTextOf(table_->fieldValue(index_));
}

qint32 Field::asInteger() const
{
    const paradox::Value& v = table_->fieldValue(index_);
    if (const auto* i = std::get_if<qint32>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives
        // 4.
        const double r = std::nearbyint(*d);
        // Written as a negated "inside the range" so that NaN, for which both comparisons are
        // false, is refused too. The cast below is undefined outside this range.
        if (!(r >= std::numeric_limits<qint32>::min() && r <= std::numeric_limits<qint32>::max()))
            throw DatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(generalFloat(*d)));
        return static_cast<qint32>(r);
    }
    if (const auto* s = std::get_if<QString>(&v))
        return parseInteger(*s);
    return 0;
}

double Field::asFloat() const
{
    const paradox::Value& v = table_->fieldValue(index_);
    if (const auto* i = std::get_if<qint32>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* s = std::get_if<QString>(&v))
        return parseFloat(*s);
    return 0;
}

void Field::setAsString(const QString& text)
{
    if (type_ == paradox::FieldType::Alpha) {
        // Checked before anything is stored: the file holds text in its own code page only.
        const int codePage = table_->language().codePage;
        // The quick test serves code page 1250 only; other pages go through the full conversion,
        // whose result is dropped because the text is stored as a QString. The whole text is
        // checked, including what the cut below removes.
        if (codePage != 1250 || !common::fitsAnsi(text))
            (void)common::toCodePage(text, codePage); // throws EncodingError naming the character
        // A size of 0 means no limit. An empty result is stored as null, so a column does not hold
        // both nulls and empty texts written here.
        const QString cut = size_ > 0 ? text.left(size_) : text;
        if (cut.isEmpty())
            table_->setFieldValue(index_, std::monostate{});
        else
            table_->setFieldValue(index_, cut);
        return;
    }
    if (text.isEmpty()) {
        clear();
        return;
    }
    // Parsed numbers go through the typed setters, so typed text meets the same range checks as a
    // number set directly.
    if (isIntegerType(type_))
        setAsInteger(parseInteger(text));
    else if (isFloatType(type_))
        setAsFloat(parseFloat(text));
    else
        throw DatabaseError(QStringLiteral("Field '%1' cannot be written as text").arg(name_));
}

void Field::setAsInteger(qint32 v)
{
    // Dispatches on the declared type: text and floating point fields take any qint32 converted,
    // while a Short accepts -32767 to 32767, so -32768 is refused.
    if (type_ == paradox::FieldType::Alpha)
        setAsString(QString::number(v));
    else if (isFloatType(type_))
        table_->setFieldValue(index_, static_cast<double>(v));
    else if (type_ == paradox::FieldType::Short && (v < -32767 || v > 32767))
        throw DatabaseError(
            QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                .arg(v)
                .arg(name_)
                .arg(-32767)
                .arg(32767));
    else
        table_->setFieldValue(index_, v);
}

void Field::setAsFloat(double v)
{
    if (isIntegerType(type_)) {
        // Halves go to the even neighbour (the default rounding mode).
        const double r = std::nearbyint(v);
        // Tested after rounding, and negated so that NaN fails as well.
        if (!(r >= std::numeric_limits<qint32>::min() && r <= std::numeric_limits<qint32>::max()))
            throw DatabaseError(
                QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                    .arg(generalFloat(v), name_)
                    .arg(std::numeric_limits<qint32>::min())
                    .arg(std::numeric_limits<qint32>::max()));
        // setAsInteger then applies the narrower limit of a Short: 40000.0 passes the test above
        // and is refused there.
        setAsInteger(static_cast<qint32>(r));
        return;
    }
    if (type_ == paradox::FieldType::Alpha) {
        setAsString(generalFloat(v));
        return;
    }
    if (!std::isfinite(v))
        throw DatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(generalFloat(v)));
    table_->setFieldValue(index_, v);
}

void Field::clear()
{
    table_->setFieldValue(index_, std::monostate{});
}

} // namespace store
