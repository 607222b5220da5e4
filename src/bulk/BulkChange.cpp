/*
 * Plans a change to many products at once, describes it as Hungarian text, and writes it to the
 * table. A Matcher picks the products a Selection asks for, the Rules turn each one into a Change
 * holding the record before and after or a reason for refusal, and the Plan collects these in PLU
 * order. The preview, the refusal text and applyPlan work from that same Plan, so it must be made
 * first. One refused product stops the whole write.
 */
#include "bulk/BulkChange.h"

#include "common/Errors.h"
#include "common/SearchFold.h"
#include "store/Table.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace bulk {

namespace {

// Indexed by Column, so the order here must stay that of the enum; a Product holds its values in
// the same order.
const char* const kFieldNames[ColumnCount] = {"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"};

// Gives each Column its field index in this table, so rows can be fetched in Column order however
// the table arranges its fields.
std::array<int, ColumnCount> columnFields(store::Table& table)
{
    std::array<int, ColumnCount> idx{};
    for (int c = 0; c < ColumnCount; ++c)
        idx[c] = table.fieldByName(QString::fromLatin1(kFieldNames[c])).index();
    return idx;
}

// A double loses its fraction towards zero (3.9 gives 3); null and text give no number.
std::optional<qint32> intOf(const paradox::Value& v)
{
    if (const auto* i = std::get_if<qint32>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v))
        return qint32(*d);
    return std::nullopt;
}

QString nameOf(const Product& p)
{
    const auto* s = std::get_if<QString>(&p[ColName]);
    return s ? *s : QString();
}

bool inList(const std::vector<qint32>& list, const paradox::Value& v)
{
    // An empty list means no restriction, so even a null value passes; with a list given, null
    // fails.
    if (list.empty())
        return true;
    const auto i = intOf(v);
    return i && std::find(list.begin(), list.end(), *i) != list.end();
}

// The price in hundredths; a null price counts as 0.
std::optional<std::int64_t> priceOf(const Product& p)
{
    if (const auto* d = std::get_if<double>(&p[ColPrice]))
        return hundredthsOf(*d);
    if (const auto* i = std::get_if<qint32>(&p[ColPrice]))
        return std::int64_t(*i) * 100;
    return 0;
}

QString priceText(const paradox::Value& v)
{
    if (std::holds_alternative<std::monostate>(v))
        return QStringLiteral("–");
    // A product with just its price slot filled lets priceOf do the conversion. Null is handled
    // above, because priceOf would turn it into 0 and the dash would be lost.
    const Product p{std::monostate{}, std::monostate{}, std::monostate{},
                    std::monostate{}, std::monostate{}, v,
                    std::monostate{}};
    const auto h = priceOf(p);
    return h ? forintText(*h) : QStringLiteral("?");
}

// The new price of one product, or why there can be none.
void applyPrice(const PriceRule& rule, Change& c)
{
    const auto old = priceOf(c.before);
    if (!old) {
        c.refusal = QStringLiteral("az ára nem értelmezhető szám");
        return;
    }
    const std::int64_t exact = exactResult(rule, *old);
    // Tested before rounding, so a slightly negative result is refused as negative whatever the
    // rounding would make of it. A refusal leaves c.after's price as it was.
    if (exact < 0) {
        c.refusal = QStringLiteral("az ár negatív lenne");
        return;
    }
    // Whole forints from here on. A Set price is taken as given without rounding, and an exact
    // zero skips roundExact to be refused just below.
    const std::int64_t forints = rule.op == PriceOp::Set ? rule.value
        : exact == 0                                     ? 0
                                                         : roundExact(exact, rule.rounding);
    if (forints == 0) {
        c.refusal = QStringLiteral("az ár 0 Ft lenne");
        return;
    }
    if (forints > kMaxPrice) {
        c.refusal = QStringLiteral("az ár %1 lenne, több a legnagyobb megengedettnél (%2)")
                        .arg(forintText(forints * 100), forintText(kMaxPrice * 100));
        return;
    }
    // An old price of 25000 hundredths and a new one of 250 forints are equal, so a price already
    // stored as a double stays untouched. The same amount stored as an integer is rewritten as a
    // double and counts as a change.
    if (forints * 100 != *old || !std::holds_alternative<double>(c.before[ColPrice]))
        c.after[ColPrice] = double(forints);
    c.priceChangeBasisPoints = changeBasisPoints(*old, forints * 100);
}

