#pragma once
// The register simulator as a child process for tests and benchmarks, plus helpers to write
// the files the transfer library reads and to read back what the register holds.
#include "protocol/Record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <vector>

namespace transfertest {

class SimProcess {
public:
    // Starts register-sim in dir with these extra options and waits for "READY".
    SimProcess(const QString& dir, const QStringList& options = {});
    ~SimProcess(); // SIGTERM and wait
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // "SESSION ..." lines printed so far (waits up to timeoutMs for at least minCount).
    QStringList sessions(int minCount = 0, int timeoutMs = 3000);
    // A number from the last session line, e.g. value("upserts").
    int lastValue(const QString& key);
    QString memoryFile() const;

private:
    void readAvailable(int timeoutMs);
    QString dir_;
    pid_t pid_ = -1;
    int out_ = -1;
    QByteArray buffer_;
};

// KONFIG.TXT with this port text and speed text.
void writeKonfig(const QString& port, const QString& speed);
// ARTICLE.TXT as the program writes it, records in the given order.
void writeArticles(const std::vector<protocol::Article>& articles);
// A deterministic list: PLUs from 1 to n (those in skip left out), varied fields.
std::vector<protocol::Article> sampleArticles(uint32_t n, const std::vector<uint32_t>& skip = {});
// The register's memory file parsed independently of the simulator's own code.
protocol::Memory readRegisterMemory(const QString& file);
protocol::Memory byPlu(const std::vector<protocol::Article>& list);
// RAPORT.TXT's two lines, decoded.
QStringList reportLines();
// Calls the library directly.
int callLibrary();

} // namespace transfertest
