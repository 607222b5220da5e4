#include "RealisticList.h"

#include "PluCsv.h"
#include "common/Ansi.h"
#include "common/PluRules.h"
#include "store/aU.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

struct Rng { // xorshift64*: the same sequence on every platform
    uint64_t s;
    explicit Rng(uint64_t seed)
    {
        // splitmix64 of the seed, so that neighbouring seeds give unrelated lists
        uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        s = (z ^ (z >> 31)) | 1;
    }
    uint64_t next()
    {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1DULL;
    }
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
    double unit() { return double(next() >> 11) / double(1ULL << 53); }
    bool chance(int percent) { return below(100) < uint32_t(percent); }
    // A normally distributed number (Box-Muller).
    double normal()
    {
        const double u = std::max(unit(), 1e-12);
        return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * unit());
    }
    template <size_t N>
    uint32_t pick(const int (&w)[N])
    {
        int total = 0;
        for (int x : w)
            total += x;
        int r = int(below(uint32_t(total)));
        for (size_t i = 0; i < N; ++i)
            if ((r -= w[i]) < 0)
                return uint32_t(i);
        return 0;
    }
    template <typename T>
    const T& of(const std::vector<T>& v)
    {
        return v[below(uint32_t(v.size()))];
    }
    // A shop uses some words far more than others: the square of a uniform number skews the
    // choice towards the front of the (shuffled) vocabulary.
    template <typename T>
    const T& popular(const std::vector<T>& v)
    {
        const double u = unit();
        return v[size_t(u * u * double(v.size()))];
    }
};

struct Vocabulary {
    std::vector<QString> nouns, adjectives, names;
};

bool lettersOnly(const QString& w)
{
    for (QChar c : w)
        if (!c.isLetter())
            return false;
    return !w.isEmpty();
}

// The words of the list by part of speech. The .dic's lines are "word/flags<TAB>n", n naming
// the n-th AM line of the affix file ("po:noun ...", "po:adj ...", "po:noun_prs ..." for names).
// Without the affix file every word counts as a noun.
Vocabulary readVocabulary(const QString& dicPath)
{
    Vocabulary v;
    QFile dic(dicPath);
    if (!dic.open(QIODevice::ReadOnly))
        return v;
    std::vector<QByteArray> parts{""};
    QFile aff(QFileInfo(dicPath).path() + u'/' + QFileInfo(dicPath).completeBaseName()
              + QStringLiteral(".aff"));
    if (aff.open(QIODevice::ReadOnly)) {
        bool counted = false;
        for (const QByteArray& line : aff.readAll().split('\n')) {
            if (!line.startsWith("AM "))
                continue;
            if (!counted) { // "AM <count>" comes first
                counted = true;
                continue;
            }
            const qsizetype at = line.indexOf("po:");
            parts.push_back(at < 0 ? QByteArray() : line.mid(at + 3).split(' ').value(0).trimmed());
        }
    }
    const bool tagged = parts.size() > 1;
    const QList<QByteArray> lines = dic.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cols = lines[i].split('\t');
        const QString word =
            QString::fromUtf8(cols[0].left(cols[0].indexOf('/') < 0 ? cols[0].size() : cols[0].indexOf('/')));
        if (word.size() < 3 || !lettersOnly(word) || !common::fitsAnsi(word))
            continue;
        QByteArray part = "noun";
        if (tagged) {
            const size_t n = cols.size() > 1 ? size_t(cols[1].trimmed().toULong()) : 0;
            part = n < parts.size() ? parts[n] : QByteArray();
        }
        const bool lower = word.at(0).isLower();
        const bool nameLike = !lower && word.mid(1).toLower() == word.mid(1);
        if (part == "noun" && lower && word.size() <= 12)
            v.nouns.push_back(word);
        else if (part == "adj" && lower && word.size() <= 10)
            v.adjectives.push_back(word);
        else if (part == "noun_prs" && nameLike && word.size() <= 9)
            v.names.push_back(word);
    }
    if (v.adjectives.empty())
        v.adjectives = v.nouns;
    if (v.names.empty())
        for (const QString& w : v.nouns)
            if (w.size() <= 9)
                v.names.push_back(w.at(0).toUpper() + w.mid(1));
    return v;
}

