/*
 * Matches a table object's declared fields with stored ones by name, ignoring letter case, and
 * reshapes rows to fit. For an existing table, bindFields gives one stored position per declared
 * field, and convertRow uses that list to place each value. For a table still to be made,
 * newLayout builds the stored field list and the key count instead. Both conversion entry points
 * go through convertInPlace, so a single value and a whole row follow the same rules. Failures are
 * reported by throwing, and nothing here touches a file.
 */
#include "store/TableSchema.h"

#include "common/Ansi.h"
#include "common/Errors.h"

namespace store::detail {

namespace {

using common::DatabaseError;
using paradox::FieldType;
using paradox::Record;
using paradox::Value;

// Supplies the expected and actual type in the mismatch text of bindFields. The default matters
// there, since a stored field may have a type that is not listed here.
QString typeName(FieldType t)
{
    switch (t) {
    case FieldType::Alpha: return QStringLiteral("String");
    case FieldType::Long: return QStringLiteral("Integer");
    case FieldType::Short: return QStringLiteral("Smallint");
    case FieldType::Money: return QStringLiteral("Currency");
    case FieldType::Number: return QStringLiteral("Float");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Logical: return QStringLiteral("Boolean");
    case FieldType::AutoInc: return QStringLiteral("AutoInc");
    default: return QStringLiteral("Unknown");
    }
}

// Bytes a field of this type takes in a record; 0 for types this program cannot create.
int storageSize(FieldType t, int declared)
{
    switch (t) {
    // The only type whose declared size counts: 20 gives 20 bytes, while 0 or 256 gives 0, which
    // newLayout turns into an error.
    case FieldType::Alpha: return declared >= 1 && declared <= 255 ? declared : 0;
    case FieldType::Short: return 2;
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date: return 4;
    case FieldType::Money:
    case FieldType::Number: return 8;
    case FieldType::Logical: return 1;
    default: return 0;
    }
}

} // namespace

int storedFieldNamed(const std::vector<paradox::FieldDef>& stored, const QString& name)
{
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Entry i of the result is the stored position of declared field i. Stored fields that nobody
// declares are accepted, and the order may differ: declared A, B against stored B, X, A gives {2,
// 0}.
std::vector<int> bindFields(const Fields& fields, const std::vector<paradox::FieldDef>& st,
                            const QString& objectName)
{
    std::vector<int> b;
    for (const auto& f : fields) {
        int found = -1;
        for (std::size_t i = 0; i < st.size(); ++i) {
            if (st[i].name.compare(f->fieldName(), Qt::CaseInsensitive) == 0) {
                found = static_cast<int>(i);
                break;
            }
        }
        if (found < 0)
            throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName, f->fieldName()));
        const auto& s = st[found];
        if (s.type != f->dataType())
            throw DatabaseError(
                QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                    .arg(objectName, f->fieldName(), typeName(f->dataType()), typeName(s.type)));
        // Only Alpha sizes are compared, because the other types have a fixed width.
        if (f->dataType() == FieldType::Alpha && s.size != f->size())
            throw DatabaseError(QStringLiteral("%1: Size mismatch for field '%2', expecting: %3 actual: %4")
                                    .arg(objectName, f->fieldName())
                                    .arg(f->size())
                                    .arg(s.size));
        b.push_back(found);
    }
    return b;
}

