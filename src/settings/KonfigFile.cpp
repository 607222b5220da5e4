#include "settings/KonfigFile.h"

#include "common/Ansi.h"
#include "common/Errors.h"
#include "common/OsFiles.h"
#include "common/TextFile.h"

namespace settings {

namespace {
const QString kName = QString::fromLatin1(kKonfigFileName);
} // namespace

QString kivag(const QString& text, QChar separator, int fieldNumber)
{
    QString result;
    int counter = 1;
    for (QChar c : text) {
        if (c == separator)
            ++counter;
        else if (counter == fieldNumber)
            result += c;
    }
    return result;
}

namespace {
QString konfigLine(const QString& port, const QString& speed)
{
    return QStringLiteral("$1\t%1:%2:MUX0:1\t5\tTarvo Ilo Vand").arg(port, speed);
}
} // namespace

QString defaultKonfigLine()
{
    return konfigLine(QStringLiteral("COM1"), QStringLiteral("9600"));
}

void ensureKonfig()
{
    try {
        common::TextFile f = common::TextFile::openRead(kName);
        f.close();
        return;
    } catch (const common::IoError& e) {
        if (e.code() != common::IoError::FileNotFound)
            throw;
    }
    // Replaced whole, never rewritten in place: a cut leaves no file or the complete one.
    common::writeFileAtomically(kName, common::toAnsi(defaultKonfigLine()) + "\r\n");
}

QString readKonfigLine()
{
    common::TextFile f = common::TextFile::openRead(kName);
    QString line = f.readLine();
    f.close();
    return line;
}

void writeKonfigLine(const QString& port, const QString& speed)
{
    {
        common::TextFile probe = common::TextFile::openRead(kName);
        probe.close();
    }
    // Encode first: a text that cannot be written must not leave an emptied file.
    // A cut at any moment leaves the old settings or the new ones, never an emptied file.
    common::writeFileAtomically(kName, common::toAnsi(konfigLine(port, speed)) + "\r\n");
}

PortSpeed portSpeedOf(const QString& line)
{
    const QString field2 = kivag(line, QLatin1Char('\t'), 2);
    return {kivag(field2, QLatin1Char(':'), 1), kivag(field2, QLatin1Char(':'), 2)};
}

} // namespace settings