void setInt(Product& p, Column col, const std::optional<qint32>& v)
{
    // Compared as integers, so a field holding 2.0 is left alone by a rule for 2, while a null
    // field differs and gets the value. An unset rule changes nothing.
    if (v && intOf(p[col]) != v)
        p[col] = *v;
}

} // namespace

QString vatText(const paradox::Value& v)
{
    const auto i = intOf(v);
    if (!i)
        return QStringLiteral("–");
    // Classes from 1 to kMaxVat show as letters, 1 as A and 3 as C; other numbers show as digits.
    if (*i >= 1 && *i <= kMaxVat)
        return QString(QChar(u'A' + (*i - 1)));
    return QString::number(*i);
}

QString valueText(const paradox::Value& v)
{
    const auto i = intOf(v);
    return i ? QString::number(*i) : QStringLiteral("–");
}

std::vector<Product> readProducts(const store::Table& constTable)
{
    auto& table = const_cast<store::Table&>(constTable); // fieldByName is not const; nothing moves
    const std::array<int, ColumnCount> idx = columnFields(table);
    std::vector<Product> out;
    out.reserve(std::size_t(table.recordCount()));
    std::array<const paradox::Value*, ColumnCount> vals{};
    for (int row = 0; row < table.recordCount(); ++row) {
        // vals is reused for each row and holds pointers, so the values are copied into the
        // product before the next row is fetched.
        table.rowValues(row, idx, vals);
        Product p;
        for (int c = 0; c < ColumnCount; ++c)
            p.push_back(*vals[c]);
        out.push_back(std::move(p));
    }
    return out;
}

Matcher::Matcher(const Selection& selection)
    : s_(selection), foldedName_(common::foldForSearch(selection.nameContains))
{
    // Sorted once here because matches() looks each PLU up by binary search; the name filter is
    // folded once for the same reason, to spare work per product.
    if (s_.plus) {
        plus_ = *s_.plus;
        std::sort(plus_.begin(), plus_.end());
    }
}

bool Matcher::matches(const Product& p) const
{
    const auto plu = intOf(p[ColPlu]);
    // A PLU list that is set but empty matches nothing, unlike the department and VAT lists, where
    // empty lets everything through.
    if (s_.plus && (!plu || !std::binary_search(plus_.begin(), plus_.end(), *plu)))
        return false;
    // Both ends are inclusive. A product without a readable PLU fails as soon as either end is
    // set.
    if ((s_.pluFrom && (!plu || *plu < *s_.pluFrom)) || (s_.pluTo && (!plu || *plu > *s_.pluTo)))
        return false;
    if (!inList(s_.departments, p[ColDepartment]) || !inList(s_.vatClasses, p[ColVat]))
        return false;
    // The limits are whole forints and the price is in hundredths, so an upper limit of 250 is
    // compared as 25000 and a price of 25050 falls outside. A null price counts as 0 here and
    // passes an upper limit of 0 or more.
    if (s_.priceFrom || s_.priceTo) {
        const auto price = priceOf(p);
        if (!price || (s_.priceFrom && *price < *s_.priceFrom * 100)
            || (s_.priceTo && *price > *s_.priceTo * 100))
            return false;
    }
    return foldedName_.isEmpty() || common::foldForSearch(nameOf(p)).contains(foldedName_);
}

int countMatching(const std::vector<Product>& products, const Selection& selection)
{
    const Matcher m(selection);
    return int(
        std::count_if(products.begin(), products.end(), [&m](const Product& p) { return m.matches(p); }));
}

namespace {

// What the rules make of the product in c.before; false when they leave it as it is.
bool makeChange(Change& c, const Rules& rules)
{
    c.after = c.before;
    if (rules.price.op != PriceOp::None)
        applyPrice(rules.price, c);
    setInt(c.after, ColVat, rules.setVat);
    setInt(c.after, ColDepartment, rules.setDepartment);
    setInt(c.after, ColDecimals, rules.setDecimals);
    // A refusal counts as a change even when both records are equal; otherwise the product would
    // drop out of the plan and the refusal would go unreported.
    return !c.refusal.isEmpty() || !(c.after == c.before);
}

void addChange(Plan& plan, Change&& c)
{
    if (!c.refusal.isEmpty())
        ++plan.refusedCount;
    plan.changes.push_back(std::move(c));
}

void putInKeyOrder(Plan& plan)
{
    // Products usually come in key order already; a change is large to move around.
    auto byPlu = [](const Change& a, const Change& b) {
        // A product without a readable PLU sorts as 0.
        return intOf(a.before[ColPlu]).value_or(0) < intOf(b.before[ColPlu]).value_or(0);
    };
    if (!std::is_sorted(plan.changes.begin(), plan.changes.end(), byPlu))
        std::sort(plan.changes.begin(), plan.changes.end(), byPlu);
}

} // namespace

