#pragma once
// Binding the table object's declared fields to a stored table: the layout createTable creates,
// the engine's open-time checks and texts, and a row converted to the stored layout.
#include "store/Field.h"
#include "store/Table.h"
#include "store/paradox/Paradox.h"

#include <QString>

#include <memory>
#include <vector>

namespace store::detail {

using Fields = std::vector<std::unique_ptr<Field>>;

// The one secondary index: the name order, on the field "nev".
inline const QString kNameIndex = QStringLiteral("nevidx");
inline const QString kNameIndexField = QStringLiteral("nev");

// The stored field of that name (letter case ignored), or -1.
int storedFieldNamed(const std::vector<paradox::FieldDef>& stored, const QString& name);

// Declared field -> stored field; throws the engine's "Field not found", "Type mismatch" and
// "Size mismatch" errors, naming the table object.
std::vector<int> bindFields(const Fields& fields, const std::vector<paradox::FieldDef>& stored,
                            const QString& objectName);

// The layout createTable creates: the field definitions (or the declared fields when there are
// none) and the number of key fields of the primary index.
void newLayout(const std::vector<FieldDefEntry>& fieldDefs, const Fields& fields,
               const std::vector<IndexDefEntry>& indexDefs, const QString& objectName,
               std::vector<paradox::FieldDef>& defs, int& keys);

// An importer's row (declared-field order) into the stored layout of storedCount fields, in
// place (its values are moved, not copied): numbers widened where the field holds them, texts
// cut to the field and checked against the code page (an EncodingError before anything is
// stored), empty texts null; other values a type mismatch.
void convertRow(const Fields& fields, const std::vector<int>& binding, std::size_t storedCount,
                const paradox::Language& language, const QString& objectName, paradox::Record& row);
// One value of such a row, for the declared field f.
paradox::Value convertValue(const Field& f, paradox::Value v, const paradox::Language& language,
                            const QString& objectName);

} // namespace store::detail
