// Whole transfers against the register simulator emulating the line speed.
//
//   transfer_bench [runs]          (default 3; prints medians and ratios)
//   transfer_bench speeds [runs]   every speed of the settings dialog, side by side
//   transfer_bench loss [runs] [--baud N] [--realistic | --records N] [--only TEXT]
//                                  a list into an empty register on lossy and noisy lines
//                                  (default 3 runs, 19200 baud, 2000 generated records; only:
//                                  the clean run and the lines whose name has TEXT)
//   transfer_bench frames          CPU time of finding a frame that lost 0 to 3 bytes, beside
//                                  its time on the line
//   transfer_bench codecs          record stream sizes and times of both codecs, beside the
//                                  general compressors on the same article text
//
// 1. 1000 records at 9600 baud, empty register: time against the article file's record bytes
//    at the line speed (bytes * 10 / baud); wire bytes per record.
// 2. The same with 2% of the bytes corrupted (both directions): time against case 1.
// 3. 8179 records on the register, 10 of them changed, re-uploaded at 9600 baud: with the
//    host's copy of the last upload (no digests asked), and without it (range digests).
// 4. Once each: all 8179 records at 9600 baud into an empty register, for the generated list
//    and for a realistic one (Hungarian words, see RealisticList.h).
// Every figure is printed beside the line's floor: the bytes the host sent * 10 / baud.
#include "RealisticList.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "protocol/Frame.h"
#include "protocol/OpStream.h"
#include "rexon/ArticleList.h"
#include "rexon/Rexon.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

using namespace transfertest;

namespace {

// Takes a copy, so sorting leaves the caller's samples in run order, which the progress lines need
// for back(). The input must not be empty: n / 2 - 1 would wrap around. {9, 1, 4, 2} gives (2 + 4)
// / 2 = 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wall-clock seconds of one upload of ARTICLE.TXT. The configuration, the article file and a
// running simulator must be in place before the call. The time comes back for a failed upload too,
// so callers have to look at ok before they trust the figure.
double timedCall(bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    const int rc = __WCArtic("ARTICLE.TXT", "OUT.TXT");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ok = rc == 0;
    if (!ok)
        std::printf("  upload failed: %s\n", reportLines().value(1).toLocal8Bit().constData());
    return s;
}

// Reads the count from the first line of the report; 16 is the length of the label in UTF-16
// units. The rest of the line is converted as a whole, so the number has to be the last thing on
// it. Gives -1 when the label is absent.
long long bytesSent()
{
    const QString first = reportLines().value(0);
    const int at = first.indexOf(QStringLiteral("kiküldött bájt: "));
    return at < 0 ? -1 : first.mid(at + 16).toLongLong();
}

// Size of the article file without its ten bytes of section marks. The result depends on the list
// written last, so it is called after writeArticles().
qint64 recordBytes()
{
    QFile f(QStringLiteral("ARTICLE.TXT"));
    f.open(QIODevice::ReadOnly);
    return f.size() - qint64(std::strlen("#1\r\n#\r\n#\r\n"));
}

} // namespace

// 1000 records at 9600, 19200 and 28800 baud in turns, each against its floor: the article
// file's record bytes at that speed.
int speeds(int runs)
{
    const int bauds[] = {9600, 19200, 28800};
    std::vector<double> times[3];
    double floors[3] = {};
    bool allOk = true;
    // The speeds alternate within a run, so a slow change in the machine's load falls on the three
    // of them alike instead of on one.
    for (int i = 0; i < runs; ++i) {
        for (int b = 0; b < 3; ++b) {
            // Declared before the simulator, so it is destroyed after it: the simulator never
            // outlives its directory.
            testsupport::TempWorkDir dir;
            const QString baud = QString::number(bauds[b]);
            SimProcess sim(dir.path(), {QStringLiteral("--baud"), baud});
            writeKonfig(QStringLiteral("COM1"), baud);
            writeArticles(sampleArticles(1000));
            // A byte takes 10 bits on the line, start and stop bit included. 30000 record bytes at
            // 9600 baud need 31.25 s.
            floors[b] = double(recordBytes()) * 10 / bauds[b];
            bool ok = false;
            times[b].push_back(timedCall(ok));
            allOk &= ok;
        }
        std::printf("run %d: %.2f s, %.2f s, %.2f s\n", i + 1, times[0].back(), times[1].back(),
                    times[2].back());
        std::fflush(stdout);
    }
    // Base of the last figure below. If time followed the line speed exactly, 19200 baud would
    // show 0.50 and 28800 baud 0.33.
    const double base = median(times[0]);
    for (int b = 0; b < 3; ++b) {
        const double m = median(times[b]);
        std::printf("1000 records at %d baud: median %.2f s; record bytes alone need %.2f s; "
                    "ratio %.2f; %.2f of the 9600 baud time\n",
                    bauds[b], m, floors[b], m / floors[b], m / base);
    }
    return allOk ? 0 : 1;
}

