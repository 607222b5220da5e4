/*
 * Runs the register simulator as a child process for the transfer tests and handles the files they
 * exchange with the library. The constructor starts the program and waits for READY on its
 * standard output; all output gathers in one buffer, from which the session lines and their values
 * are read. The free functions write the settings and the article list, call the library, and read
 * back its report and the register's memory. KONFIG.TXT, ARTICLE.TXT and RAPORT.TXT are opened by
 * relative name, so the test's directory must be the current one, with the input files written
 * before callLibrary.
 */
#include "SimProcess.h"

#include "common/Ansi.h"
#include "rexon/Rexon.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace transfertest {

SimProcess::SimProcess(const QString& dir, const QStringList& options) : dir_(dir)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy that adddup2 makes as
    // descriptor 1 does not inherit the flag, so the child is left with just its standard output.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    QList<QByteArray> args{QByteArray(REGISTER_SIM_PATH), "--dir", QFile::encodeName(dir)};
    for (const QString& o : options)
        args << o.toLocal8Bit();
    // These pointers lead into the byte arrays in args, which must therefore be complete by now
    // and stay unchanged until posix_spawn has returned.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, REGISTER_SIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the write end. With ours still open, the pipe would never
    // report its end after the child exits.
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0)
        throw std::runtime_error("cannot start register-sim");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!buffer_.contains("READY\n")) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("register-sim did not get ready");
        readAvailable(100);
    }
}

SimProcess::~SimProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Collects the exit status, so no zombie process is left behind.
        waitpid(pid_, &status, 0);
    }
    if (out_ >= 0)
        close(out_);
}

// Waits at most timeoutMs and then makes a single read of up to 4096 bytes, so callers loop until
// they have what they need. A timeout, an error or the end of the output leaves the buffer as it
// was; 0 only takes what is already there.
void SimProcess::readAvailable(int timeoutMs)
{
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n > 0)
        buffer_.append(buf, n);
}

// Searches the whole buffer each time, so the result holds the sessions since the start, not just
// new ones. When the time runs out it returns what it has, which may be fewer than minCount.
QStringList SimProcess::sessions(int minCount, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        readAvailable(0);
        QStringList out;
        for (const QByteArray& line : buffer_.split('\n'))
            if (line.startsWith("SESSION "))
                out << QString::fromLatin1(line);
        if (out.size() >= minCount || std::chrono::steady_clock::now() > deadline)
            return out;
        readAvailable(50);
    }
}

// Reads key=number from the latest session line. The '=' belongs to the match, so a key does not
// hit a longer one that begins the same way. The result is -1 both when no session came and when
// the key is absent.
int SimProcess::lastValue(const QString& key)
{
    const QStringList s = sessions(1);
    if (s.isEmpty())
        return -1;
    for (const QString& part : s.last().split(QLatin1Char(' ')))
        if (part.startsWith(key + QLatin1Char('=')))
            return part.mid(key.size() + 1).toInt();
    return -1;
}

QString SimProcess::memoryFile() const
{
    return QDir(dir_).filePath(QStringLiteral("REGISTER.TXT"));
}

void writeKonfig(const QString& port, const QString& speed)
{
    QFile f(QStringLiteral("KONFIG.TXT"));
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("KONFIG.TXT");
    f.write("$1\t" + port.toLatin1() + ':' + speed.toLatin1() + ":MUX0:1\t5\tTarvo Ilo Vand\r\n");
}

// Names are padded with spaces to 18 bytes but never cut, and the PLU is filled up to five digits:
// 7 becomes $00007.
void writeArticles(const std::vector<protocol::Article>& articles)
{
    QByteArray text = "#1\r\n#\r\n#\r\n";
    for (const auto& a : articles) {
        QByteArray name = QByteArray::fromStdString(a.name);
        if (name.size() < 18)
            name += QByteArray(18 - name.size(), ' ');
        text += '$' + QByteArray::number(a.plu).rightJustified(5, '0') + '\t' + name + '\t'
            + QByteArray::number(a.vat) + '\t' + QByteArray::number(a.department) + '\t'
            + QByteArray::fromStdString(a.barcode) + '\t' + QByteArray::number(a.price) + "\t0\t"
            + QByteArray::number(a.decimals) + "\r\n";
    }
    QFile f(QStringLiteral("ARTICLE.TXT"));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        throw std::runtime_error("ARTICLE.TXT");
}

std::vector<protocol::Article> sampleArticles(uint32_t n, const std::vector<uint32_t>& skip)
{
    // Accented names in Windows-1250 bytes, barcodes of every form, prices of every size.
    const QString names[] = {QStringLiteral("Kenyér"), QStringLiteral("Tej 2,8%"),
                             QStringLiteral("Őszibarack konzerv"), QStringLiteral("Túró Rudi"),
                             QStringLiteral("Alma")};
    std::vector<protocol::Article> out;
    for (uint32_t p = 1; p <= n; ++p) {
        if (std::find(skip.begin(), skip.end(), p) != skip.end())
            continue;
        protocol::Article a;
        a.plu = p;
        // Cut after the conversion, when each letter is one byte. The 18 letters of the third name
        // leave no room for the number, so PLUs 2, 7 and 12 share a name.
        a.name = common::toAnsi(names[p % 5] + QString::number(p)).left(18).toStdString();
        a.vat = 1 + p % 5;
        a.department = 1 + p % 12;
        // PLU 3 gets no barcode, PLU 1 gets 5990000000001 and PLU 2 just "2".
        a.barcode = p % 3 == 0 ? std::string(protocol::kNoBarcode)
                               : (p % 3 == 1 ? QByteArray::number(5990000000000ull + p).toStdString()
                                             : QByteArray::number(p).toStdString());
        a.price = (p * 7919u) % 10000000u;
        a.decimals = p % 4;
        out.push_back(a);
    }
    return out;
}

// A file that cannot be opened counts as empty memory, and blank lines and lines starting with '#'
// are skipped. Any other line needs exactly seven columns, in the order of Article's members, or
// the test stops with an exception. Text stays in the file's own bytes.
protocol::Memory readRegisterMemory(const QString& file)
{
    protocol::Memory m;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> c = line.split('\t');
        if (c.size() != 7)
            throw std::runtime_error("memory file line: " + line.toStdString());
        protocol::Article a{c[0].toUInt(),      c[1].toStdString(), c[2].toUInt(), c[3].toUInt(),
                            c[4].toStdString(), c[5].toUInt(),      c[6].toUInt()};
        m[a.plu] = a;
    }
    return m;
}

// The map drops the order of the list; if a PLU occurs twice, the later article wins.
protocol::Memory byPlu(const std::vector<protocol::Article>& list)
{
    protocol::Memory m;
    for (const auto& a : list)
        m[a.plu] = a;
    return m;
}

QStringList reportLines()
{
    QFile f(QStringLiteral("RAPORT.TXT"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = common::fromAnsi(f.readAll()).split(QStringLiteral("\r\n"));
    // The line break that closes the last line leaves an empty part after the split, which is not
    // a report line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int callLibrary()
{
    return __WCArtic("ARTICLE.TXT", "OUT.TXT");
}

} // namespace transfertest
