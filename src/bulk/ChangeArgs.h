#pragma once
// The words of a bulk change, as `plutool change` takes them and the dialog's fields give them:
// each is checked here, with a Hungarian reason for what cannot be used.
#include "bulk/BulkChange.h"

#include <QStringList>

#include <variant>

namespace bulk {

// "+8,5%", "-10%", "+50", "-20", "=1299": a percent with at most two decimals (comma or point),
// or whole forints.
std::variant<PriceRule, QString> parsePriceRule(const QString& text);
// "A,b" or "1,2": VAT classes A to E.
std::variant<std::vector<qint32>, QString> parseVatList(const QString& text);
// "3,4": departments 1 to 12.
std::variant<std::vector<qint32>, QString> parseDepartmentList(const QString& text);
// "100-199" or "42".
std::variant<std::pair<qint32, qint32>, QString> parsePluRange(const QString& text);
// Whole forints 0 to 9 999 999.
std::variant<std::int64_t, QString> parseForints(const QString& text, const QString& what);

struct ChangeRequest {
    Selection selection;
    Rules rules;
    bool dryRun = false;
};

// The command line after "change"; "--opt VALUE" or "--opt=VALUE".
std::variant<ChangeRequest, QString> parseChangeArgs(const QStringList& args);

} // namespace bulk