// A shop's vocabulary: a few thousand of the list's words, shuffled, the most used in front.
// Shops use short words far more than long ones: a word of more than five letters is kept
// with a chance falling with its length.
std::vector<QString> shopWords(Rng& rng, std::vector<QString> all, size_t keep)
{
    for (size_t i = all.size(); i > 1; --i)
        std::swap(all[i - 1], all[rng.below(uint32_t(i))]);
    static const int keepPercent[] = {100, 100, 100, 100, 100, 100, 85, 65, 45, 30, 18, 10, 5};
    std::vector<QString> out;
    for (const QString& w : all) {
        if (out.size() == keep)
            break;
        if (rng.chance(keepPercent[std::min<qsizetype>(w.size(), std::size(keepPercent) - 1)]))
            out.push_back(w);
    }
    return out;
}

std::string digits(Rng& rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char('0' + rng.below(10));
    return s;
}

// The 13-digit form with its check digit (a zero-filled EAN-8 checks the same way).
std::string withCheck(const std::string& twelve)
{
    int sum = 0;
    for (size_t i = 0; i < 12; ++i)
        sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    return twelve + char('0' + (10 - sum % 10) % 10);
}

// A pack's size as shops write it: "250g", "1kg", "0,5l", "6x1,5l", "10db".
QString packSize(Rng& rng)
{
    static const char* const g[] = {"50", "80", "100", "125", "150", "200", "250", "300", "400", "500"};
    static const char* const kg[] = {"1", "2", "2,5", "5", "10"};
    static const char* const dkg[] = {"10", "20", "25", "50"};
    static const char* const ml[] = {"100", "200", "250", "330", "400", "500", "750"};
    static const char* const l[] = {"0,33", "0,5", "0,75", "1", "1,5", "2", "5"};
    static const char* const cl[] = {"33", "50", "70", "75"};
    static const char* const db[] = {"2", "4", "6", "10", "12", "20", "24", "30", "100"};
    static const char* const multi[] = {"2", "4", "6", "12"};
    auto one = [&](auto& table) { return QString::fromLatin1(table[rng.below(uint32_t(std::size(table)))]); };
    switch (rng.pick({34, 8, 3, 10, 16, 2, 15, 6, 6})) {
    case 0: return one(g) + u'g';
    case 1: return one(kg) + QStringLiteral("kg");
    case 2: return one(dkg) + QStringLiteral("dkg");
    case 3: return one(ml) + QStringLiteral("ml");
    case 4: return one(l) + u'l';
    case 5: return one(cl) + QStringLiteral("cl");
    case 6: return one(db) + QStringLiteral("db");
    case 7: return one(multi) + u'x' + one(l) + u'l';
    default: return one(multi) + u'x' + one(g) + u'g';
    }
}

// Fat or strength: "2,8%", "20%".
QString content(Rng& rng)
{
    static const char* const c[] = {"1,5%", "2,8%", "3,5%", "12%", "20%", "30%", "40%", "4,5%", "70%"};
    return QString::fromLatin1(c[rng.below(uint32_t(std::size(c)))]);
}

// The words of a name cut to 18 characters as a shop cuts them: the longest word first,
// to at least three letters and a dot, after the words that would not fit at all.
QString fitName(Rng& rng, QStringList words, const QString& size)
{
    auto length = [&] {
        qsizetype n = size.isEmpty() ? -1 : size.size();
        for (const QString& w : words)
            n += w.size() + 1;
        return n;
    };
    // Far too long: the words after the first two, then the second one, are left out.
    while (length() > plu::kMaxTypedName + 6 && words.size() > 1)
        words.removeAt(words.size() > 2 ? 2 : 1);
    while (length() > plu::kMaxTypedName) {
        qsizetype longest = -1;
        for (qsizetype i = 0; i < words.size(); ++i)
            if (!words[i].endsWith(u'.') && !words[i].endsWith(u'%') && words[i].size() > 4
                && (longest < 0 || words[i].size() > words[longest].size()))
                longest = i;
        if (longest < 0)
            break;
        const qsizetype over = length() - plu::kMaxTypedName;
        // Cut as a person cuts: often to a few letters, more than the limit asks for.
        const qsizetype keep =
            std::max<qsizetype>(3, std::min<qsizetype>(words[longest].size() - over - 1, 3 + rng.below(5)));
        words[longest] = words[longest].left(keep) + u'.';
    }
    while (length() > plu::kMaxTypedName && words.size() > 1)
        words.removeLast();
    QString name = words.join(u' ');
    if (!size.isEmpty())
        name += u' ' + size;
    return name.left(plu::kMaxTypedName).trimmed();
}