// A list into an empty register at one speed: a clean line, lost bytes and spoilt answers, in
// turns. Every run's report is held against the register's memory file: a success must leave
// the list there, a failure must leave the register as it was (empty).
struct LossOptions {
    int runs = 3;
    QString only; // the clean line and those whose name has this
    uint32_t baud = 19200;
    bool realistic = false; // the realistic list of 8179, else `records` generated ones
    uint32_t records = 2000;
};

// Plays the chosen list through the selected lines, with a new directory and simulator for each
// upload. Failed uploads are counted and do not make the result 1; that takes a report at odds
// with the register, or a list that is missing or fails its import check.
int loss(const LossOptions& o)
{
    struct Line {
        const char* what;
        QStringList options;
        // These four vectors grow only on a success, so their length equals ok and their medians
        // describe completed uploads.
        std::vector<double> times, floors;
        std::vector<long long> wire, again;
        int ok = 0, failed = 0, falseReports = 0;
    };
    auto line = [](const char* what, QStringList options) {
        return Line{what, std::move(options), {}, {}, {}, {}};
    };
    // The clean line has to stay first: the ratios and the summary read lines[0].
    std::vector<Line> lines = {
        line("clean", {}),
        line("1% bytes lost", {QStringLiteral("--drop"), QStringLiteral("0.01")}),
        line("2% bytes lost", {QStringLiteral("--drop"), QStringLiteral("0.02")}),
        line("5% bytes lost", {QStringLiteral("--drop"), QStringLiteral("0.05")}),
        line("1% answer bytes corrupted", {QStringLiteral("--corrupt-replies"), QStringLiteral("0.01")}),
        line("5% answer bytes corrupted", {QStringLiteral("--corrupt-replies"), QStringLiteral("0.05")}),
    };
    // Starts at begin() + 1, so the clean line survives any filter and the ratios keep their base.
    if (!o.only.isEmpty())
        lines.erase(
            std::remove_if(lines.begin() + 1, lines.end(),
                           [&](const Line& l) { return !QString::fromLatin1(l.what).contains(o.only); }),
            lines.end());
    const std::vector<protocol::Article> list = o.realistic
        ? realisticArticles(8179, QString::fromLatin1(kHungarianWords))
        : sampleArticles(o.records);
    if (list.empty()) {
        std::printf("%s is missing (Debian: hunspell-hu): no realistic list\n", kHungarianWords);
        return 1;
    }
    if (o.realistic && !printImportCheck("loss", list))
        return 1;
    const protocol::Memory wanted = byPlu(list);
    const QString baud = QString::number(o.baud);
    // Like bytesSent(), but for a number in the middle of the line: the text after the label is
    // cut at the next comma before it is converted.
    auto reportNumber = [](const char* label) {
        const QString first = reportLines().value(0);
        const int at = first.indexOf(QString::fromUtf8(label));
        return at < 0 ? -1
                      : first.mid(at + int(QString::fromUtf8(label).size()))
                            .section(QLatin1Char(','), 0, 0)
                            .toLongLong();
    };
    for (int i = 0; i < o.runs; ++i) {
        for (Line& l : lines) {
            testsupport::TempWorkDir dir;
            // The seed depends on the run and not on the line: run 1 uses 7, run 2 uses 8. Lines
            // of one run share a seed, runs differ, and a repeated bench starts from the same
            // seeds.
            SimProcess sim(
                dir.path(),
                QStringList{QStringLiteral("--baud"), baud, QStringLiteral("--seed"), QString::number(7 + i)}
                    + l.options);
            writeKonfig(QStringLiteral("COM1"), baud);
            writeArticles(list);
            bool ok = false;
            const double t = timedCall(ok);
            const protocol::Memory held = readRegisterMemory(sim.memoryFile());
            // Both directions count. A reported success with a record missing or different is
            // false, and so is a reported failure after which the register holds anything at all.
            const bool truthful = ok ? held == wanted : held.empty();
            l.falseReports += truthful ? 0 : 1;
            (ok ? l.ok : l.failed) += 1;
            const long long wire = bytesSent();
            if (ok) {
                l.times.push_back(t);
                // The floor here comes from the bytes the host really sent, repeats included,
                // unlike speeds(), which takes the record bytes of the file.
                l.floors.push_back(double(wire) * 10 / o.baud);
                l.wire.push_back(wire);
                l.again.push_back(reportNumber("ismételt keret: "));
            }
            // section() from index 2 prints the report's first line from its third "; " part to
            // the end.
            std::printf("run %d, %s: %.2f s, %s%s; line time of the bytes sent %.2f s; %s\n", i + 1, l.what,
                        t, ok ? "stored" : "failed", truthful ? "" : ", REPORT DISAGREES WITH THE REGISTER",
                        double(wire) * 10 / o.baud,
                        reportLines().value(0).section(QStringLiteral("; "), 2).toLocal8Bit().constData());
            std::fflush(stdout);
        }
    }
    auto medianOf = [](const std::vector<long long>& v) {
        return median(std::vector<double>(v.begin(), v.end()));
    };
    // 0 stands for no clean success; the ratio column then prints 0 instead of dividing by it.
    const double clean = lines[0].times.empty() ? 0 : median(lines[0].times);
    std::printf("\n%zu %s records, %u baud, %d runs; the clean run's line floor %.2f s (%.0f bytes sent); "
                "load average at the end: ",
                list.size(), o.realistic ? "realistic" : "generated", o.baud, o.runs,
                lines[0].floors.empty() ? 0 : median(lines[0].floors),
                lines[0].wire.empty() ? 0 : medianOf(lines[0].wire));
    // uptime writes to the same output from its own process. Without the flush, its text could
    // come out ahead of the buffered heading.
    std::fflush(stdout);
    QProcess::execute(QStringLiteral("uptime"), {});
    std::printf(
        "| line | median of the successes (min-max) | ratio to clean | its bytes' line time | bytes sent, "
        "frames again | stored / failed | false reports |\n");
    for (const Line& l : lines) {
        // median() and min_element() need at least one value, so a line without a success gets
        // dashes and its counts.
        if (l.times.empty()) {
            std::printf("| %s | - | - | - | - | %d / %d | %d |\n", l.what, l.ok, l.failed, l.falseReports);
            continue;
        }
        const double m = median(l.times);
        std::printf("| %s | %.2f s (%.2f-%.2f) | %.2f | %.2f s | %.0f, %.0f | %d / %d | %d |\n", l.what, m,
                    *std::min_element(l.times.begin(), l.times.end()),
                    *std::max_element(l.times.begin(), l.times.end()), clean > 0 ? m / clean : 0,
                    median(l.floors), medianOf(l.wire), medianOf(l.again), l.ok, l.failed, l.falseReports);
    }
    int falseReports = 0;
    for (const Line& l : lines)
        falseReports += l.falseReports;
    return falseReports == 0 ? 0 : 1;
}

