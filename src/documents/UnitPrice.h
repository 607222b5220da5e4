#pragma once
// The unit price a shelf label shows beside the price, read from a quantity at the end of the
// product's name ("Tej 1,5 l" -> per litre). Only a quantity that can be read without guessing
// counts: a number (digits, at most three decimals after a comma) and a unit (kg, g, l, dl,
// cl, ml, db; any letter case) as the name's last two words, or as its last word without a
// space ("250g"). A point is never a decimal separator ("1.000 g" may be a thousand), packs
// ("4x0,5 l"), ranges and zero quantities give nothing.
#include <QString>
#include <QStringView>

#include <optional>

namespace documents {

struct Quantity {
    enum class Unit { Kilogram, Litre, Piece };
    Unit unit = Unit::Piece;
    qint64 millionths = 0; // of the unit: "250 g" is 250000 millionths of a kilogram
};

std::optional<Quantity> quantityInName(QStringView name);

// "2 596 Ft/kg", "1 798 Ft/l", "30 Ft/db", rounded to whole forints (halves up); empty when the
// name holds no readable quantity.
QString unitPriceText(QStringView name, qint64 price);

} // namespace documents
