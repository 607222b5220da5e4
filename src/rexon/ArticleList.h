#pragma once
// The article file as the transfer library reads it: header lines start with "#", then one
// line of eight tab-separated columns per PLU.
#include "protocol/Record.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace rexon {

struct ArticleList {
    protocol::Memory byPlu;
    std::vector<uint32_t> order; // PLU numbers in file order
};

// Throws Failure(Code::Article) naming the line and the PLU it cannot carry.
ArticleList readArticleList(const QString& fileName);
// One record line (without its line end); throws Failure(Code::Article).
protocol::Article parseArticleLine(QByteArrayView line, int lineNumber);

// The host's copy of what it last committed to the register, so that a re-upload can take the
// difference without asking the register for digests. It is only a hint: it is used only when
// its digest equals the register's memory digest. Reading gives nothing for a missing, torn or
// foreign file; writing replaces the file in one rename and throws std::runtime_error.
inline constexpr const char* kLastUploadName = "FELTOLTVE.DAT";
std::optional<protocol::Memory> readLastUpload(const QString& fileName);
void writeLastUpload(const QString& fileName, const protocol::Memory& memory);

} // namespace rexon