Plan makePlan(const std::vector<Product>& products, const Selection& selection, const Rules& rules)
{
    Plan plan;
    const Matcher m(selection);
    plan.changes.reserve(products.size());
    for (const Product& p : products) {
        if (!m.matches(p))
            continue;
        // Counted before the rules run, so products that already are as wanted are included: with
        // 10 matched, 3 already right and 2 refused, the plan holds 7 changes and the preview
        // reports 10 and 5.
        ++plan.matched;
        Change c;
        c.before = p;
        if (makeChange(c, rules))
            addChange(plan, std::move(c));
    }
    putInKeyOrder(plan);
    return plan;
}

// Gives the same plan as reading the products first, but goes row by row, so records that do not
// match are dropped at once instead of being held in a full list. A change to the rules of one
// overload belongs in the other too.
Plan makePlan(const store::Table& constTable, const Selection& selection, const Rules& rules)
{
    auto& table = const_cast<store::Table&>(constTable); // fieldByName is not const; nothing moves
    const std::array<int, ColumnCount> idx = columnFields(table);
    Plan plan;
    const Matcher m(selection);
    plan.changes.reserve(std::size_t(table.recordCount()));
    std::array<const paradox::Value*, ColumnCount> vals{};
    for (int row = 0; row < table.recordCount(); ++row) {
        table.rowValues(row, idx, vals);
        // Made anew for each row, since addChange moves it into the plan.
        Change c;
        c.before.reserve(ColumnCount);
        for (int col = 0; col < ColumnCount; ++col)
            c.before.push_back(*vals[col]);
        if (!m.matches(c.before))
            continue;
        ++plan.matched;
        if (makeChange(c, rules))
            addChange(plan, std::move(c));
    }
    putInKeyOrder(plan);
    return plan;
}

QString changeLine(const Change& c)
{
    QStringList parts;
    // Adds a part just for a column whose value differs, so a line names what changes and nothing
    // else.
    auto field = [&](const char* title, Column col, QString (*text)(const paradox::Value&)) {
        if (c.before[col] != c.after[col])
            parts << QStringLiteral("%1 %2 → %3")
                         .arg(QString::fromUtf8(title), text(c.before[col]), text(c.after[col]));
    };
    if (c.before[ColPrice] != c.after[ColPrice]) {
        QString t =
            QStringLiteral("ár %1 → %2").arg(priceText(c.before[ColPrice]), priceText(c.after[ColPrice]));
        // The percentage is left out when no relative change was recorded for the price.
        if (c.priceChangeBasisPoints)
            t += QStringLiteral(" (%1)").arg(percentText(*c.priceChangeBasisPoints));
        parts << t;
    }
    field("ÁFA", ColVat, vatText);
    field("gyüjtő", ColDepartment, valueText);
    field("tizedes", ColDecimals, valueText);
    // The three texts go into one arg() call, which replaces them in a single pass; with chained
    // calls a product name containing "%3" would itself be filled in.
    QString line = QStringLiteral("PLU %1 %2: %3")
                       .arg(valueText(c.before[ColPlu]), nameOf(c.before), parts.join(QStringLiteral("; ")));
    if (!c.refusal.isEmpty())
        line += QStringLiteral(" – ELUTASÍTVA: ") + c.refusal;
    return line;
}

QString previewText(const Plan& plan)
{
    QString text;
    for (const Change& c : plan.changes)
        text += changeLine(c) + u'\n';
    // Refused entries stay in plan.changes, so they are subtracted to get the number that would
    // really change.
    text += QStringLiteral("%1 termék felel meg a feltételeknek, ebből %2 változik.\n")
                .arg(plan.matched)
                .arg(plan.changes.size() - std::size_t(plan.refusedCount));
    if (plan.refused())
        text += refusalText(plan) + u'\n';
    return text;
}

