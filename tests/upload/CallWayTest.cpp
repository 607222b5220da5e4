// Which way the transfer library is called, from its PE header, and what a helper run's end
// means to the user.
#include "upload/CallWay.h"
#include "upload/HelperExit.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace upload;

namespace {

// A file's head: "MZ", the PE header's offset at 0x3C, "PE\0\0" and the machine there.
QByteArray peHead(quint32 peOffset, quint16 machine, int size = 0x200)
{
    // Zero filling matters: fields no later line writes read as 0. The size must be at least 0x40,
    // since the offset below takes bytes 0x3C to 0x3F.
    QByteArray b(size, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    qToLittleEndian<quint32>(peOffset, b.data() + 0x3C);
    // The header needs six bytes, four of signature and two of machine. At 0x1F0 it ends at 0x1F6
    // and fits in 0x200; at 0x1000 only the offset is stored. The sum is made in 64 bits because
    // an offset of 0xFFFFFFFA or more would wrap round to a small number in 32.
    if (qint64(peOffset) + 6 <= size) {
        // The length is given because a plain C string would end at the first NUL, and putting two
        // bytes in place of four would shift the rest.
        b.replace(int(peOffset), 4, QByteArray("PE\0\0", 4));
        qToLittleEndian<quint16>(machine, b.data() + peOffset + 4);
    }
    return b;
}

// Takes a copy because QBuffer wants a pointer to a modifiable array; the copy outlives the buffer
// that reads it.
Machine machineOf(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return peMachine(buffer);
}

} // namespace

TEST(PeMachine, ReadsTheMachineWhereTheHeaderSays)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        Machine expected;
    };
    QByteArray noSignature = peHead(0x80, 0x14C);
    // The signature becomes "PX\0\0" while the offset and machine stay valid, so the signature
    // alone decides this case.
    noSignature[0x81] = 'X';
    QByteArray notMz = peHead(0x80, 0x14C);
    notMz[0] = 'Z';
    // Offset 0x40 is the first byte behind the offset field and still counts. At 0x10 a complete
    // signature and machine are present, so Unknown there comes from refusing the offset itself.
    // Cutting to 0x3F bytes loses the offset field's last byte.
    const Case cases[] = {
        {"i386", peHead(0x80, 0x14C), Machine::I386},
        {"x86-64", peHead(0x80, 0x8664), Machine::X64},
        {"arm64", peHead(0x80, 0xAA64), Machine::Arm64},
        {"another machine", peHead(0x80, 0x01C4), Machine::Other},
        {"header far into the file", peHead(0x1F0, 0x14C), Machine::I386},
        {"header right behind the DOS part", peHead(0x40, 0x8664), Machine::X64},
        {"header past the end", peHead(0x1000, 0x14C), Machine::Unknown},
        {"machine cut off", peHead(0x1FC, 0x14C).left(0x1FE), Machine::Unknown},
        {"offset into the DOS header", peHead(0x10, 0x14C), Machine::Unknown},
        {"wild offset", peHead(0xFFFFFFF0u, 0x14C), Machine::Unknown},
        {"no PE signature", noSignature, Machine::Unknown},
        {"no MZ", notMz, Machine::Unknown},
        {"shorter than the DOS header", peHead(0x80, 0x14C).left(0x3F), Machine::Unknown},
        {"empty", QByteArray(), Machine::Unknown},
        {"ELF library",
         QByteArray("\x7F"
                    "ELF\x02\x01\x01",
                    7)
             + QByteArray(0x100, '\0'),
         Machine::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(machineOf(c.bytes), c.expected) << c.what;
}

// A file that cannot be opened gives the same answer as one that is not PE, which chooseCallWay
// turns into an in-process load.
TEST(PeMachine, MissingFileIsUnknown)
{
    EXPECT_EQ(peMachineOfFile(QStringLiteral("/nonexistent/Rexon.dll")), Machine::Unknown);
}

// The library's machine comes first, the program's second; swapping them would change the answer
// for I386 with X64.
TEST(CallWay, OnlyA32BitLibraryBesideAnotherProgramNeedsTheHelper)
{
    EXPECT_EQ(chooseCallWay(Machine::I386, Machine::X64), CallWay::Helper);
    EXPECT_EQ(chooseCallWay(Machine::I386, Machine::Arm64), CallWay::Helper);
    EXPECT_EQ(chooseCallWay(Machine::I386, Machine::I386), CallWay::InProcess);
    EXPECT_EQ(chooseCallWay(Machine::X64, Machine::X64), CallWay::InProcess);
    // Not a PE file (the Linux library) or no helper of that machine: loaded in process, where
    // the loader says what is wrong.
    EXPECT_EQ(chooseCallWay(Machine::Unknown, Machine::X64), CallWay::InProcess);
    EXPECT_EQ(chooseCallWay(Machine::Arm64, Machine::X64), CallWay::InProcess);
    EXPECT_EQ(chooseCallWay(Machine::Other, Machine::X64), CallWay::InProcess);
}

TEST(HelperFailure, OnlyAReturnedCallLeavesTheVerdictToTheReport)
{
    // Full paths go in, while the expected "(Rexon.dll)" in brackets shows that the message
    // carries the bare file name.
    const QString lib = QStringLiteral("C:/Program/Rexon.dll");
    const QString helper = QStringLiteral("C:/Program/rexon-helper.exe");
    auto ended = [](uint32_t code, bool crashed = false, const QString& said = {}) {
        HelperEnd e;
        e.started = true;
        e.exitCode = code;
        e.crashed = crashed;
        e.errorOutput = said;
        return e;
    };
    // Only the error text is set, so started keeps its default, unlike in the ends built above.
    HelperEnd notStarted;
    notStarted.startError = QStringLiteral("Bad executable format.");

    // An empty text means no failure was found.
    EXPECT_EQ(helperFailure(ended(kHelperReturned), lib, helper), QString());

    struct Case {
        const char* what;
        HelperEnd end;
        QStringList mustContain;
    };
    // The system's texts are tidied before use: "Bad executable format." loses its full stop
    // inside the brackets, and " Bad image\r\n" its surrounding white space. In the last case the
    // crash flag outranks the exit code, so the number is shown instead of the missing-export
    // message.
    const Case cases[] = {
        {"did not start",
         notStarted,
         {QStringLiteral("rexon-helper.exe"), QStringLiteral("nem indítható el"),
          QStringLiteral("(Bad executable format)."), QStringLiteral("nem történt meg")}},
        {"library not loadable",
         ended(kHelperNoLibrary, false, QStringLiteral(" Bad image\r\n")),
         {QStringLiteral("(Rexon.dll) nem tölthető be (Bad image),")}},
        {"no export", ended(kHelperNoExport), {QStringLiteral("nincs __WCArtic")}},
        {"usage", ended(kHelperUsage), {QStringLiteral("hibás parancssort")}},
        {"access violation",
         ended(0xC0000005u, true),
         {QStringLiteral("Rexon.dll"), QStringLiteral("0xC0000005"), QStringLiteral("nem sikerült")}},
        // An exit inside the library is no return, whatever its code, 0 aside.
        {"abort", ended(3), {QStringLiteral("0x00000003"), QStringLiteral("nem sikerült")}},
        {"crash flagged with a helper's code", ended(kHelperNoExport, true), {QStringLiteral("0x00000042")}},
    };
    for (const Case& c : cases) {
        const QString text = helperFailure(c.end, lib, helper);
        for (const QString& part : c.mustContain)
            EXPECT_TRUE(text.contains(part)) << c.what << ": " << text.toStdString();
    }
}