namespace {

// Processor time of this process, not wall-clock time, so waiting for other programs is mostly
// left out of the codec figures.
double cpuMs(std::clock_t from)
{
    return double(std::clock() - from) * 1000 / CLOCKS_PER_SEC;
}

// Bytes of the record lines of ARTICLE.TXT through an external compressor; -1 if it is missing.
long long externalSize(const QString& program)
{
    QProcess p;
    p.start(program, {QStringLiteral("-9"), QStringLiteral("-c"), QStringLiteral("ARTICLE.TXT")});
    // A program that cannot start, runs over two minutes or ends with an error gives -1 as well,
    // and the caller leaves its row out. With -c the result goes to standard output and
    // ARTICLE.TXT stays as it is for the next tool.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().size();
}

} // namespace

// Compares sizes and CPU times and also checks the round trip: the result is 1 when decoding does
// not give the records back. A missing word list or compressor only shortens the output.
int codecs()
{
    const std::vector<protocol::Article> realistic =
        realisticArticles(8179, QString::fromLatin1(kHungarianWords));
    if (!realistic.empty())
        printImportCheck("codecs", realistic);
    else
        std::printf("%s is missing (Debian: hunspell-hu): only the generated list\n", kHungarianWords);
    struct List {
        const char* name;
        std::vector<protocol::Article> articles;
    };
    const List lists[] = {{"generated", sampleArticles(8179)}, {"realistic", realistic}};
    bool allOk = true;
    for (const List& list : lists) {
        if (list.articles.empty())
            continue;
        testsupport::TempWorkDir dir;
        writeArticles(list.articles);
        const double n = double(list.articles.size());
        std::printf("%s list, %zu records, article file %.1f bytes a record\n", list.name,
                    list.articles.size(), double(recordBytes()) / n);
        for (const char* tool : {"gzip", "bzip2", "xz"}) {
            const long long b = externalSize(QString::fromLatin1(tool));
            if (b >= 0)
                std::printf("  %-6s -9 of the article file: %.1f bytes a record\n", tool, double(b) / n);
        }
        // The whole list as upserts, the operations for filling an empty register. Both codecs get
        // this same vector, so their sizes can be compared directly.
        std::vector<protocol::Op> ops;
        for (const auto& a : list.articles)
            ops.push_back(protocol::Op{protocol::Op::Upsert, a, 0, 0});
        for (const auto codec : {protocol::OpCodec::Deflate, protocol::OpCodec::RecordModel}) {
            std::vector<double> enc, dec;
            size_t size = 0;
            for (int run = 0; run < 3; ++run) {
                std::clock_t t = std::clock();
                const protocol::CompressedOps c = protocol::compressOps(ops, codec);
                enc.push_back(cpuMs(t));
                size = c.stream.size();
                // The decode time includes setting up the reader and cutting the stream into
                // pieces.
                t = std::clock();
                protocol::OpStreamReader reader(codec);
                std::vector<protocol::Op> back;
                // Feeds the stream in pieces, as it would arrive in frames: 500 bytes go in as
                // 240, 240 and 20. The records that each piece completes are collected in order.
                for (size_t at = 0; at < c.stream.size(); at += 240) {
                    const size_t k = std::min<size_t>(240, c.stream.size() - at);
                    for (auto& op : reader.feed(protocol::Bytes(c.stream.begin() + ptrdiff_t(at),
                                                                c.stream.begin() + ptrdiff_t(at + k))))
                        back.push_back(std::move(op));
                }
                dec.push_back(cpuMs(t));
                // The sizes are compared before std::equal, which is given no end for the second
                // range and would otherwise read past ops. Only the articles are compared, not the
                // other fields of an operation.
                const bool same = reader.finished() && back.size() == ops.size()
                    && std::equal(back.begin(), back.end(), ops.begin(),
                                  [](const protocol::Op& x, const protocol::Op& y) {
                                      return x.article == y.article;
                                  });
                allOk &= same;
                if (!same)
                    std::printf("  decoded records differ\n");
            }
            // size is that of the last run. The line time again counts 10 bits a byte: 96000 bytes
            // would take 100 s.
            std::printf("  %-12s %7zu bytes, %.1f bytes a record (%.0f s of 9600 baud line); "
                        "CPU median: encode %.0f ms, decode in 240-byte pieces %.0f ms\n",
                        codec == protocol::OpCodec::Deflate ? "deflate -9" : "record model", size,
                        double(size) / n, double(size) * 10 / 9600, median(enc), median(dec));
        }
        std::fflush(stdout);
    }
    // The fixed cost of a session: ten changed records, as a re-upload sends them.
    std::vector<protocol::Op> ten;
    for (const auto& a : sampleArticles(10))
        ten.push_back(protocol::Op{protocol::Op::Upsert, a, 0, 0});
    for (const auto codec : {protocol::OpCodec::Deflate, protocol::OpCodec::RecordModel}) {
        std::vector<double> enc, dec;
        // Nine runs instead of three, because a single one is very short and its time scatters
        // more.
        for (int run = 0; run < 9; ++run) {
            std::clock_t t = std::clock();
            const protocol::CompressedOps c = protocol::compressOps(ten, codec);
            enc.push_back(cpuMs(t));
            t = std::clock();
            protocol::OpStreamReader reader(codec);
            // feed() must come before finished(), and && keeps that order. Only the number of
            // records is checked here; their contents are compared in the loop over the long
            // lists.
            allOk &= reader.feed(c.stream).size() == ten.size() && reader.finished();
            dec.push_back(cpuMs(t));
        }
        std::printf("10 records, %-12s CPU median: encode %.2f ms, decode %.2f ms\n",
                    codec == protocol::OpCodec::Deflate ? "deflate -9" : "record model", median(enc),
                    median(dec));
    }
    return allOk ? 0 : 1;
}

