// Damaged and foreign files end in FormatError with a text that says what is wrong, never in a
// crash or a hang. Each case starts from a good file of ours and breaks one thing.
#include "TestData.h"

#include "store/paradox/Paradox.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The CycledChain case needs a block 2 to link back to block 1, so the default must fill more than
// one block: 200 records of 61 bytes are 12200 bytes. The record count cases, 150 and 201, also
// depend on the 200.
QByteArray goodTable(int records = 200)
{
    return paradox::serialize(testdata::pluFields(), 1, testdata::pluRecords(records),
                              QStringLiteral("PLU.db"));
}

// Stores the low 16 bits of v, low byte first: 999 (0x03E7) becomes E7 03. Both bytes must already
// exist in b.
void put16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// Blocks count from 1 behind a header taken to be 0x800 bytes long, so block 1 starts at 2048.
// Nothing is read from b, so this fits only files laid out as goodTable makes them.
int blockAt(const QByteArray& b, int block)
{
    return 0x800 + (block - 1) * paradox::kWriteBlockSizeKB * 1024;
}

struct Case {
    const char* name;
    std::function<void(QByteArray&)> damage;
    const char* expected; // part of the error text
};

class Damaged : public ::testing::TestWithParam<Case> {};

TEST_P(Damaged, ThrowsFormatError)
{
    QByteArray bytes = goodTable();
    GetParam().damage(bytes);
    // An exception of another type is not caught here, and GoogleTest then reports the test as
    // failed.
    try {
        paradox::parse(bytes, QStringLiteral("PLU.db"));
        FAIL() << "no error";
    } catch (const paradox::FormatError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(QLatin1String("PLU.db: "))) << e.what();
        EXPECT_TRUE(text.contains(QLatin1String(GetParam().expected))) << e.what();
    }
}

// From 0x78 each field has two bytes, type then size, so 0x78 + 11 is the size of field 5 counted
// from 0, the Money field. A block starts with the link to the next one, and at + 4 holds a record
// offset: 100 is no multiple of 61, while 61 * 80 is one but lies too far out. Case names become
// test name suffixes and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    ::testing::Values(
        Case{"Empty", [](QByteArray& b) { b.clear(); }, "not a Paradox table"},
        Case{"TruncatedHeader", [](QByteArray& b) { b.truncate(100); }, "truncated header"},
        Case{"TruncatedBlocks", [](QByteArray& b) { b.truncate(b.size() - 10); }, "truncated file"},
        Case{"TextFile", [](QByteArray& b) { b = QByteArray(3000, 'a'); }, "not a Paradox table"},
        Case{"CycledChain", [](QByteArray& b) { put16(b, blockAt(b, 2), 1); }, "damaged block chain"},
        Case{"SelfLink", [](QByteArray& b) { put16(b, blockAt(b, 1), 1); }, "damaged block chain"},
        Case{"LinkBeyondFile", [](QByteArray& b) { put16(b, blockAt(b, 1), 999); }, "damaged block chain"},
        Case{"FirstBlockBeyondFile", [](QByteArray& b) { put16(b, 0x0E, 77); }, "damaged block chain"},
        Case{"OversizedMoney", [](QByteArray& b) { b[0x78 + 11] = 9; }, "invalid size"},
        Case{"ZeroSizedAlpha", [](QByteArray& b) { b[0x78 + 3] = 0; }, "invalid size"},
        Case{"UnknownType", [](QByteArray& b) { b[0x78 + 4] = 0x42; }, "unknown type"},
        Case{"RecordSizeMismatch", [](QByteArray& b) { put16(b, 0, 62); }, "record size"},
        Case{"RecordCountBeyondFile", [](QByteArray& b) { put16(b, 0x06, 60000); }, "cannot fit"},
        Case{"RecordCountTooSmall", [](QByteArray& b) { put16(b, 0x06, 150); }, "more than the 150 records"},
        Case{"RecordCountTooLarge", [](QByteArray& b) { put16(b, 0x06, 201); }, "the blocks hold 200"},
        Case{"OddRecordOffset", [](QByteArray& b) { put16(b, blockAt(b, 1) + 4, 100); }, "record offset"},
        Case{"BlockOverfull", [](QByteArray& b) { put16(b, blockAt(b, 1) + 4, 61 * 80); }, "do not fit"},
        Case{"HeaderSizeBeyondFile", [](QByteArray& b) { put16(b, 2, 0xF000); }, "truncated header"},
        Case{"FieldCountZero", [](QByteArray& b) { put16(b, 0x21, 0); }, "0 fields"},
        Case{"FieldListBeyondHeader", [](QByteArray& b) { put16(b, 0x21, 255); }, "header"},
        Case{"Encrypted", [](QByteArray& b) { b[0x5C] = 1; }, "encrypted"},
        Case{"BlockSizeCode", [](QByteArray& b) { b[0x05] = 5; }, "block size"},
        Case{"FieldNamesUnterminated",
             [](QByteArray& b) {
                 // The sum is 120 + 14 + 4 + 28 + 261 = 427. Filling from there to 2048 leaves no
                 // zero byte to end a name inside the header, and the blocks behind it stay
                 // intact.
                 const int names = 0x78 + 7 * 2 + 4 + 7 * 4 + 261;
                 for (int i = names; i < 0x800; ++i)
                     b[i] = 'n';
             },
             "field names"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
