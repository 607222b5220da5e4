#pragma once
// What an upload will change in the register: the records as the article file will carry them,
// compared with what the register holds after the last committed upload (the transfer
// library's copy FELTOLTVE.DAT). Without that copy, the article file of the last upload attempt
// stands in ("the register's contents are not known"); without either, everything is new.
#include "protocol/Record.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace store {
class Table;
} // namespace store

namespace upload {

struct PluChange {
    enum class Kind { Added, Changed, Removed };
    Kind kind = Kind::Added;
    uint32_t plu = 0;
    std::optional<protocol::Article> before, after;
    bool priceJump = false; // the price grows or shrinks threefold or more (or from/to 0)
    bool lowPrice = false; // a new PLU priced under kLowNewPrice ("1.299" typed gives 1 Ft)
};

// A new PLU below this price is flagged: a price with a thousands point loses its last digits.
inline constexpr uint32_t kLowNewPrice = 10;

enum class Basis {
    LastUpload, // the register's contents after the last committed upload
    LastArticleFile, // not known: the article file of the last upload attempt
    Nothing, // no upload on record: every PLU is new
};

struct UploadPreview {
    Basis basis = Basis::Nothing;
    std::vector<PluChange> changes; // in PLU order
    int added = 0, changed = 0, removed = 0;
    int total = 0; // PLUs the register holds afterwards
    bool changedMeanwhile = false; // another program changed the table since the window read it
    bool nothingChanged() const { return changes.empty(); }
};

bool isPriceJump(uint32_t before, uint32_t after);
// The flag of a change, for the preview's list and report; empty when it has none.
QString flagText(const PluChange& c);

UploadPreview comparePlus(const protocol::Memory& before, const protocol::Memory& after, Basis basis);

// The best basis found in `dir` and what it says the register holds. Reads only; a missing or
// damaged copy falls back as described above.
struct PreviewBasis {
    Basis basis = Basis::Nothing;
    protocol::Memory before;
};
PreviewBasis readPreviewBasis(const QString& dir = QStringLiteral("."));

// The comparison of `table` (what the upload will send) with the best basis found in `dir`.
UploadPreview previewUpload(const protocol::Memory& table, const QString& dir = QStringLiteral("."));

// The table's records as the article file will carry them, in PLU order, through the same line
// writer and the transfer library's own line reader. Throws the writer's common::Error or the
// reader's rexon::Failure for a record the upload could not send.
protocol::Memory tableArticles(store::Table& table);

// The preview of uploading `table`, or nothing when a record cannot pass the transfer library's
// line reader: the upload itself then refuses it in the library's own words. The writer's
// common::Error passes. The window's way in, so that no transfer failure reaches it.
std::optional<UploadPreview> previewTableUpload(store::Table& table,
                                                const QString& dir = QStringLiteral("."));

// Texts shown to the user (Hungarian).
QString basisText(Basis basis);
QString summaryText(const UploadPreview& p);
// The VAT group and the price as the grid shows them.
QString articleText(const protocol::Article& a); // "név, ÁFA 2, gyüjtő 1, 1 299 Ft, ..."
QString changeText(const PluChange& c); // the changed fields as old → new
QString previewReport(const UploadPreview& p); // the whole list, one PLU a line

inline constexpr const char* kNothingChangedText = "A pénztárgép már ezt a listát tartalmazza.";
// Said above the preview when the table on disk was changed by another program since the
// window read it: the preview and the upload are of the table as it is on disk.
inline constexpr const char* kChangedMeanwhileText =
    "A PLU táblát közben más is módosította; a feltöltés a mostani tartalmát küldi.";

} // namespace upload
