/*
 * Reads the processor type from a PE header, compares it with the one this program was built for,
 * and turns the end of a helper run into a message or an empty string. RexonLoader::chooseHelper
 * passes the two machines to chooseCallWay before it loads the library; LibraryCall later fills a
 * HelperEnd and hands it to helperFailure. Nothing is kept between calls.
 */
#include "upload/CallWay.h"

#include "upload/HelperExit.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QtEndian>

namespace upload {

Machine peMachine(QIODevice& file)
{
    if (!file.seek(0))
        return Machine::Unknown;
    // These 0x40 bytes reach just past the four-byte offset at 0x3C, so the size check below also
    // keeps the read of that offset in bounds.
    const QByteArray dos = file.read(0x40);
    if (dos.size() < 0x40 || !dos.startsWith("MZ"))
        return Machine::Unknown;
    const quint32 peOffset = qFromLittleEndian<quint32>(dos.constData() + 0x3C);
    // The PE header sits within the first few kilobytes; a wild offset is a damaged file.
    if (peOffset < 0x40 || peOffset > 0x100000 || qint64(peOffset) + 6 > file.size()
        || !file.seek(qint64(peOffset)))
        return Machine::Unknown;
    const QByteArray pe = file.read(6);
    if (pe.size() < 6 || !pe.startsWith(QByteArray("PE\0\0", 4)))
        return Machine::Unknown;
    // Read as little-endian whatever the host: the bytes 64 86 give 0x8664, so X64.
    switch (qFromLittleEndian<quint16>(pe.constData() + 4)) {
    case 0x014C: return Machine::I386;
    case 0x8664: return Machine::X64;
    case 0xAA64: return Machine::Arm64;
    default: return Machine::Other;
    }
}

Machine peMachineOfFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Machine::Unknown;
    const Machine m = peMachine(f);
    f.close();
    return m;
}

Machine programMachine()
{
    // This is the build target, not the running processor: a 32-bit build on 64-bit Windows is
    // I386 and takes a 32-bit library in process.
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("i386"))
        return Machine::I386;
    if (arch == QLatin1String("x86_64"))
        return Machine::X64;
    if (arch == QLatin1String("arm64"))
        return Machine::Arm64;
    return Machine::Other;
}

CallWay chooseCallWay(Machine library, Machine program)
{
    return library == Machine::I386 && program != Machine::I386 ? CallWay::Helper : CallWay::InProcess;
}

QString helperFailure(const HelperEnd& end, const QString& library, const QString& helper)
{
    const QString lib = QFileInfo(library).fileName();
    const QString prog = QFileInfo(helper).fileName();
    const QString said = end.errorOutput.trimmed();
    const QString reason = said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(said);
    if (!end.started) {
        QString why = end.startError.trimmed();
        // The reason goes inside parentheses with the sentence's own full stop after them, so its
        // trailing dots are dropped.
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        return QStringLiteral("A(z) %1 hívásához szükséges segédprogram (%2) nem indítható el (%3). "
                              "A feltöltés nem történt meg.")
            .arg(lib, prog, why);
    }
    // A crashed run skips the switch, so a code that happens to be 0 cannot pass for a normal
    // return.
    if (!end.crashed) {
        switch (int(end.exitCode)) {
        case kHelperReturned: return {};
        case kHelperNoLibrary:
            return QStringLiteral("A pénztárgép átviteli könyvtára (%1) nem tölthető be%2, ezért a "
                                  "feltöltés nem lehetséges.")
                .arg(lib, reason);
        case kHelperNoExport:
            return QStringLiteral("A pénztárgép átviteli könyvtárában (%1) nincs __WCArtic "
                                  "függvény, ezért a feltöltés nem lehetséges.")
                .arg(lib);
        case kHelperUsage:
            return QStringLiteral("A(z) %1 segédprogram hibás parancssort kapott%2. A feltöltés "
                                  "nem történt meg.")
                .arg(prog, reason);
        default: break;
        }
    }
    // Reached by a crash or an unlisted code, padded to eight hex digits: 3 shows as 0x00000003.
    return QStringLiteral("A pénztárgép átviteli könyvtára (%1) a feltöltés közben váratlanul "
                          "leállt (kód: 0x%2). A feltöltés nem sikerült, ismételje meg!")
        .arg(lib, QString::number(end.exitCode, 16).toUpper().rightJustified(8, QLatin1Char('0')));
}

} // namespace upload