// What a receiver pays for a frame that lost bytes: it guesses where they went missing. The
// frame comes between two good ones, as in a window of data frames; the time covers finding
// all three (with 3 lost bytes the middle one is given up and its bytes scanned for headers).
int frames()
{
    // A fixed seed gives the same payloads and the same lost positions each time, so timings of
    // two builds refer to the same damage.
    std::mt19937 rng(5);
    std::printf("| payload | lost bytes | CPU per frame (median of 201) | frame on the line at 19200 / "
                "115200 baud |\n");
    for (size_t len : {size_t(48), size_t(120), protocol::kMaxPayload}) {
        protocol::Frame f{protocol::FrameType::Data, 1, protocol::Bytes(len)};
        for (auto& b : f.payload)
            b = uint8_t(rng());
        const protocol::Bytes wire = protocol::encodeFrame(f);
        // The good frame on either side of the damaged one. The receiver has to find both,
        // whatever happens to the middle one.
        const protocol::Bytes ack =
            protocol::encodeFrame(protocol::Frame{protocol::FrameType::Ack, 2, protocol::Bytes(22, 0x33)});
        for (size_t lost = 0; lost <= 3; ++lost) {
            std::vector<double> us;
            for (int i = 0; i < 201; ++i) {
                protocol::Bytes damaged = wire;
                // The position is drawn from the current size, which shrinks with each erase, so
                // it stays valid. Header bytes can be lost as well as payload.
                for (size_t k = 0; k < lost; ++k)
                    damaged.erase(damaged.begin() + long(rng() % damaged.size()));
                protocol::Bytes line = ack;
                line.insert(line.end(), damaged.begin(), damaged.end());
                line.insert(line.end(), ack.begin(), ack.end());
                // The clock starts after the line has been put together, so copying and damaging
                // are not part of the figure.
                const auto t0 = std::chrono::steady_clock::now();
                protocol::FrameReceiver r;
                r.feed(line.data(), line.size());
                int got = 0;
                while (r.next())
                    ++got;
                // Bytes still held back after the first pass may belong to a frame that will never
                // be complete. lineIdle() tells the receiver that the line went quiet, and the
                // frames this releases are drained before the next call. The loop ends only when
                // nothing is pending, so lineIdle() has to make progress each time.
                while (r.hasPending()) {
                    r.lineIdle();
                    while (r.next())
                        ++got;
                }
                us.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
                // Two is the least to expect, the frames on both sides; a repaired middle frame
                // makes it three. A miss prints a line but does not change the exit code.
                if (got < 2)
                    std::printf("a good frame was not found\n");
            }
            // The line times are those of the undamaged frame. 192 bytes would take 100 ms at
            // 19200 baud and 16.7 ms at 115200.
            std::printf("| %zu | %zu | %.0f µs | %.1f / %.1f ms |\n", len, lost, median(us),
                        double(wire.size()) * 10 / 19200 * 1000, double(wire.size()) * 10 / 115200 * 1000);
        }
    }
    return 0;
}

