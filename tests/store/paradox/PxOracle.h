#pragma once
// pxlib as an independent reader of Paradox files, for tests only. Values come back in our own
// Value form so that they compare directly with paradox::readFile.
#include "store/paradox/Paradox.h"

#include <QString>

#include <vector>

namespace oracle {

struct PxTable {
    int recordSize = 0;
    int fileType = 0;
    int fileVersion = 0;
    int codePage = 0;
    int keyFieldCount = 0;
    int blockSizeKB = 0;
    QString tableName;
    std::vector<paradox::FieldDef> fields;
    std::vector<paradox::Record> records;
};

// Reads a .DB through pxlib. Blanks are taken from the raw record bytes (all zero), because
// pxlib 0.6.8 misreports blank Long and Money fields.
PxTable readDb(const QString& path);

struct PxIndexEntry {
    QByteArray key; // the raw key bytes
    int block = 0; // data block (level 1) or index block (above)
    int count = 0;
    int level = 0;
};
// Reads a .PX through pxlib's primary index reader.
std::vector<PxIndexEntry> readPx(const QString& path);

} // namespace oracle
