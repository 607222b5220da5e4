#pragma once
// A change over many products in one step: which products (a selection), what becomes of them
// (rules), the list of every product that changes with its old and new values (the plan), and
// the plan written as one backup and one durable write of the table. A plan in which any
// product would get a price the register cannot hold is refused whole: nothing is written.
// The window's dialog and `plutool change` both go through here.
#include "bulk/PriceRule.h"
#include "common/PluRules.h"
#include "store/Backups.h"
#include "store/paradox/Paradox.h"

#include <QString>

#include <optional>
#include <vector>

namespace store {
class Table;
} // namespace store

namespace bulk {

// What a product may hold, from the one home of the PLU limits.
inline constexpr qint32 kMaxPlu = plu::kMaxNumber;
inline constexpr std::int64_t kMaxPrice = plu::kMaxPrice;
inline constexpr qint32 kMaxVat = plu::kMaxVat;
inline constexpr qint32 kMaxDepartment = plu::kMaxDepartment;
inline constexpr qint32 kMaxDecimals = plu::kMaxDecimals;

// A product's values in the PLU table's field order.
enum Column { ColPlu, ColName, ColVat, ColDepartment, ColEan, ColPrice, ColDecimals, ColumnCount };
using Product = paradox::Record;

// Which products: those with the given PLU numbers (the grid's selected rows) or all, narrowed
// by every filter that is set. A list filter matches any of its values.
struct Selection {
    std::optional<std::vector<qint32>> plus; // nullopt: every product
    std::optional<qint32> pluFrom, pluTo;
    std::vector<qint32> departments;
    std::vector<qint32> vatClasses; // 1..5
    QString nameContains; // case and accents ignored
    std::optional<std::int64_t> priceFrom, priceTo; // forints, both ends included
};

struct Rules {
    PriceRule price;
    std::optional<qint32> setVat, setDepartment, setDecimals;
    bool empty() const { return price.op == PriceOp::None && !setVat && !setDepartment && !setDecimals; }
};

struct Change {
    Product before, after;
    std::optional<std::int64_t> priceChangeBasisPoints; // when the price changes from a non-zero one
    QString refusal; // why this product stops the change
};

struct Plan {
    int matched = 0; // products the selection chose
    std::vector<Change> changes; // those that change (refused ones too), by PLU number
    int refusedCount = 0;
    bool refused() const { return refusedCount > 0; }
};

// The products of the open table, in its current order.
std::vector<Product> readProducts(const store::Table& table);

// A matcher that folds the name filter once.
class Matcher {
public:
    explicit Matcher(const Selection& selection);
    bool matches(const Product& p) const;

private:
    Selection s_;
    QString foldedName_;
    std::vector<qint32> plus_; // sorted
};

int countMatching(const std::vector<Product>& products, const Selection& selection);
Plan makePlan(const std::vector<Product>& products, const Selection& selection, const Rules& rules);
// The same plan made from the open table's records, without a copy of every product first.
Plan makePlan(const store::Table& table, const Selection& selection, const Rules& rules);

// One product of the plan: "PLU 12 Kenyér: ár 1 999 Ft → 2 169 Ft (+8,50 %); ÁFA A → B", a
// refused one followed by " – ELUTASÍTVA: " and the reason.
QString changeLine(const Change& change);
// Every line, then the counts (what `plutool change --dry-run` prints).
QString previewText(const Plan& plan);
// Why a refused plan cannot be written, with every refused product named.
QString refusalText(const Plan& plan);

// "A" .. "E" for 1 .. 5; anything else as its number, a null value as "–".
QString vatText(const paradox::Value& v);
QString valueText(const paradox::Value& v);

struct Outcome {
    enum class Kind { Written, NothingToChange, Refused, Failed };
    Kind kind = Kind::Failed;
    QString message; // Hungarian, for the user
    std::optional<store::BackupInfo> backup; // the copy made before the write
    int written = 0;
    bool ok() const { return kind == Kind::Written || kind == Kind::NothingToChange; }
};

// Writes a plan: under the folder's lock, refused when another process changed the table since
// the plan's products were read; a backup (reason Bulk), then one durable write. A refused plan
// and every failure leave PLU.db as it was.
Outcome applyPlan(store::Table& table, const Plan& plan);

} // namespace bulk
