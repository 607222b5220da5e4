/*
 * Turns typed text into the selection and rules of a bulk change, or into a sentence telling the
 * user what to correct. The public parsers return a variant: index 0 holds the value, index 1 the
 * reason it was refused. parseChangeArgs walks the words once, passes the values to these parsers
 * or to the two local helpers, and stops at the first refusal. Conditions that span several
 * options are tested after the walk, so options may come in any order. An option given twice keeps
 * its last value.
 */
#include "bulk/ChangeArgs.h"

#include <QRegularExpression>

namespace bulk {

namespace {

// Both ends of the range are valid. toInt reports failure for empty text, stray characters and
// values beyond an int, so these give nullopt just like a number out of range. Surrounding spaces
// are dropped, which lets "3, 4" work as a list.
std::optional<qint32> number(const QString& t, qint32 lo, qint32 hi)
{
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// Takes a letter in either case or the class number: "b" gives 'B' - 'A' + 1 = 2, the same as "2".
// The last letter follows from kMaxVat. Longer text such as "AB" falls through to number() and
// fails there.
std::optional<qint32> vatOf(const QString& t)
{
    const QString s = t.trimmed().toUpper();
    if (s.size() == 1 && s[0] >= u'A' && s[0] <= QChar(u'A' + kMaxVat - 1))
        return s[0].unicode() - u'A' + 1;
    return number(s, plu::kMinVat, kMaxVat);
}

} // namespace

std::variant<PriceRule, QString> parsePriceRule(const QString& text)
{
    // Groups: 1 the sign, 2 the whole part, 3 the decimals, 4 the percent sign. The sign is
    // required, so a bare "50" is refused. With at most seven digits, neither toLongLong nor the
    // later multiplication by 100 can overflow.
    static const QRegularExpression re(QStringLiteral("^([+=-])\\s*(\\d{1,7})(?:[.,](\\d{1,2}))?\\s*(%)?$"));
    const auto m = re.match(text.trimmed());
    const QString bad = QStringLiteral("Az árváltozás (\"%1\") érvénytelen: +8,5%, -10%, +50, -20 vagy =1299 "
                                       "alakban adja meg!")
                            .arg(text);
    if (!m.hasMatch())
        return bad;
    const QChar sign = m.captured(1)[0];
    const bool percent = !m.captured(4).isEmpty();
    const std::int64_t whole = m.captured(2).toLongLong();
    PriceRule r;
    if (percent) {
        if (sign == u'=')
            return bad;
        // The decimals are padded on the right because "8,5" means 8,50: "5" becomes "50" and 8 *
        // 100 + 50 = 850. Unpadded it would be 805, which is 8,05 %. Without decimals the padding
        // gives "00".
        QString frac = m.captured(3);
        frac = frac.leftJustified(2, u'0');
        const std::int64_t bp = whole * 100 + frac.toLongLong();
        // bp is still the magnitude here, so the limit holds for both signs. Exactly 1000 %
        // (100'000) passes, 1000,01 % does not.
        if (bp > 100'000)
            return QStringLiteral("Az árváltozás legfeljebb 1000 % lehet.");
        r.op = PriceOp::Percent;
        r.value = sign == u'-' ? -bp : bp;
        return r;
    }
    if (!m.captured(3).isEmpty())
        return QStringLiteral("A forintban megadott árváltozás egész szám lehet (\"%1\").").arg(text);
    // Limits amounts as well as set prices. forintText takes hundredths, hence the factor of 100.
    if (whole > kMaxPrice)
        return QStringLiteral("Az ár legfeljebb %1 lehet.").arg(forintText(kMaxPrice * 100));
    // The rounding stays at its default here, since the text has no place for it; parseChangeArgs
    // puts the chosen one back.
    r.op = sign == u'=' ? PriceOp::Set : PriceOp::Amount;
    r.value = sign == u'-' ? -whole : whole;
    return r;
}

std::variant<std::vector<qint32>, QString> parseVatList(const QString& text)
{
    std::vector<qint32> out;
    // split keeps empty parts, so "" and "1,,2" are refused, and a returned list holds at least
    // one class. Duplicates are kept as given.
    for (const QString& part : text.split(u',')) {
        const auto v = vatOf(part);
        if (!v)
            return QStringLiteral("Az ÁFA-kulcs (\"%1\") érvénytelen: A és E közötti betűt adjon meg!")
                .arg(part.trimmed());
        out.push_back(*v);
    }
    return out;
}

std::variant<std::vector<qint32>, QString> parseDepartmentList(const QString& text)
{
    std::vector<qint32> out;
    // Empty parts fail as in parseVatList; the first bad part ends the parse and is the one
    // quoted.
    for (const QString& part : text.split(u',')) {
        const auto v = number(part, plu::kMinDepartment, kMaxDepartment);
        if (!v)
            return QStringLiteral("A gyüjtő (\"%1\") érvénytelen: 1 és %2 közötti számot adjon meg!")
                .arg(part.trimmed())
                .arg(kMaxDepartment);
        out.push_back(*v);
    }
    return out;
}

std::variant<std::pair<qint32, qint32>, QString> parsePluRange(const QString& text)
{
    const QStringList ends = text.split(u'-');
    // The size test is needed for text like "1-2-3": without it the second end would copy the
    // first, and the text would pass as PLU 1 alone.
    const auto a = ends.size() <= 2 ? number(ends[0], plu::kMinNumber, kMaxPlu) : std::nullopt;
    // A single number serves as both ends, so "42" becomes 42 to 42.
    const auto b = ends.size() == 2 ? number(ends[1], plu::kMinNumber, kMaxPlu) : a;
    if (!a || !b || *a > *b)
        return QStringLiteral("A PLU tartomány (\"%1\") érvénytelen: például 100-199, 1 és %2 között!")
            .arg(text)
            .arg(kMaxPlu);
    return std::pair{*a, *b};
}

// The caller's what opens the message, so one parser can serve both price limits. Zero is a valid
// limit.
std::variant<std::int64_t, QString> parseForints(const QString& text, const QString& what)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0 || v > kMaxPrice)
        return QStringLiteral("%1 (\"%2\") érvénytelen: 0 és %3 közötti egész forintot adjon meg!")
            .arg(what, text)
            .arg(kMaxPrice);
    return std::int64_t(v);
}

std::variant<ChangeRequest, QString> parseChangeArgs(const QStringList& args)
{
    ChangeRequest req;
    bool roundGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        QString opt = args[i];
        QString value;
        bool inlineValue = false;
        // Only the first '=' splits, so "--price==1299" gives the option "--price" and the value
        // "=1299". A word without a name before the '=' is left whole and refused below as
        // unknown.
        if (const int eq = opt.indexOf(u'='); opt.startsWith(QStringLiteral("--")) && eq > 2) {
            value = opt.mid(eq + 1);
            opt = opt.left(eq);
            inlineValue = true;
        }
        if (opt == QStringLiteral("--dry-run") && !inlineValue) {
            req.dryRun = true;
            continue;
        }
        static const QStringList withValue = {
            QStringLiteral("--plu"),         QStringLiteral("--department"),
            QStringLiteral("--vat"),         QStringLiteral("--name"),
            QStringLiteral("--price-from"),  QStringLiteral("--price-to"),
            QStringLiteral("--price"),       QStringLiteral("--round"),
            QStringLiteral("--set-vat"),     QStringLiteral("--set-department"),
            QStringLiteral("--set-decimals")};
        // Tested before a value is fetched, so an unknown last word is reported as unknown and not
        // as lacking its value. The final else below also relies on this list.
        if (!withValue.contains(opt))
            return QStringLiteral("Ismeretlen kapcsoló: %1").arg(args[i]);
        if (!inlineValue) {
            if (i + 1 >= args.size())
                return QStringLiteral("A(z) %1 kapcsoló után meg kell adni az értékét.").arg(opt);
            // The next word is taken whatever it starts with, which is what lets "--price -10%"
            // work. Advancing i keeps it from being read as an option.
            value = args[++i];
        }
        // Generic because the parsers' variants differ in their first type; call it only when
        // index() is 1.
        auto fail = [](const auto& v) -> QString { return std::get<QString>(v); };
        if (opt == QStringLiteral("--plu")) {
            const auto r = parsePluRange(value);
            if (r.index() == 1)
                return fail(r);
            req.selection.pluFrom = std::get<0>(r).first;
            req.selection.pluTo = std::get<0>(r).second;
        } else if (opt == QStringLiteral("--department")) {
            const auto r = parseDepartmentList(value);
            if (r.index() == 1)
                return fail(r);
            req.selection.departments = std::get<0>(r);
        } else if (opt == QStringLiteral("--vat")) {
            const auto r = parseVatList(value);
            if (r.index() == 1)
                return fail(r);
            req.selection.vatClasses = std::get<0>(r);
        } else if (opt == QStringLiteral("--name")) {
            req.selection.nameContains = value;
        } else if (opt == QStringLiteral("--price-from") || opt == QStringLiteral("--price-to")) {
            const bool from = opt == QStringLiteral("--price-from");
            const auto r = parseForints(
                value, from ? QStringLiteral("Az ár alsó határa") : QStringLiteral("Az ár felső határa"));
            if (r.index() == 1)
                return fail(r);
            (from ? req.selection.priceFrom : req.selection.priceTo) = std::get<0>(r);
        } else if (opt == QStringLiteral("--price")) {
            const auto r = parsePriceRule(value);
            if (r.index() == 1)
                return fail(r);
            // Assigning the parsed rule replaces the whole struct, so a --round given before
            // --price would be lost without this copy.
            const Rounding keep = req.rules.price.rounding;
            req.rules.price = std::get<0>(r);
            req.rules.price.rounding = keep;
        } else if (opt == QStringLiteral("--round")) {
            const auto r = roundingFromText(value.trimmed());
            if (!r)
                return QStringLiteral(
                           "A kerekítés (\"%1\") érvénytelen: 1, 5, 10, 50, 100, 9, 90 vagy 99 lehet.")
                    .arg(value);
            req.rules.price.rounding = *r;
            // Remembered separately because "--round 1" leaves the same value as the default To1.
            roundGiven = true;
        } else if (opt == QStringLiteral("--set-vat")) {
            const auto v = vatOf(value);
            if (!v)
                return QStringLiteral("Az új ÁFA-kulcs (\"%1\") érvénytelen: A és E közötti betűt adjon meg!")
                    .arg(value);
            req.rules.setVat = *v;
        } else if (opt == QStringLiteral("--set-department")) {
            const auto v = number(value, plu::kMinDepartment, kMaxDepartment);
            if (!v)
                return QStringLiteral("Az új gyüjtő (\"%1\") érvénytelen: 1 és %2 közötti számot adjon meg!")
                    .arg(value)
                    .arg(kMaxDepartment);
            req.rules.setDepartment = *v;
        } else {
            // Only --set-decimals can get here. An option added to withValue needs its own branch
            // above, or its value would be taken as decimals.
            const auto v = number(value, 0, kMaxDecimals);
            if (!v)
                return QStringLiteral("A tizedesjegyek száma (\"%1\") érvénytelen: 0 és %2 között lehet.")
                    .arg(value)
                    .arg(kMaxDecimals);
            req.rules.setDecimals = *v;
        }
    }
    if (req.selection.priceFrom && req.selection.priceTo && *req.selection.priceFrom > *req.selection.priceTo)
        return QStringLiteral("Az ár alsó határa nagyobb a felsőnél.");
    // Rounding alone is not a change, so a lone --round ends here. The next test meets
    // PriceOp::None only when another field is set, as in "--set-vat B --round 10".
    if (req.rules.empty())
        return QStringLiteral(
            "Adja meg, mi változzon: --price, --set-vat, --set-department vagy --set-decimals!");
    if (roundGiven && (req.rules.price.op == PriceOp::None || req.rules.price.op == PriceOp::Set))
        return QStringLiteral(
            "A kerekítés (--round) csak százalékos vagy forintos árváltozással adható meg.");
    return req;
}

} // namespace bulk
