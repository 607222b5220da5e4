// Writes the realistic list as a user's CSV file, for the whole-process benchmarks:
//   realistic_csv <records> <seed> <file> [--shuffled]
// --shuffled writes the rows in an order drawn from the seed instead of PLU order. Prints how
// the names' lengths spread, the share of barcodes, and how many rows import accepts.
#include "RealisticList.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: realistic_csv <records> <seed> <file> [--shuffled]\n");
        return 2;
    }
    const uint32_t n = uint32_t(std::strtoul(argv[1], nullptr, 10));
    const uint64_t seed = std::strtoull(argv[2], nullptr, 10);
    std::vector<protocol::Article> list = realisticArticles(n, QString::fromLatin1(kHungarianWords), seed);
    if (list.empty()) {
        std::fprintf(stderr, "%s is missing (Debian: hunspell-hu)\n", kHungarianWords);
        return 2;
    }
    if (argc > 4 && std::strcmp(argv[4], "--shuffled") == 0) {
        std::mt19937_64 order(seed); // fully specified by the standard: the same on every platform
        for (size_t i = list.size(); i > 1; --i)
            std::swap(list[i - 1], list[size_t(order() % i)]);
    }
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly) || out.write(realisticCsv(list)) < 0 || !out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::map<size_t, int> lengths;
    int barcodes = 0;
    for (const protocol::Article& a : list) {
        ++lengths[a.name.size()]; // one byte a character in Windows-1250
        barcodes += a.barcode != protocol::kNoBarcode;
    }
    std::printf("%u records (seed %llu), %d with a barcode; names by length:", n,
                static_cast<unsigned long long>(seed), barcodes);
    for (auto [len, count] : lengths)
        std::printf(" %zu:%d", len, count);
    std::printf("\n");
    std::printf("import accepts %d of %u\n", int(n) - importedList(list).refused, n);
    return 0;
}