QString refusalText(const Plan& plan)
{
    QString text =
        QStringLiteral("A tömeges módosítás nem végezhető el, a PLU tábla nem változik: %1 termék ára "
                       "nem lehet az, amit a szabály adna.")
            .arg(plan.refusedCount);
    for (const Change& c : plan.changes) {
        if (!c.refusal.isEmpty())
            text += QStringLiteral("\nPLU %1 %2: %3")
                        .arg(valueText(c.before[ColPlu]), nameOf(c.before), c.refusal);
    }
    text += QStringLiteral(
        "\nSzűkítse a kiválasztást (például az ár szerinti szűréssel), vagy válasszon más szabályt!");
    return text;
}

// Writes the plan as a whole or not at all, and reports the result as a kind and a message in the
// Outcome. Refused and empty plans return before the table is touched, so no backup is made for
// them.
Outcome applyPlan(store::Table& table, const Plan& plan)
{
    Outcome out;
    if (plan.refused()) {
        out.kind = Outcome::Kind::Refused;
        out.message = refusalText(plan);
        return out;
    }
    if (plan.changes.empty()) {
        out.kind = Outcome::Kind::NothingToChange;
        out.message =
            QStringLiteral(
                "Nincs mit módosítani: a kiválasztott %1 termék már ilyen; a PLU tábla nem változott.")
                .arg(plan.matched);
        return out;
    }
    const std::array<int, ColumnCount> idx = columnFields(table);
    // A product is a table record when the table declares just these fields in this order;
    // otherwise the plan's records are laid out as the table declares them.
    bool inPlace = table.fieldCount() == ColumnCount;
    for (int c = 0; c < ColumnCount; ++c)
        inPlace = inPlace && idx[c] == c;
    // The change list below holds pointers into this vector or into the plan, so both must stay
    // alive and unmodified until replaceRecords returns.
    std::vector<paradox::Record> laidOut;
    auto toTable = [&](const Product& p) {
        paradox::Record r(std::size_t(table.fieldCount()));
        for (int c = 0; c < ColumnCount; ++c)
            r[std::size_t(idx[c])] = p[c];
        return r;
    };
    if (!inPlace) {
        // Change k takes slots 2k and 2k+1, before and after: change 3 is at 6 and 7. The vector
        // is filled completely before any address in it is taken, since growing it could move the
        // records.
        laidOut.reserve(2 * plan.changes.size());
        for (const Change& c : plan.changes) {
            laidOut.push_back(toTable(c.before));
            laidOut.push_back(toTable(c.after));
        }
    }
    std::vector<store::Table::RecordChange> changes;
    changes.reserve(plan.changes.size());
    for (std::size_t k = 0; k < plan.changes.size(); ++k) {
        if (inPlace)
            changes.push_back({&plan.changes[k].before, &plan.changes[k].after});
        else
            changes.push_back({&laidOut[2 * k], &laidOut[2 * k + 1]});
    }
    // Tells a failed backup from a failed write, as both arrive at the same outer catch.
    QString backupFailure;
    try {
        // The backup is made from inside replaceRecords, through this callback, and not ahead of
        // the call.
        table.replaceRecords(changes, [&] {
            try {
                out.backup = store::backupTable(table.filePath(), store::BackupReason::Bulk);
            } catch (const common::Error& e) {
                backupFailure = e.text();
                // Rethrown so the failure leaves the callback; swallowing it here would let the
                // change go on without a backup.
                throw;
            }
        });
    } catch (const common::Error& e) {
        out.kind = Outcome::Kind::Failed;
        // Checked before the error's type, because a backup failure may itself be an IoError and
        // would then be reported as an unwritable table.
        if (!backupFailure.isEmpty())
            out.message =
                QStringLiteral("A PLU tábla biztonsági mentése nem sikerült (%1), ezért a tömeges módosítás "
                               "elmaradt; a PLU tábla nem változott.")
                    .arg(backupFailure);
        else if (dynamic_cast<const common::IoError*>(&e))
            out.message =
                QStringLiteral(
                    "A PLU tábla nem írható (%1), a tömeges módosítás elmaradt; a PLU tábla nem változott.")
                    .arg(e.text());
        else
            out.message = e.text();
        return out;
    }
    out.kind = Outcome::Kind::Written;
    out.written = int(plan.changes.size());
    out.message = QStringLiteral("%1 termék módosítva.").arg(out.written);
    // The backup is named by its folder and bare file name, not its full path; without one the
    // sentence is left out.
    if (out.backup)
        out.message +=
            QStringLiteral(" Mentés előtte: %1/%2.")
                .arg(QString::fromLatin1(store::kBackupFolderName), QFileInfo(out.backup->path).fileName());
    return out;
}

} // namespace bulk
