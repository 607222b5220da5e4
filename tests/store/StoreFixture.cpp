/*
 * Sets up a fresh working folder and a TaF for each test, and gives the tests ways to add PLU
 * records, list them and compare folders. SetUp makes the Hungarian locale the default, and
 * TearDown puts the old one back. A test calls openPlu before it adds or walks records through
 * taf.
 */
#include "StoreFixture.h"

#include "common/Ansi.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <stdexcept>

namespace storetest {

void addPlu(store::TaF& taf, const Plu& p)
{
    taf.PluT.append();
    // An unset number or price is not written and stays null in the new record.
    if (p.pluSz)
        taf.PluTPluSz->setAsFloat(*p.pluSz);
    taf.PluTnev->setAsString(p.nev);
    if (p.ar)
        taf.PluTar->setAsFloat(*p.ar);
    taf.PluT.post();
}

void addPluElsewhere(const Plu& p)
{
    store::TaF other;
    // A second TaF has its own memory, so tables already open elsewhere are not told of the new
    // record.
    other.Letrehoz(other.PluT, QStringLiteral("PLU"), QString());
    other.PluT.open();
    addPlu(other, p);
    other.PluT.close();
}

std::vector<qint32> walkKeys(store::Table& t)
{
    std::vector<qint32> out;
    // Walking moves the table's cursor and leaves it at the end.
    t.first();
    while (!t.eof()) {
        out.push_back(t.fieldByName(QStringLiteral("PluSz")).asInteger());
        t.next();
    }
    return out;
}

std::vector<QString> walkNames(store::Table& t)
{
    std::vector<QString> out;
    t.first();
    while (!t.eof()) {
        out.push_back(t.fieldByName(QStringLiteral("nev")).asString());
        t.next();
    }
    return out;
}

std::map<QString, QByteArray> snapshotDir(const QString& dirPath)
{
    std::map<QString, QByteArray> out;
    const QDir dir(dirPath);
    for (const QString& e : dir.entryList(QDir::Files | QDir::Hidden)) {
        // Windows locks the folder through a lock file that holds no data and stays.
        if (e == QLatin1String("PLUFELT.LCK"))
            continue;
        out[e] = testsupport::readAll(dir.filePath(e));
    }
    return out;
}

void StoreTest::SetUp()
{
    savedLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    dir = std::make_unique<testsupport::TempWorkDir>();
    taf = std::make_unique<store::TaF>();
}

void StoreTest::TearDown()
{
    // The tables go before the folder they work in.
    taf.reset();
    dir.reset();
    QLocale::setDefault(savedLocale);
}

void StoreTest::openPlu()
{
    taf->Letrehoz(taf->PluT, QStringLiteral("PLU"), QString());
    taf->PluT.open();
}

} // namespace storetest