void newLayout(const std::vector<FieldDefEntry>& fieldDefs, const Fields& fields,
               const std::vector<IndexDefEntry>& indexDefs, const QString& objectName,
               std::vector<paradox::FieldDef>& defs, int& keys)
{
    defs.clear();
    // Both sources of definitions pass through this check, so names in defs are unique regardless
    // of letter case and every size is above 0.
    auto add = [&defs](const QString& name, FieldType type, int size) {
        for (const auto& f : defs) {
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                throw DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
        }
        const int bytes = storageSize(type, size);
        if (bytes == 0)
            throw DatabaseError(QStringLiteral("Invalid field type or size: '%1'").arg(name));
        defs.push_back({name, type, bytes});
    };
    if (!fieldDefs.empty()) {
        for (const auto& f : fieldDefs)
            add(f.name, f.type, f.size);
    } else {
        for (const auto& f : fields)
            add(f->fieldName(), f->dataType(), f->size());
    }
    // Ends as 0 without a primary index and 1 with one, as the key can only be the field at
    // position 0. Secondary indexes have no influence on the layout.
    keys = 0;
    for (const auto& ix : indexDefs) {
        if (!ix.primary)
            continue;
        int at = -1;
        for (std::size_t i = 0; i < defs.size(); ++i) {
            if (defs[i].name.compare(ix.field, Qt::CaseInsensitive) == 0)
                at = static_cast<int>(i);
        }
        if (at < 0)
            throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName, ix.field));
        if (at != 0)
            throw DatabaseError(QStringLiteral("Key field '%1' must be the first field").arg(ix.field));
        keys = 1;
    }
    // Tested last, so an empty table with a primary index fails earlier with the "not found" error
    // for its key field.
    if (defs.empty())
        throw DatabaseError(QStringLiteral("%1: No fields defined for table").arg(objectName));
}

namespace {

void convertInPlace(const Field& f, Value& v, const paradox::Language& language, const QString& objectName)
{
    switch (f.dataType()) {
    case FieldType::Alpha:
        if (auto* s = std::get_if<QString>(&v)) {
            // Runs before the cut, so a character beyond the field's size is checked as well.
            common::checkCodePage(*s, language.codePage); // EncodingError before anything is stored
            if (s->size() > f.size())
                s->truncate(f.size());
            if (s->isEmpty())
                v = std::monostate{};
        } else if (!std::holds_alternative<std::monostate>(v)) {
            throw DatabaseError(QStringLiteral("%1: Type mismatch for field '%2'").arg(objectName, f.fieldName()));
        }
        break;
    case FieldType::Money:
    case FieldType::Number:
        // An integer 5 becomes 5.0; doubles and nulls pass unchanged.
        if (auto* n = std::get_if<qint32>(&v))
            v = static_cast<double>(*n);
        else if (!std::holds_alternative<double>(v) && !std::holds_alternative<std::monostate>(v))
            throw DatabaseError(QStringLiteral("%1: Type mismatch for field '%2'").arg(objectName, f.fieldName()));
        break;
    default:
        // The remaining types, Date and Logical among them, hold a qint32 or null. A double is
        // refused rather than rounded.
        if (!std::holds_alternative<qint32>(v) && !std::holds_alternative<std::monostate>(v))
            throw DatabaseError(QStringLiteral("%1: Type mismatch for field '%2'").arg(objectName, f.fieldName()));
    }
}

} // namespace

Value convertValue(const Field& f, Value v, const paradox::Language& language, const QString& objectName)
{
    convertInPlace(f, v, language, objectName);
    return v;
}

// The binding must come from bindFields for these same fields, and storedCount must be the size of
// that stored list, because the positions are used as indexes without a check. If a value is
// refused, the exception leaves row partly converted or partly moved from, so the caller must not
// use it again.
void convertRow(const Fields& fields, const std::vector<int>& binding, std::size_t storedCount,
                const paradox::Language& language, const QString& objectName, Record& row)
{
    if (row.size() != fields.size())
        throw DatabaseError(QStringLiteral("%1: a rekord %2 mezőt tartalmaz, %3 helyett")
                                .arg(objectName)
                                .arg(row.size())
                                .arg(fields.size()));
    // A table made by this program stores its fields as declared: no record of its own needed.
    bool asDeclared = storedCount == fields.size();
    for (std::size_t i = 0; asDeclared && i < fields.size(); ++i)
        asDeclared = binding[i] == int(i);
    if (asDeclared) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            convertInPlace(*fields[i], row[i], language, objectName);
        return;
    }
    // Sized by the stored table, so a stored field without a declared one keeps a default Value.
    // With binding {2, 0} and three stored fields, the first value lands in slot 2, the second in
    // slot 0, and slot 1 stays default.
    Record out(storedCount);
    for (std::size_t i = 0; i < fields.size(); ++i)
        out[binding[i]] = convertValue(*fields[i], std::move(row[i]), language, objectName);
    row = std::move(out);
}

} // namespace store::detail
