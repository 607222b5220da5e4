#pragma once
// Reading the members of a ZIP archive (the container of .xlsx and .ods files) from memory:
// the central directory, stored and deflated members, each checked against its CRC-32.
// Everything is bounded: the number of members, each member's inflated size (a member that
// inflates beyond what its directory entry says, or beyond the limit, is refused), so a
// crafted archive can neither loop nor exhaust memory.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace plucsv::zip {

struct Limits {
    int maxMembers = 4096;
    qint64 maxMemberBytes = 32 * 1024 * 1024;
};

struct Member {
    QString name;
    quint16 method = 0;
    quint16 flags = 0;
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 size = 0;
    qint64 localHeader = 0;
};

class Archive {
public:
    // Reads the central directory; on a fault returns nothing and sets error (Hungarian).
    static std::optional<Archive> open(const QByteArray& bytes, QString& error, Limits limits = {});

    const std::vector<Member>& members() const { return members_; }
    const Member* find(const QString& name) const;
    // The member's bytes; on a fault (damaged, too large, encrypted, an unknown method) returns
    // nothing and sets error (Hungarian, naming the member).
    std::optional<QByteArray> read(const Member& member, QString& error) const;

private:
    QByteArray bytes_;
    std::vector<Member> members_;
    Limits limits_;
};

} // namespace plucsv::zip