int main(int argc, char** argv)
{
    // Has to exist before QProcess is used, so it comes ahead of the choice of mode.
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "speeds") == 0)
        return speeds(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
    if (argc > 1 && std::strcmp(argv[1], "loss") == 0) {
        LossOptions o;
        // An option that takes a value consumes the next argument through ++i. Anything else lands
        // in the last branch as the number of runs, where atoi() turns plain text into 0 and max()
        // makes that 1. Speeds below 1200 baud are raised to 1200, and record counts are held
        // between 1 and 8179.
        for (int i = 2; i < argc; ++i) {
            const bool more = i + 1 < argc;
            if (std::strcmp(argv[i], "--baud") == 0 && more)
                o.baud = uint32_t(std::max(1200, std::atoi(argv[++i])));
            else if (std::strcmp(argv[i], "--records") == 0 && more)
                o.records = uint32_t(std::clamp(std::atoi(argv[++i]), 1, 8179));
            else if (std::strcmp(argv[i], "--only") == 0 && more)
                o.only = QString::fromLocal8Bit(argv[++i]);
            else if (std::strcmp(argv[i], "--realistic") == 0)
                o.realistic = true;
            else
                o.runs = std::max(1, std::atoi(argv[i]));
        }
        return loss(o);
    }
    if (argc > 1 && std::strcmp(argv[1], "codecs") == 0)
        return codecs();
    if (argc > 1 && std::strcmp(argv[1], "frames") == 0)
        return frames();
    // Without a mode word the standard cases run. The lower bound of 1 also guarantees that the
    // medians at the end have a sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QStringList paced{QStringLiteral("--baud"), QStringLiteral("9600")};

    std::vector<double> clean, noisy, reupload, reuploadDigests;
    double budget = 0;
    // Byte counts are overwritten in each run, so the summary sets the last run's floor against
    // the median time.
    long long wire = 0, reuploadWire = 0, reuploadDigestsWire = 0;
    bool allOk = true;
    for (int i = 0; i < runs; ++i) {
        bool ok = false;
        {
            // The braces end the simulator and its directory before the next case starts, so no
            // case inherits records from another.
            testsupport::TempWorkDir dir;
            SimProcess sim(dir.path(), paced);
            writeKonfig(QStringLiteral("COM1"), QStringLiteral("9600"));
            writeArticles(sampleArticles(1000));
            budget = double(recordBytes()) * 10 / 9600;
            clean.push_back(timedCall(ok));
            allOk &= ok;
            wire = bytesSent();
        }
        {
            testsupport::TempWorkDir dir;
            // Seeds 100, 101 and so on give each run its own damage, the same again when the bench
            // is repeated.
            SimProcess sim(dir.path(),
                           paced
                               + QStringList{QStringLiteral("--corrupt"), QStringLiteral("0.02"),
                                             QStringLiteral("--seed"), QString::number(100 + i)});
            writeKonfig(QStringLiteral("COM1"), QStringLiteral("9600"));
            writeArticles(sampleArticles(1000));
            noisy.push_back(timedCall(ok));
            allOk &= ok;
        }
        for (const bool keepCopy : {true, false}) {
            testsupport::TempWorkDir dir;
            std::vector<protocol::Article> list = sampleArticles(8179);
            writeArticles(list);
            {
                // Fills the register first, at a high speed and without the pacing option, since
                // this upload is only preparation and its time is dropped. The block ends this
                // simulator before the paced one starts on the same directory; the case counts on
                // the stored records and the host's copy lasting there.
                SimProcess fast(dir.path());
                writeKonfig(QStringLiteral("COM1"), QStringLiteral("921600"));
                timedCall(ok);
                allOk &= ok;
            }
            // Without its copy of the last upload the host has to ask the register for range
            // digests to find what changed.
            if (!keepCopy)
                QFile::remove(QString::fromLatin1(rexon::kLastUploadName));
            // Changes the records at 5, 816, 1627 and so on up to 7304. They lie far apart, so the
            // changes do not fall into one range, and the last index is still below 8179.
            for (int k = 0; k < 10; ++k)
                list[size_t(k * 811 + 5)].price += 1;
            writeArticles(list);
            SimProcess sim(dir.path(), paced);
            writeKonfig(QStringLiteral("COM1"), QStringLiteral("9600"));
            (keepCopy ? reupload : reuploadDigests).push_back(timedCall(ok));
            (keepCopy ? reuploadWire : reuploadDigestsWire) = bytesSent();
            allOk &= ok;
        }
        std::printf("run %d: clean %.2f s, noisy %.2f s, re-upload %.2f s, without the host's copy "
                    "%.2f s\n",
                    i + 1, clean.back(), noisy.back(), reupload.back(), reuploadDigests.back());
        std::fflush(stdout);
    }
    const std::vector<protocol::Article> realistic =
        realisticArticles(8179, QString::fromLatin1(kHungarianWords));
    // The outcome is only printed here, while loss() stops when this check fails.
    if (!realistic.empty())
        printImportCheck("full upload", realistic);
    // The zeros also mark a list that was not uploaded; the summary skips it by its byte count.
    double full[2] = {};
    long long fullWire[2] = {};
    for (int list = 0; list < 2; ++list) {
        if (list == 1 && realistic.empty()) {
            std::printf("%s is missing (Debian: hunspell-hu): no realistic list\n", kHungarianWords);
            break;
        }
        bool ok = false;
        testsupport::TempWorkDir dir;
        SimProcess sim(dir.path(), paced);
        writeKonfig(QStringLiteral("COM1"), QStringLiteral("9600"));
        writeArticles(list ? realistic : sampleArticles(8179));
        full[list] = timedCall(ok);
        fullWire[list] = bytesSent();
        allOk &= ok;
    }
    const double c = median(clean), n = median(noisy), r = median(reupload), rd = median(reuploadDigests);
    auto floorS = [](long long bytes) { return double(bytes) * 10 / 9600; };
    // Two yardsticks: the floor of the bytes really sent shows the waiting and turnaround time,
    // and the record bytes of the file show the gain from compression. The second ratio can fall
    // below 1 only when fewer bytes are sent than the file holds.
    std::printf("\n1000 records at 9600 baud: median %.2f s; line floor %.2f s (%lld bytes sent), "
                "%.2fx; the article file's record bytes alone need %.2f s (ratio %.2f, target <= 1.0)\n",
                c, floorS(wire), wire, c / floorS(wire), budget, c / budget);
    // Turns the budget from seconds back into bytes: 31.25 s * 9600 / 10 / 1000 gives 30 bytes a
    // record.
    std::printf("  wire bytes sent: %.1f per record (article file: %.1f per record)\n", double(wire) / 1000,
                budget * 9600 / 10 / 1000);
    std::printf("with 2%% corrupted bytes: median %.2f s; ratio to clean %.2f (target <= 1.3)\n", n, n / c);
    std::printf("re-upload of 8179 records, 10 changed, 9600 baud: median %.2f s; line floor %.2f s "
                "(%lld bytes sent), %.2fx (target < 1 s)\n",
                r, floorS(reuploadWire), reuploadWire, r / floorS(reuploadWire));
    std::printf("  the same without the host's copy of the last upload (range digests): median "
                "%.2f s; line floor %.2f s (%lld bytes sent), %.2fx\n",
                rd, floorS(reuploadDigestsWire), reuploadDigestsWire, rd / floorS(reuploadDigestsWire));
    for (int list = 0; list < 2; ++list) {
        // Leaves out a list that was not uploaded (0) and one whose report had no byte count (-1),
        // which would give a meaningless floor.
        if (fullWire[list] <= 0)
            continue;
        std::printf("full upload of 8179 records at 9600 baud, %s list (one run): %.1f s; line floor "
                    "%.1f s (%lld bytes sent, %.1f per record), %.2fx (target < 170 s)\n",
                    list ? "realistic" : "generated", full[list], floorS(fullWire[list]), fullWire[list],
                    double(fullWire[list]) / 8179, full[list] / floorS(fullWire[list]));
    }
    // Only failed uploads make the result 1. The targets printed above are for the reader and are
    // not enforced.
    return allOk ? 0 : 1;
}
