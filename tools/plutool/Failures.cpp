/*
 * Runs a command, passes its status through, and turns what it throws into a message and status 1.
 * IoError is caught ahead of std::exception, so that a file error also names the working directory
 * and what to check there.
 */
#include "Failures.h"

#include "common/Errors.h"
#include "common/OsConsole.h"

#include <QDir>
#include <QString>

#include <exception>

namespace plutool {

namespace {

void err(const QString& text)
{
    common::writeErr((text + u'\n').toUtf8().toStdString());
}

} // namespace

int runReportingFailures(const std::function<int()>& command)
{
    try {
        return command();
    } catch (const common::IoError& e) {
        err(QStringLiteral(
                "Fájlhiba a(z) %1 munkakönyvtárban: %2. Ellenőrizze a szabad helyet és az írási jogot, "
                "majd próbálja újra!")
                .arg(QDir::toNativeSeparators(QDir::currentPath()), e.text()));
    } catch (const std::exception& e) {
        err(QStringLiteral("Hiba: %1").arg(QString::fromUtf8(e.what())));
    }
    return 1;
}

} // namespace plutool
