#include "rexon/Rexon.h"

#include "common/Ansi.h"
#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/TextFile.h"
#include "rexon/ArticleList.h"
#include "rexon/FailureTexts.h"
#include "rexon/HostSession.h"
#include "rexon/Ports.h"
#include "rexon/SerialLine.h"
#include "settings/KonfigFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace rexon {

namespace {

Progress g_progress;
std::mutex g_callMutex;

constexpr const char* kReportName = "RAPORT.TXT";

// Text for the 8-bit files: a character Windows-1250 cannot hold becomes "?" on purpose
// (only device paths the user chose can bring such characters here).
QByteArray ansiOrPlaceholder(const QString& text)
{
    if (common::fitsAnsi(text))
        return common::toAnsi(text);
    QString safe;
    for (QChar c : text)
        safe += common::fitsAnsi(QString(c)) ? c : QLatin1Char('?');
    return common::toAnsi(safe);
}

void writeReport(const QString& first, Code code, const QString& message)
{
    common::TextFile f = common::TextFile::openReplace(QString::fromLatin1(kReportName));
    f.writeBytes(ansiOrPlaceholder(first));
    f.writeLn();
    QByteArray status = "#";
    status += char(code);
    status += ' ';
    status += ansiOrPlaceholder(message);
    f.writeBytes(status);
    f.writeLn();
    f.close();
}

// Far more than any register's model name; the Hello carries it in one frame.
constexpr qsizetype kMaxModelLength = 64;

struct Config {
    QString port;
    QString device;
    uint32_t baud = 0;
    std::string model;
};

Config readConfig()
{
    QString line;
    try {
        line = settings::readKonfigLine();
    } catch (const common::Error& e) {
        throw failure(Situation::ConfigUnreadable, {e.text()});
    }
    const settings::PortSpeed ps = settings::portSpeedOf(line);
    Config c;
    c.port = ps.port;
    if (const QString problem = portProblem(ps.port); !problem.isEmpty())
        throw Failure(Code::Config, problem);
    if (const QString problem = speedProblem(ps.speed); !problem.isEmpty())
        throw Failure(Code::Config, problem);
    const auto number = comPortNumber(ps.port);
    const auto speed = lineSpeed(ps.speed);
    c.baud = *speed;
    c.device = devicePathFor(*number);
    // A file saved with LF line ends is one line to the text reader: the model ends at the
    // first line feed, as the user sees it in an editor.
    QString model = settings::kivag(line, QLatin1Char('\t'), 4);
    if (const qsizetype lf = model.indexOf(u'\n'); lf >= 0)
        model.truncate(lf);
    if (model.size() > kMaxModelLength)
        throw Failure(Code::Config,
                      QStringLiteral("A KONFIG.TXT-ben a pénztárgép típusa %1 karakter hosszú, legfeljebb %2 "
                                     "lehet. Állítsa be újra a portot és a sebességet a Beállítás "
                                     "ablakban (az a típust is helyreírja)!")
                          .arg(model.size())
                          .arg(kMaxModelLength));
    c.model = common::toAnsi(model).toStdString();
    return c;
}

void writeLog(const QString& outName, const ArticleList& list, const Summary& s, Code code)
{
    common::TextFile f = common::TextFile::openReplace(outName);
    f.writeLine(QStringLiteral("PLU feltöltés naplója, %1")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    std::map<uint32_t, const protocol::Rejection*> rejected;
    for (const auto& r : s.rejections)
        rejected[r.plu] = &r;
    const bool committed = code == Code::Success;
    // What the register holds of each PLU: after a failure it kept its old list (a sent PLU
    // is not stored, one the difference left out is there unchanged), or which list it holds
    // is not known. Each text is encoded once: a full list has thousands of lines.
    const QByteArray unknown = common::toAnsi(QStringLiteral("nem tudni, tárolta-e (a következő feltöltés ellenőrzi)"));
    const QByteArray notStored = s.storedDiffering ? unknown
        : s.outcomeUnknown                         ? unknown
                                                   : common::toAnsi(QStringLiteral("nincs tárolva"));
    const QByteArray unchanged = common::toAnsi(QStringLiteral("változatlan"));
    const QByteArray notSent = s.storedDiffering ? unknown
        : s.planned                              ? unchanged
                                                 : common::toAnsi(QStringLiteral("nincs tárolva"));
    const QByteArray sentStored = common::toAnsi(QStringLiteral("elküldve, tárolva"));
    const QByteArray deleted = common::toAnsi(QStringLiteral("törölve"));
    QByteArray out;
    out.reserve(qsizetype(list.order.size()) * qsizetype(8 + unknown.size()) + 64);
    const auto line = [&out](uint32_t plu, const QByteArray& what) {
        common::appendDecimal(out, plu, 5); // "00042"
        out += '\t';
        out += what;
        out += "\r\n";
    };
    for (uint32_t plu : list.order) {
        if (auto it = rejected.find(plu); it != rejected.end())
            line(plu, common::toAnsi(QStringLiteral("ELUTASÍTVA (ok: %1, érték: %2)")
                                         .arg(int(it->second->reason))
                                         .arg(it->second->value)));
        else if (s.sentPlus.count(plu))
            line(plu, committed ? sentStored : notStored);
        else
            line(plu, committed ? unchanged : notSent);
    }
    if (committed) {
        for (uint32_t plu : s.deletedPlus)
            line(plu, deleted);
        for (const auto& [a, b] : s.clearedRanges) {
            common::appendDecimal(out, a, 5);
            out += '-';
            line(b, deleted);
        }
    }
    f.writeBytes(out);
    f.close();
}

// What the host does before it can plan, on a thread of its own while the Hello goes out and
// the register answers: the article file, the copy of the last upload
// and their digests under the session's key (once the caller gives it). The thread is joined
// on every path (take(), or the destructor); what it throws is kept and thrown again by
// take().
class LocalWork {
public:
    struct Result {
        ArticleList list;
        std::optional<protocol::Memory> last;
        std::optional<protocol::DigestKey> key;
        protocol::MemoryDigest listDigest;
        std::optional<protocol::MemoryDigest> lastDigest;
        std::optional<HostSession::Plan> fromLast;
    };

    explicit LocalWork(const QString& articleName)
        : keyFuture_(keyPromise_.get_future()), thread_([this, articleName] {
              try {
                  result_ = work(articleName);
              } catch (...) {
                  error_ = std::current_exception();
              }
          })
    {}
    ~LocalWork() { join(); }
    LocalWork(const LocalWork&) = delete;
    LocalWork& operator=(const LocalWork&) = delete;

    // The session's key, for the digests; without it (the port or the handshake failed
    // first) none are computed.
    void giveKey(const protocol::DigestKey& key)
    {
        if (!keyGiven_)
            keyPromise_.set_value(key);
        keyGiven_ = true;
    }
    // Throws the article file's Failure, or whatever else the work threw.
    Result take()
    {
        join();
        if (error_)
            std::rethrow_exception(error_);
        return std::move(result_);
    }

private:
    Result work(const QString& articleName)
    {
        Result r;
        // A re-upload's changes are coded by an encoder whose priming needs none of the files:
        // it goes on beside their reading.
        std::future<protocol::recordmodel::Encoder> primed;
        if (QFileInfo(QString::fromLatin1(kLastUploadName)).isFile()) {
            try {
                primed = std::async(std::launch::async, [] { return protocol::recordmodel::Encoder(); });
            } catch (const std::system_error&) {
                // Primed when it is used.
            }
        }
        r.list = readArticleList(articleName);
        r.last = readLastUpload(QString::fromLatin1(kLastUploadName));
        r.key = keyFuture_.get();
        if (r.key) {
            r.listDigest = protocol::keyedDigest(r.list.byPlu, *r.key);
            if (r.last) {
                r.lastDigest = protocol::keyedDigest(*r.last, *r.key);
                // What a re-upload sends when the register holds the last upload, as it
                // usually does.
                r.fromLast = HostSession::planFromKnown(*r.last, r.list.byPlu, false);
                protocol::recordmodel::Encoder encoder = primed.valid() ? primed.get() : protocol::recordmodel::Encoder();
                r.fromLast->stream = protocol::compressOps(r.fromLast->ops, encoder);
            }
        }
        return r;
    }
    void join()
    {
        if (!keyGiven_) {
            keyGiven_ = true;
            keyPromise_.set_value(std::nullopt);
        }
        if (thread_.joinable())
            thread_.join();
    }

    std::promise<std::optional<protocol::DigestKey>> keyPromise_;
    std::future<std::optional<protocol::DigestKey>> keyFuture_;
    bool keyGiven_ = false;
    Result result_;
    std::exception_ptr error_;
    std::thread thread_; // last: starts once the members it uses exist
};

Code transfer(const char* articleFile, const char* outFile)
{
    const QString started = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString articleName =
        articleFile && *articleFile ? QString::fromLocal8Bit(articleFile) : QStringLiteral("ARTICLE.TXT");
    const QString outName = outFile && *outFile ? QString::fromLocal8Bit(outFile) : QStringLiteral("OUT.TXT");

    // A report that says "not finished" goes down before anything else, the Hello included,
    // so that even a crash mid-way leaves no success behind. Without a report there is no way
    // to tell the outcome: stop.
    try {
        writeReport(QStringLiteral("Feltöltés %1").arg(started), Code::Internal, unfinishedText());
    } catch (const std::exception&) {
        return Code::Internal;
    }

    Config config;
    ArticleList list;
    std::future<void> copyWritten; // joined before the report, and on every path
    Summary summary;
    Code code = Code::Success;
    QString message;
    try {
        // The local work goes on beside the port and the Hello; the changes it plans may follow
        // the Hello before the register has answered (HostSession::run). Whatever the port or the
        // register do, a report that cannot be written ends the call, and a wrong article
        // file is reported as such (a connection file that cannot be used is reported before
        // it, as ever); nothing but the Hello has gone out then, and the register drops that
        // session at the next Hello.
        LocalWork local(articleName);
        std::optional<Failure> lineFailure;
        std::unique_ptr<SerialLine> line;
        std::unique_ptr<HostSession> session;
        try {
            config = readConfig();
        } catch (const Failure&) {
            try {
                local.take();
            } catch (...) {
                // The connection file's report comes before the article file's.
            }
            throw;
        }
        try {
            line = std::make_unique<SerialLine>(config.device, config.baud);
            session = std::make_unique<HostSession>(*line, config.baud, g_progress);
            session->portLabel = QStringLiteral("%1, %2").arg(config.port).arg(config.baud);
            session->pickKey();
            local.giveKey(session->key());
            session->open(config.model);
        } catch (const SerialOpenError& e) {
            lineFailure = Failure(Code::Port, openFailureText(config.port, config.device, config.baud, e));
        } catch (const Failure& f) {
            lineFailure = f;
        }
        LocalWork::Result prepared;
        try {
            prepared = local.take();
        } catch (...) {
            if (session)
                summary = session->summary();
            throw;
        }
        list = std::move(prepared.list);
        try {
            if (lineFailure) {
                if (session)
                    session->abort(); // only if the register opened the session
                throw *lineFailure;
            }
            const HostSession::Prepared known{*prepared.key, prepared.listDigest, prepared.lastDigest,
                                              std::move(prepared.fromLast)};
            session->run(list.byPlu, config.model, prepared.last ? &*prepared.last : nullptr, &known);
            summary = session->summary();
            // Written beside the log below: each waits for its own flushes.
            const auto writeCopy = [&list] {
                try {
                    writeLastUpload(QString::fromLatin1(kLastUploadName), list.byPlu);
                } catch (const std::exception&) {
                    // Only a shortcut for the next upload: without it the digests find the
                    // changes.
                }
            };
            try {
                copyWritten = std::async(std::launch::async, writeCopy);
            } catch (const std::system_error&) {
                writeCopy();
            }
            summary.sent = int(summary.sentPlus.size());
        } catch (...) {
            if (session)
                summary = session->summary();
            throw;
        }
        message = successText(summary.registerCount, summary.sent, summary.deleted);
    } catch (const Failure& f) {
        code = f.code();
        message = f.text();
    } catch (const std::exception& e) {
        const Failure f = failure(Situation::Unexpected, {QString::fromLocal8Bit(e.what())});
        code = f.code();
        message = f.text();
    } catch (...) {
        const Failure f = failure(Situation::UnexpectedUnknown);
        code = f.code();
        message = f.text();
    }
    // The first line counts what reached the register: records it confirmed, and only after
    // a commit are they stored and the deletions done.
    const bool stored = code == Code::Success;
    summary.sent = summary.acknowledged;
    // After a commit whose outcome is unknown nothing may be claimed either way.
    const QString sentText = stored || summary.sent == 0 ? QString::number(summary.sent)
        : summary.storedDiffering
        ? QStringLiteral("%1 (a pénztárgép tárolta, de a tartalma eltér)").arg(summary.sent)
        : summary.outcomeUnknown ? QStringLiteral("%1 (tárolásuk bizonytalan)").arg(summary.sent)
                                 : QStringLiteral("%1 (nem tárolva)").arg(summary.sent);
    if (!stored)
        summary.deleted = 0;

    try {
        writeLog(outName, list, summary, code);
    } catch (const std::exception&) {
        // The log is a convenience; the report below carries the outcome.
    }
    if (copyWritten.valid())
        copyWritten.wait();
    const QString first =
        QStringLiteral("Feltöltés %1; port: %2 (%3), %4 baud; PLU: %5, küldve: %6, törölve: %7, "
                       "ismételt keret: %8, kiküldött bájt: %9")
            .arg(started, config.port.isEmpty() ? QStringLiteral("-") : config.port,
                 config.device.isEmpty() ? QStringLiteral("-") : config.device)
            .arg(config.baud)
            .arg(list.byPlu.size())
            .arg(sentText)
            .arg(summary.deleted)
            .arg(summary.retransmissions)
            .arg(qulonglong(summary.bytesOut));
    try {
        writeReport(first, code, message);
    } catch (const std::exception&) {
        return Code::Internal; // the provisional report stays: it says "not finished"
    }
    return code;
}

} // namespace

} // namespace rexon

extern "C" int __WCArtic(const char* articleFile, const char* outFile)
{
    try {
        std::lock_guard lock(rexon::g_callMutex);
        rexon::g_progress.cancel = false;
        rexon::g_progress.done = 0;
        rexon::g_progress.total = 0;
        rexon::g_progress.silentMs = 0;
        const int code = int(rexon::transfer(articleFile, outFile)) - '0';
        rexon::g_progress.silentMs = 0;
        return code;
    } catch (...) {
        return 9;
    }
}

extern "C" void RexonProgress(int* done, int* total)
{
    if (done)
        *done = rexon::g_progress.done.load();
    if (total)
        *total = rexon::g_progress.total.load();
}

extern "C" void RexonWaiting(int* silentMs)
{
    if (silentMs)
        *silentMs = rexon::g_progress.silentMs.load();
}

extern "C" void RexonCancel(void)
{
    rexon::g_progress.cancel = true;
}