uint32_t shopPrice(Rng& rng, bool weighed)
{
    // Log-normal around a few hundred forints (per kilogram for weighed goods), from 19 Ft to
    // about 100 000 Ft, then ended as shops end them.
    const double raw = std::exp(std::log(weighed ? 1800.0 : 520.0) + 1.05 * rng.normal());
    const uint32_t p = uint32_t(std::clamp(raw, 19.0, 99000.0));
    if (p < 100)
        return rng.chance(70) ? p / 10 * 10 + 9 : p / 5 * 5;
    if (p < 1000) {
        switch (rng.pick({55, 15, 15, 15})) {
        case 0: return p / 10 * 10 + 9; // 249
        case 1: return p / 100 * 100 + 99; // 399
        case 2: return p / 10 * 10 + 5; // 495
        default: return p / 10 * 10; // 250
        }
    }
    if (p < 10000) {
        switch (rng.pick({50, 25, 25})) {
        case 0: return p / 100 * 100 + 90; // 1290
        case 1: return p / 100 * 100 + 99; // 1999
        default: return p / 50 * 50; // 2450
        }
    }
    return rng.chance(60) ? p / 1000 * 1000 + 990 : p / 500 * 500; // 12990, 15500
}

} // namespace

std::vector<protocol::Article> realisticArticles(uint32_t n, const QString& wordList, uint64_t seed)
{
    static QHash<QString, Vocabulary> cache;
    if (!cache.contains(wordList))
        cache.insert(wordList, readVocabulary(wordList));
    const Vocabulary& all = cache[wordList];
    if (all.nouns.empty())
        return {};

    Rng rng(seed);
    const std::vector<QString> nouns = shopWords(rng, all.nouns, 2500);
    const std::vector<QString> adjectives = shopWords(rng, all.adjectives, 500);
    const std::vector<QString> makersNames = shopWords(rng, all.names, 350);

    // Makers' barcode prefixes: Hungarian (599) and foreign, a company number each.
    const char* const foreign[] = {"400", "401", "402", "403", "404", "405", "406", "407", "408",
                                   "409", "410", "420", "426", "440", "380", "590", "594", "858",
                                   "859", "800", "803", "300", "330", "500", "871", "872", "540",
                                   "900", "901", "869", "560", "760", "703", "730", "643"};
    std::vector<std::string> makers;
    for (int i = 0; i < 300; ++i)
        makers.push_back(i < 220 ? "599" + digits(rng, 4)
                                 : foreign[rng.below(std::size(foreign))] + digits(rng, 4));
    std::set<std::string> usedCodes;
    auto unique = [&](auto make) {
        std::string code;
        do
            code = make();
        while (!usedCodes.insert(code).second);
        return code;
    };

    std::vector<protocol::Article> out;
    out.reserve(n);
    for (uint32_t plu = 1; plu <= n; ++plu) {
        protocol::Article a;
        a.plu = plu;
        // Weighed goods (bread, meat, cheese, fruit by the kilogram) have no pack size.
        const bool weighed = rng.chance(12);
        QStringList words;
        QString size;
        switch (rng.pick({30, 30, 8, 16, 16})) {
        case 0: // tejföl zsíros 330g
            words << rng.popular(nouns) << rng.popular(adjectives);
            break;
        case 1: // Pápai kenyér 1kg
            words << rng.popular(makersNames) << rng.popular(nouns);
            break;
        case 2: // Pápai tej 2,8% 1l
            words << rng.popular(makersNames) << rng.popular(nouns) << content(rng);
            break;
        case 3: // fehér kenyér
            words << rng.popular(adjectives) << rng.popular(nouns);
            break;
        default: // Pápai friss kifli, kifli
            if (rng.chance(50))
                words << rng.popular(makersNames) << rng.popular(adjectives);
            words << rng.popular(nouns);
            break;
        }
        if (!weighed && rng.chance(70))
            size = packSize(rng);
        QString name = fitName(rng, words, size);
        switch (rng.pick({80, 14, 6})) {
        case 0: name[0] = name[0].toUpper(); break;
        case 1: // capitals, where they keep the length and the code page
            if (const QString upper = name.toUpper(); upper.size() == name.size() && common::fitsAnsi(upper))
                name = upper;
            break;
        default: break; // as typed, lower case
        }
        a.name = common::toAnsi(name).toStdString();
        a.vat = 1 + rng.pick({55, 12, 28, 3, 2});
        a.department = 1 + rng.pick({25, 18, 14, 10, 8, 6, 5, 4, 3, 3, 2, 2});
        a.decimals = weighed ? (rng.chance(80) ? 3 : 2) : (rng.chance(97) ? 0 : 1);
        a.price = shopPrice(rng, weighed);
        const uint32_t kind = weighed ? (rng.chance(50) ? 2 : 4) : rng.pick({60, 18, 4, 4, 14});
        switch (kind) {
        case 0: // Hungarian makers
        case 1: { // foreign ones, the popular ones first
            const double u = rng.unit();
            const size_t first = kind == 0 ? 0 : 220;
            const size_t span = kind == 0 ? 220 : makers.size() - 220;
            const std::string& maker = makers[first + size_t(u * u * double(span))];
            a.barcode = unique([&] { return withCheck(maker + digits(rng, 12 - int(maker.size()))); });
            break;
        }
        case 2: // the shop's own code (weighed goods carry the weight in the label's code)
            a.barcode = unique([&] { return withCheck("2" + digits(rng, 6) + "00000"); });
            break;
        case 3: // EAN-8 of a small pack, zero-filled as import fills it
            a.barcode = unique([&] { return withCheck("00000" + digits(rng, 7)); });
            break;
        default: a.barcode = protocol::kNoBarcode; break;
        }
        out.push_back(std::move(a));
    }
    return out;
}

