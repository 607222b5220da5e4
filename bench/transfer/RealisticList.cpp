/*
 * Turns a hunspell word file into a repeatable list of shop articles. The words are filtered and
 * converted to the one-byte code page first, so that name lengths can be counted in bytes. One
 * generator with a fixed seed then feeds the makers table and after it the articles, one by one.
 * An added, dropped or moved draw therefore changes what follows it, while a smaller n gives the
 * beginning of a larger list.
 */
#include "RealisticList.h"

#include "common/Ansi.h"

#include <QFile>

#include <cmath>

namespace {

struct Rng { // xorshift64*: the same sequence on every platform
    // The state must not be zero: shifts and xors would keep it zero for good.
    uint64_t s = 0x9E3779B97F4A7C15ULL;
    uint64_t next()
    {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1DULL;
    }
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
    // The top 53 bits fill a double exactly, so the result is in [0, 1) and never 1.
    double unit() { return double(next() >> 11) / double(1ULL << 53); }
    // Index by weights.
    template <size_t N>
    uint32_t pick(const int (&w)[N])
    {
        // With {40, 45, 15} and r = 50, 50 - 40 leaves 10 and 10 - 45 is negative, so the index is
        // 1. A weight of 0 is never picked; the total must be above 0.
        int total = 0;
        for (int x : w)
            total += x;
        int r = int(below(uint32_t(total)));
        for (size_t i = 0; i < N; ++i)
            if ((r -= w[i]) < 0)
                return uint32_t(i);
        return 0;
    }
};

std::string digits(Rng& rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char('0' + rng.below(10));
    return s;
}

// EAN-13 check digit: weights 1 and 3 alternate from the left. "210000000000" sums to 2 + 3 = 5
// and gets a 5; the outer % 10 turns a 10 into 0.
std::string withCheck(const std::string& twelve)
{
    int sum = 0;
    for (size_t i = 0; i < 12; ++i)
        sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    return twelve + char('0' + (10 - sum % 10) % 10);
}

} // namespace

std::vector<protocol::Article> realisticArticles(uint32_t n, const QString& wordList)
{
    QFile f(wordList);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Common words (lower-case first letter), 3 to 11 letters, that Windows-1250 can hold.
    std::vector<QByteArray> words;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray w = lines[i];
        const qsizetype cut = w.indexOf('/');
        w = (cut < 0 ? w : w.left(cut)).split('\t').value(0).trimmed();
        const QString word = QString::fromUtf8(w);
        if (word.size() < 3 || word.size() > 11 || !word.at(0).isLower() || !common::fitsAnsi(word))
            continue;
        bool letters = true;
        for (QChar c : word)
            letters = letters && c.isLetter();
        if (letters)
            words.push_back(common::toAnsi(word));
    }
    // below(0) would divide by zero further down.
    if (words.empty())
        return {};

    Rng rng;
    // Makers: Hungarian (599) and foreign prefixes, a company number each, popularity skewed.
    const char* const foreign[] = {"400", "401", "402", "403", "404", "405", "406", "407",
                                   "408", "409", "410", "420", "426", "440", "380", "590",
                                   "594", "858", "859", "800", "803", "300", "330", "500",
                                   "871", "872", "540", "900", "901", "869", "869", "560"};
    std::vector<std::string> makers;
    // The barcode step relies on this split: 0 to 219 are Hungarian, 220 to 299 foreign, 7 digits
    // either way.
    for (int i = 0; i < 300; ++i)
        makers.push_back(i < 220 ? "599" + digits(rng, 4)
                                 : foreign[rng.below(std::size(foreign))] + digits(rng, 4));
    const char* const amounts[] = {"10",  "20",  "25",   "30",   "40",  "50",  "60",  "70",  "75",  "80",
                                   "90",  "100", "120",  "125",  "150", "175", "200", "250", "300", "330",
                                   "350", "400", "450",  "500",  "750", "800", "1",   "2",   "3",   "5",
                                   "0,5", "1,5", "0,33", "0,75", "2,5", "6",   "10",  "12",  "24"};
    const char* const units[] = {"g", "kg", "dkg", "ml", "l", "cl", "db", "x"};
    const int unitWeights[] = {40, 8, 3, 12, 12, 2, 18, 5};

    std::vector<protocol::Article> out;
    out.reserve(n);
    for (uint32_t plu = 1; plu <= n; ++plu) {
        protocol::Article a;
        a.plu = plu;
        const int wordsInName = int(1 + std::min<uint32_t>(rng.pick({40, 45, 15}), 2));
        QByteArray name;
        for (int w = 0; w < wordsInName; ++w) {
            const QByteArray& word = words[rng.below(uint32_t(words.size()))];
            if (name.size() + (w ? 1 : 0) + word.size() > qsizetype(protocol::kMaxNameBytes))
                break;
            name += (w ? " " : "") + word;
        }
        // Taken only when the first word drawn is too long by itself. The next step needs at least
        // one byte.
        if (name.isEmpty())
            name = words[0].left(qsizetype(protocol::kMaxNameBytes));
        // Upper-cased as Unicode, because accented letters are not ASCII in the code page.
        name[0] = common::toAnsi(common::fromAnsi(name.left(1)).toUpper()).at(0);
        if (rng.below(100) < 60) {
            const QByteArray size =
                QByteArray(" ") + amounts[rng.below(std::size(amounts))] + units[rng.pick(unitWeights)];
            if (name.size() + size.size() <= qsizetype(protocol::kMaxNameBytes))
                name += size;
        }
        a.name = name.toStdString();
        a.vat = 1 + rng.pick({55, 15, 20, 5, 5});
        a.department = 1 + rng.pick({25, 18, 14, 10, 8, 6, 5, 4, 3, 3, 2, 2});
        // Gives 0, 2 or 3; the zero weight rules out 1.
        a.decimals = rng.pick({85, 0, 5, 10});
        // Prices from 49 to about 20 000 forints, evenly on a log scale, ending as shops end them.
        const double raw = 49 * std::exp(rng.unit() * std::log(20000.0 / 49));
        uint32_t price = uint32_t(raw);
        // 1234 becomes 1239, 1230, 1230 or 1290, by case.
        switch (rng.pick({40, 35, 15, 10})) {
        case 0: price = (price / 10) * 10 + 9; break; // ...9
        case 1: price = std::max(10u, (price / 10) * 10); break;
        case 2: price = std::max(5u, (price / 5) * 5); break;
        default: price = price < 1000 ? price : (price / 100) * 100 + 90; break;
        }
        a.price = price;
        switch (const uint32_t kind = rng.pick({60, 20, 5, 15})) {
        case 0: // Hungarian makers
        case 1: { // foreign ones
            // Popular makers first: the square of a uniform number skews towards the front.
            const double u = rng.unit();
            const size_t first = kind == 0 ? 0 : 220;
            const size_t span = kind == 0 ? 220 : makers.size() - 220;
            // u = 0.5 gives 0.25 * 220 = 55, so half the picks fall on the first 55 makers. As u
            // stays below 1, the index stays inside the span.
            const std::string& maker = makers[first + size_t(u * u * double(span))];
            a.barcode = withCheck(maker + digits(rng, 12 - int(maker.size())));
            break;
        }
        case 2: a.barcode = withCheck("2" + digits(rng, 11)); break; // the shop's own codes
        default: a.barcode = protocol::kNoBarcode; break;
        }
        out.push_back(std::move(a));
    }
    return out;
}
