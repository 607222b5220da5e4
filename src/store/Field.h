#pragma once
// A declared field object: typed access to one column of the table's current (or pending)
// record. Reads of a null field give 0 / empty text; a closed table reads as null.
#include <QString>

#include "store/paradox/Paradox.h"

namespace store {

class Table;

// An amount as the grid shows a price (",0 Ft;-,0 Ft", the locale's grouping): "1 299 Ft".
QString moneyText(double v);

class Field {
public:
    Field(Table* table, int index, QString name, paradox::FieldType type, int size);

    const QString& fieldName() const { return name_; }
    paradox::FieldType dataType() const { return type_; }
    int size() const { return size_; }
    int index() const { return index_; }

    bool isNull() const;
    QString asString() const; // integers plain; Money shortest form with the locale's decimal separator
    void appendText(QString& out) const; // asString() appended to out, for writers walking many records
    qint32 asInteger() const;
    double asFloat() const;
    QString displayText() const; // Money: ",0 Ft;-,0 Ft" with the locale's grouping

    // Writes put the table into edit state (as the engine's Edit) only when it is in insert or
    // edit state; in browse state they fail with "Dataset not in edit or insert mode".
    void setAsString(const QString& text); // cut to the field size; empty stores null
    void setAsInteger(qint32 v);
    void setAsFloat(double v); // integer fields: rounded half to even
    void clear();

    // Formatting shared with the grid: the text and display text of any value of this field.
    QString textOf(const paradox::Value& v) const;
    // textOf without a copy, for writers walking many records: a view of a text value itself,
    // or of scratch holding a number's text. Valid until the value or scratch changes.
    QStringView textView(const paradox::Value& v, QString& scratch) const;
    // textOf of a number that needs no locale (an integer, a whole amount), spelt in ASCII at out
    // (kPlainNumberRoom bytes); its length, or -1 for any other value.
    static constexpr int kPlainNumberRoom = 24;
    static int plainNumberText(const paradox::Value& v, char* out);
    QString displayTextOf(const paradox::Value& v) const;

private:
    Table* table_;
    int index_;
    QString name_;
    paradox::FieldType type_;
    int size_;
};

} // namespace store
