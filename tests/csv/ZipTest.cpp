// The archive reader on its own: members come back as written, and a damaged, lying or
// hostile archive is refused with a reason, never read as other bytes.
#include "Zip.h"

#include "ZipWriter.h"

#include <gtest/gtest.h>

using namespace plucsv;
using ziptest::makeZip;
using ziptest::ZipMember;

namespace {

// Eleven characters of text, shifted by 0, 1 or 2 from one block to the next, so the data repeats
// every 33 bytes: byte 0 is P, byte 11 is Q, byte 22 is R. It compresses well without being
// constant.
QByteArray sample(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char("PLU;nev;ar\n"[i % 11] + (i / 11) % 3);
    return b;
}

// Covers both methods, an empty member and names outside ASCII. The tests compare by index, so the
// reader must keep this order.
const std::vector<ZipMember> kMembers = {
    {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", 0},
    {QStringLiteral("content.xml"), sample(70000)},
    {QStringLiteral("üres"), {}},
    {QStringLiteral("Pictures/kép.png"), sample(300), 0},
};

// The archive with a comment after its end record.
QByteArray withComment(QByteArray zip, const QByteArray& comment)
{
    // makeZip ends the file with a zero comment length, and these two bytes replace it, low byte
    // first. A comment of 1004 bytes gives EC 03; the field holds at most 65535.
    zip[zip.size() - 2] = char(comment.size() & 0xFF);
    zip[zip.size() - 1] = char(comment.size() >> 8);
    return zip + comment;
}

} // namespace

TEST(Zip, MembersComeBackAsWrittenStoredOrDeflated)
{
    // The comment starts with the signature of an end record, so a search from the file's end
    // meets this false one first and has to go on to the real one.
    for (const QByteArray& bytes :
         {makeZip(kMembers), withComment(makeZip(kMembers), "PK\x05\x06" + QByteArray(1000, 'c'))}) {
        QString error;
        const auto archive = zip::Archive::open(bytes, error);
        ASSERT_TRUE(archive) << error.toStdString();
        ASSERT_EQ(archive->members().size(), kMembers.size());
        for (size_t i = 0; i < kMembers.size(); ++i) {
            SCOPED_TRACE(kMembers[i].name.toStdString());
            const zip::Member* m = archive->find(kMembers[i].name);
            // find must return a pointer into members(), not a copy; a null result stops the test
            // here, before it is dereferenced.
            ASSERT_EQ(m, &archive->members()[i]);
            EXPECT_EQ(m->method, kMembers[i].method);
            const auto data = archive->read(*m, error);
            ASSERT_TRUE(data) << error.toStdString();
            EXPECT_EQ(*data, kMembers[i].data);
        }
        // Names are matched with their letter case.
        EXPECT_EQ(archive->find(QStringLiteral("CONTENT.XML")), nullptr);
    }
    // Deflate did its work: the member is much smaller than its data.
    QString error;
    const auto archive = zip::Archive::open(makeZip(kMembers), error);
    EXPECT_LT(archive->find(QStringLiteral("content.xml"))->compressedSize, 70000 / 10);
}

TEST(Zip, ADamagedOrHostileArchiveIsRefusedWithItsReason)
{
    // At most 3 members of 1000 bytes each. The good archive has 4, so its cut and extended
    // variants also need the missing end record to be noticed before the count.
    const zip::Limits small{3, 1000};
    const QByteArray good = makeZip(kMembers);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* says; // at open, or else at reading the first member
    };
    // Claimed sizes of 900 stay under the limit, so open has no reason to refuse them and read
    // must find the lie. The stored case has 4 bytes of data and claims 3.
    const Case cases[] = {
        {"empty", {}, "túl rövid ZIP fájl"},
        {"cut short", good.left(good.size() - 1), "nincs ZIP tartalomjegyzék"},
        {"bytes after the end record", good + "x", "nincs ZIP tartalomjegyzék"},
        {"more members than allowed", makeZip({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}),
         "4 tag a ZIP-ben, legfeljebb 3 lehet"},
        {"larger than allowed by its directory", makeZip({{"big", QByteArray(1001, 'x')}}),
         "a(z) big tag kibontva 1001 bájt, legfeljebb 1000 lehet"},
        {"inflates past what its directory says", makeZip({{"bomb", QByteArray(100000, '\0'), 8, 0, 900}}),
         "a(z) bomb tag nem bontható ki, vagy nagyobb"},
        {"shorter than its directory says", makeZip({{"m", "<a/>", 8, 0, 900}}), "a(z) m tag nem bontható ki"},
        {"stored with two sizes", makeZip({{"m", "<a/>", 0, 0, 3}}), "a(z) m tag mérete ellentmondásos"},
        {"a wrong CRC", makeZip({{"m", "<a/>", 8, 0, -1, true}}), "a(z) m tag ellenőrzőösszege hibás"},
        {"a wrong CRC, stored", makeZip({{"m", "<a/>", 0, 0, -1, true}}), "a(z) m tag ellenőrzőösszege hibás"},
        {"encrypted", makeZip({{"m", "<a/>", 8, 1}}), "jelszóval védett"},
        {"an unknown method", makeZip({{"m", "<a/>", 12}}), "a(z) m tag ismeretlen tömörítésű (12)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const auto archive = zip::Archive::open(c.bytes, error, small);
        // Some faults show only when the data is read. Whichever step refuses, error must then
        // hold the reason.
        if (archive) {
            ASSERT_FALSE(archive->members().empty());
            EXPECT_FALSE(archive->read(archive->members()[0], error));
        }
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
    }

    // A member whose data runs into the directory, and a directory past the file's end.
    QByteArray overlapping = makeZip({{"m", "<a/>", 0}});
    const qsizetype entry = overlapping.indexOf("PK\x01\x02");
    // Offset 20 of a directory entry is the low byte of the compressed size, here changed from 4
    // to 127. The data starts at byte 31 and the directory at 35, so the member now ends well
    // inside or past it.
    overlapping[entry + 20] = char(0x7f); // its compressed size
    QByteArray pastEnd = good;
    // The end record is 22 bytes without a comment and keeps the directory's offset in bytes 16 to
    // 19, so this moves it to 0x7f000000 or beyond.
    pastEnd[pastEnd.size() - 22 + 19] = char(0x7f); // the directory's offset, high byte
    for (const auto& [bytes, says] :
         {std::pair{overlapping, "a(z) m tag a tartalomjegyzéken túl végződik"},
          std::pair{pastEnd, "a ZIP tartalomjegyzéke a fájl végén túl van"}}) {
        QString error;
        EXPECT_FALSE(zip::Archive::open(bytes, error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(says))) << error.toStdString();
    }
}

// Every archive one byte off the good one, and every prefix of it: refused or read as
// written, never other bytes and never a read outside the file.
TEST(Zip, NoDamagedByteGivesOtherContents)
{
    // One deflated and one stored member, so damage reaches both ways of reading; small sizes keep
    // the run over all positions short.
    const std::vector<ZipMember> members = {{QStringLiteral("a.xml"), sample(400)},
                                            {QStringLiteral("b"), sample(50), 0}};
    const QByteArray good = makeZip(members);
    auto check = [&](const QByteArray& bytes, const char* what, qsizetype at) {
        QString error;
        const auto archive = zip::Archive::open(bytes, error);
        if (!archive) {
            EXPECT_FALSE(error.isEmpty()) << what << at;
            return;
        }
        for (const ZipMember& m : members) {
            const zip::Member* found = archive->find(m.name);
            // A flipped byte in a name makes the member unfindable, which is allowed: no wrong
            // contents are given out.
            if (!found)
                continue;
            // Otherwise a message left from the previous member could pass for this one's reason.
            error.clear();
            const auto data = archive->read(*found, error);
            if (data)
                EXPECT_EQ(*data, m.data) << what << at;
            else
                EXPECT_FALSE(error.isEmpty()) << what << at;
        }
    };
    for (qsizetype at = 0; at < good.size(); ++at) {
        QByteArray flipped = good;
        // XOR with a nonzero value changes the byte at each position: a method of 8 becomes 0x49.
        flipped[at] = char(flipped[at] ^ 0x41);
        check(flipped, "flipped at ", at);
        // Runs from the empty file up to one byte short of the whole.
        check(good.left(at), "cut at ", at);
    }
}
