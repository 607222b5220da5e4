#pragma once
// A small ZIP writer for the archives no office suite writes: damaged, lying, hostile.
#include <QByteArray>
#include <QString>

#include <vector>

namespace ziptest {

struct ZipMember {
    QString name;
    QByteArray data;
    quint16 method = 8;
    quint16 flags = 0;
    qint64 claimedSize = -1; // the size the directory gives, when it lies
    bool wrongCrc = false;
};

QByteArray rawDeflate(const QByteArray& data);
QByteArray makeZip(const std::vector<ZipMember>& members);

} // namespace ziptest