QByteArray realisticCsv(const std::vector<protocol::Article>& list)
{
    std::vector<std::array<QString, plucsv::ColumnCount>> cells;
    cells.reserve(list.size());
    for (const protocol::Article& a : list) {
        std::array<QString, plucsv::ColumnCount> c;
        c[plucsv::ColPluSz] = QString::number(a.plu);
        c[plucsv::ColNev] = common::fromAnsi(QByteArray::fromStdString(a.name));
        c[plucsv::ColAfa] = QString::number(a.vat);
        c[plucsv::ColGyujto] = QString::number(a.department);
        c[plucsv::ColEan] = a.barcode == protocol::kNoBarcode ? QString() : QString::fromStdString(a.barcode);
        c[plucsv::ColAr] = QString::number(a.price);
        c[plucsv::ColPd] = QString::number(a.decimals);
        cells.push_back(std::move(c));
    }
    return plucsv::exportCsv(cells);
}

ImportedList importedList(const std::vector<protocol::Article>& list)
{
    const plucsv::ImportData data = plucsv::readPluCsv(realisticCsv(list));
    ImportedList out;
    for (const plucsv::RowError& e : data.errors)
        out.refused += e.line == 0 ? int(list.size()) : 1;
    out.refused = std::min(out.refused, int(list.size()));
    if (out.refused == 0)
        for (const plucsv::PluRow& row : data.rows)
            out.records.push_back(plucsv::toRecord(row));
    return out;
}

bool printImportCheck(const char* who, const std::vector<protocol::Article>& list)
{
    const int refused = importedList(list).refused;
    std::printf("%s: realistic list of %zu records, import accepts %d\n", who, list.size(),
                int(list.size()) - refused);
    std::fflush(stdout);
    return refused == 0;
}

std::vector<paradox::Record> realisticRecords(const char* who, uint32_t n, uint64_t seed)
{
    const std::vector<protocol::Article> list =
        realisticArticles(n, QString::fromLatin1(kHungarianWords), seed);
    if (list.empty() && n > 0) {
        std::fprintf(stderr, "%s: %s is missing (Debian: hunspell-hu)\n", who, kHungarianWords);
        std::exit(2);
    }
    ImportedList imported = importedList(list);
    static std::set<std::pair<uint32_t, uint64_t>> told; // once a list, however often it is made
    if (told.insert({n, seed}).second || imported.refused != 0) {
        std::printf("%s: realistic list of %u records (seed %llu), import accepts %d\n", who, n,
                    static_cast<unsigned long long>(seed), int(n) - imported.refused);
        std::fflush(stdout);
    }
    if (imported.refused != 0)
        std::exit(2);
    return std::move(imported.records);
}

void writeRealisticTable(const char* who, uint32_t n, uint64_t seed)
{
    const std::vector<paradox::Record> records = realisticRecords(who, n, seed);
    store::TaF module;
    module.FormCreate();
    module.PluT.open();
    module.PluT.upsertMany(records, true);
    module.PluT.close();
}
