#include "store/TableImpl.h"

#include "common/DurableReplace.h"

#include <algorithm>
#include <cstring>

namespace store {

namespace {

// The fields whose stored bytes may differ between two records of one table (a number's sign
// of zero counts: it is stored).
std::uint64_t changedFields(const Record& a, const Record& b)
{
    if (a.size() != b.size() || a.size() > 64)
        return ~std::uint64_t(0);
    std::uint64_t mask = 0;
    for (std::size_t f = 0; f < a.size(); ++f) {
        const auto* x = std::get_if<double>(&a[f]);
        const auto* y = std::get_if<double>(&b[f]);
        const bool same = x && y ? std::memcmp(x, y, sizeof(double)) == 0 : a[f] == b[f];
        if (!same)
            mask |= std::uint64_t(1) << f;
    }
    return mask;
}

} // namespace

namespace detail {

Snapshot readSnapshot(const QString& path)
{
    for (int attempt = 0;; ++attempt) {
        Snapshot s;
        s.id = fileIdOf(path);
        s.data = paradox::readFile(path);
        if (fileIdOf(path) == s.id || attempt >= 20)
            return s;
    }
}

Reread reread(const QString& path, const std::vector<paradox::FieldDef>& stored, int keyCount)
{
    Snapshot s = readSnapshot(path);
    if (!(s.data.header.fields == stored) || s.data.header.keyFieldCount != keyCount)
        throw common::DatabaseError(
            QStringLiteral("A PLU tábla szerkezetét közben egy másik program megváltoztatta. Zárja be, majd "
                           "nyissa meg újra a táblát."));
    const paradox::Language language = paradox::languageOf(s.data.header);
    return {rowsInKeyOrder(std::move(s.data.records), keyCount), language, s.id, std::move(s.data.bytes)};
}

bool stillHolds(const QString& path, FileId& id, QByteArrayView bytes, int& compares)
{
    const FileId now = fileIdOf(path);
    if (!(now == id))
        return false;
    if (id.settled && now.unchangedSince(id))
        return true;
    if (bytes.isEmpty())
        return false;
    ++compares;
    if (!common::fileHolds(path, bytes))
        return false;
    id = now;
    return true;
}

} // namespace detail

bool Table::Impl::catchUpWithDisk()
{
    if (creating) {
        // Still no table: the write creates it. One that another process created meanwhile
        // is read like any change of theirs, and the write goes into it.
        const QString now = resolve();
        if (!QFileInfo::exists(now))
            return false;
        openPath = now;
        creating = false;
        fileId = FileId{};
        idBytes = {};
    }
    if (detail::stillHolds(openPath, fileId, idBytes, compares))
        return false;
    keepable = false;
    ++reads;
    detail::Reread r = detail::reread(openPath, stored, keyCount);
    language = r.language;
    adopt(std::move(r.rows), r.id, std::move(r.bytes));
    return true;
}

bool Table::catchUpWithDisk()
{
    d->checkActive();
    DirLock lock(d->directory());
    std::optional<Record> cur;
    if (const Record* c = d->currentRecord())
        cur = *c;
    const std::vector<Record> had = d->rows.recs;
    // Read anew or not is the question: a write hidden behind an identity that had not settled
    // leaves the identity as it was.
    if (!d->catchUpWithDisk())
        return false;
    int row = cur ? d->rowOfRecord(*cur) : -1;
    if (row < 0)
        row = std::min(std::max(d->pos, 0), d->recordCount() - 1);
    d->pos = row;
    d->eof = d->recordCount() == 0;
    d->bof = d->pos <= 0;
    d->emitAll();
    // A new identity with the same records (the same list saved again) is no change to tell.
    return d->rows.recs != had;
}

void Table::Impl::commit(const std::function<void(Rows&)>& apply, bool caughtUp)
{
    DirLock lock(QFileInfo(openPath).absolutePath());
    if (!caughtUp)
        catchUpWithDisk();
    // The file's bytes, for a change that fails (the file then is as it was). When they are the
    // ones the write starts from (our own encoding of these records) they are not held on to:
    // the write changes them in place, and a failure encodes them again from the records.
    const bool ownEncoding = !idBytes.isEmpty() && idBytes.constData() == knownRecords.bytes.constData();
    QByteArray had = ownEncoding ? QByteArray() : std::move(idBytes);
    idBytes = {};
    std::vector<Rows::Undo> log;
    rows.journal = &log;
    bool orderKept = false;
    try {
        apply(rows);
        rows.journal = nullptr;
        // Values replaced outside the key and the name leave both orders as they are.
        orderKept = !log.empty() && std::all_of(log.begin(), log.end(), [this](const Rows::Undo& u) {
            return u.kind == Rows::Undo::Kind::ValueReplaced && int(u.field) >= keyCount && int(u.field) != nameField;
        });
        keepable = false;
        // Records replaced in place need only their changed fields encoded again.
        knownRecords.replaced.reserve(knownRecords.replaced.size() + log.size());
        knownRecords.changedFields.reserve(knownRecords.replaced.size() + log.size());
        for (const Rows::Undo& u : log) {
            if (u.kind == Rows::Undo::Kind::Replaced) {
                knownRecords.replaced.push_back(u.at);
                knownRecords.changedFields.push_back(changedFields(u.allRecs.front(), rows.recs[u.at]));
            } else if (u.kind == Rows::Undo::Kind::ValueReplaced) {
                knownRecords.replaced.push_back(u.at);
                knownRecords.changedFields.push_back(u.field < 64 ? std::uint64_t(1) << u.field : ~std::uint64_t(0));
            } else {
                knownRecords.rearranged = true;
            }
        }
        paradox::writeTable(openPath, stored, keyCount, rows.recs, language, &knownIndex, &knownRecords);
    } catch (...) {
        rows.journal = nullptr;
        rows.undo(log);
        knownRecords = {};
        idBytes = std::move(had);
        if (ownEncoding) {
            try {
                idBytes = paradox::serialize(stored, keyCount, rows.recs, QFileInfo(openPath).fileName(), language);
            } catch (const std::exception&) {
                // Not knowing them only costs the next change a read of the file.
            }
        }
        throw;
    }
    creating = false;
    if (!orderKept)
        rebuildOrder();
    had = {};
    idBytes = knownRecords.bytes;
    try {
        fileId = fileIdOf(openPath);
    } catch (const common::IoError&) {
        // The change is on disk; not knowing the file's identity only means that the next
        // change reads the file again first.
        fileId = FileId{};
    }
}

} // namespace store
