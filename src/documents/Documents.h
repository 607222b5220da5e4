#pragma once
// Shelf labels and the price list as PDF files. Each file is written whole through the durable
// replace, so a failure leaves the user's earlier file as it was.
#include "documents/Items.h"
#include "documents/LabelTemplates.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

namespace documents {

inline constexpr const char* kNothingToPrintText = "Nincs nyomtatandó termék.";

struct LabelsOutcome {
    int labels = 0;
    int pages = 0;
    int nextPosition = 1; // the first free label of the last sheet (1 when it is full)
    int withoutBarcode = 0; // products whose barcode is not a valid EAN-13: no bars are drawn
};

// Labels from position `start` (1..perPage) of the first sheet, in the items' order.
QByteArray labelsPdf(const std::vector<Item>& items, const LabelTemplate& sheet, int start,
                     LabelsOutcome* outcome = nullptr);
// The same written to `path`; throws common::IoError.
LabelsOutcome writeLabelsPdf(const QString& path, const std::vector<Item>& items, const LabelTemplate& sheet,
                             int start);

// A4, grouped by department (ascending), the items' order kept inside each group.
QByteArray priceListPdf(const std::vector<Item>& items, const QDate& date, int* pages = nullptr);
int writePriceListPdf(const QString& path, const std::vector<Item>& items, const QDate& date);

QString priceText(qint64 price); // "1 299 Ft", as the grid shows it

} // namespace documents
