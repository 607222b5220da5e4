// register-sim: plays the register on a pseudo-terminal.
//
//   register-sim --dir DIR [--port COM1] [--memory FILE] [--departments N] [--model TEXT]
//                [--baud N] [--seed N] [--corrupt RATE] [--corrupt-replies RATE] [--drop RATE]
//                [--silent]
//                [--refuse-plu N]... [--delay MS] [--lose-ack N]... [--lose-commit-reply N]
//                and the register faults listed by --help
//
// With --baud the pty is set to that speed, and bytes sent while the host has set the line to
// another speed arrive garbled, as between two UARTs at different speeds.
// Creates DIR/COM1 as a link to the pty, prints "LINK <path>" and "READY", then serves
// uploads until SIGTERM, printing one "SESSION ..." line per finished session.
#include "protocol/Frame.h"
#include "register-sim/LineSpeed.h"
#include "register-sim/Register.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <random>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace protocol;
using Clock = std::chrono::steady_clock;

namespace {

// This is the only state the handler shares with the main loop. Setting a volatile sig_atomic_t is
// one of the few things a signal handler may portably do, so the link removal and closing stay in
// main, after the loop has seen the flag.
volatile sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}

// Filled once by parse. The byte-level faults (corrupt, drop, delay, silent) are applied by the
// loop in main, while everything under reg goes to the Register and is acted out there.
struct Options {
    QString dir = QStringLiteral(".");
    QString port = QStringLiteral("COM1");
    QString memory;
    uint32_t baud = 0; // 0: no pacing
    uint32_t seed = 1;
    // Rates are probabilities compared with a draw from 0 up to 1, so 0.01 hits about one byte in
    // a hundred and 1 hits every byte. At 0 no draw is made at all.
    double corrupt = 0;
    double corruptReplies = 0; // only the register's answers: a bad wire in one direction
    double drop = 0;
    bool silent = false;
    int delayMs = 0;
    registersim::RegisterConfig reg;
};

// Printed on stdout for --help and on stderr after a usage error. Nothing ties it to the option
// chain in parse, so an option added there has to be added here by hand.
constexpr const char* kHelp =
    "usage: register-sim --dir DIR [options]\n"
    "Plays the register on a pseudo-terminal linked as DIR/COM1; memory in DIR/REGISTER.TXT.\n"
    "  --dir DIR              working directory of the upload (default .)\n"
    "  --port NAME            name of the link in DIR (default COM1)\n"
    "  --memory FILE          the register's memory file (default DIR/REGISTER.TXT)\n"
    "  --departments N        departments set up on the register, 1..255 (default 12)\n"
    "  --model TEXT           model text of the handshake\n"
    "  --baud N               pace bytes at this speed; a host at another speed sends garbage\n"
    "line faults:\n"
    "  --seed N               seed of the fault dice (default 1)\n"
    "  --corrupt RATE         damage this share of bytes, both directions\n"
    "  --corrupt-replies RATE damage this share of the register's bytes\n"
    "  --drop RATE            lose this share of bytes, both directions\n"
    "  --delay MS             answer this much later\n"
    "register faults:\n"
    "  --silent               answer nothing\n"
    "  --refuse-plu N         refuse this PLU whatever it holds (repeatable)\n"
    "  --lose-ack N           lose the N-th acknowledgement of a data frame (repeatable)\n"
    "  --lose-commit-reply N  lose this many commit answers\n"
    "  --power-cycle N        switch off and on at the N-th data frame (the line stays up)\n"
    "  --restart-after-commit store the first commit, lose its answer, then restart\n"
    "  --mute-after-commit    store the first commit, then answer nothing more\n"
    "  --wrong-seq            answer requests with another sequence number\n"
    "  --foreign-session      acknowledge with another session\n"
    "  --hello-as-ack         answer a handshake with an acknowledgement\n"
    "  --ignore-commit        never answer nor apply a commit\n"
    "  --echo-commit          store at a commit without checking, echo its digest\n"
    "  --garble-plu N         stage this PLU with its price off by one (repeatable)\n"
    "  --unstored-commit      answer a commit \"committed\" with its digest, store nothing\n"
    "  --wrong-commit-digest  store a commit right, answer it with another digest\n"
    "  --garble-stored N      store this PLU with its price off by one, answer as if right\n"
    "  --answer-amiss         after the handshake, answer every request by an acknowledgement\n"
    "  --capacity N           records the register says it holds, 0..8179 (default 8179)\n"
    "Prints LINK, DEVICE and READY, then one SESSION line per finished session; stops on SIGTERM.\n";

// Being noreturn lets callers use it as the last word of a branch. It exits with 2, apart from the
// 1 of a failed start, and is called only before the link exists, so it leaves nothing to remove.
[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr, "register-sim: %s\n%s", why, kHelp);
    std::exit(2);
}

// Reads options from left to right: a repeated single value overwrites the earlier one, while the
// set-valued ones (--refuse-plu, --lose-ack, --garble-plu, --garble-stored) collect. The std::sto*
// conversions throw on text that is no number or out of range, and main turns that into a usage
// error.
Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i onto the value, so the loop's own ++i then steps past it. Each branch may
        // therefore call this only once: with "--seed 7 --silent", a second call would swallow
        // --silent.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(("missing value for " + a).c_str());
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (a == "--dir")
            o.dir = QString::fromStdString(value());
        else if (a == "--port")
            o.port = QString::fromStdString(value());
        else if (a == "--memory")
            o.memory = QString::fromStdString(value());
        else if (a == "--departments")
            o.reg.departments = std::stoi(value());
        else if (a == "--model")
            o.reg.model = value();
        else if (a == "--baud")
            o.baud = uint32_t(std::stoul(value()));
        else if (a == "--seed")
            o.seed = uint32_t(std::stoul(value()));
        else if (a == "--corrupt")
            o.corrupt = std::stod(value());
        else if (a == "--corrupt-replies")
            o.corruptReplies = std::stod(value());
        else if (a == "--drop")
            o.drop = std::stod(value());
        else if (a == "--silent")
            o.silent = true;
        else if (a == "--delay")
            o.delayMs = std::stoi(value());
        else if (a == "--refuse-plu")
            o.reg.refusePlus.insert(uint32_t(std::stoul(value())));
        else if (a == "--lose-ack")
            o.reg.loseAcks.insert(std::stoull(value()));
        else if (a == "--lose-commit-reply")
            o.reg.loseCommitReplies = std::stoi(value());
        else if (a == "--power-cycle")
            o.reg.powerCycleAtFrame = std::stoull(value());
        else if (a == "--restart-after-commit")
            o.reg.restartAfterCommit = true;
        else if (a == "--mute-after-commit")
            o.reg.muteAfterCommit = true;
        else if (a == "--wrong-seq")
            o.reg.wrongSeq = true;
        else if (a == "--foreign-session")
            o.reg.foreignSession = true;
        else if (a == "--hello-as-ack")
            o.reg.helloAsAck = true;
        else if (a == "--ignore-commit")
            o.reg.ignoreCommit = true;
        else if (a == "--echo-commit")
            o.reg.echoCommit = true;
        else if (a == "--garble-plu")
            o.reg.garblePlus.insert(uint32_t(std::stoul(value())));
        else if (a == "--unstored-commit")
            o.reg.unstoredCommit = true;
        else if (a == "--wrong-commit-digest")
            o.reg.wrongCommitDigest = true;
        else if (a == "--garble-stored")
            o.reg.garbleStored.insert(uint32_t(std::stoul(value())));
        else if (a == "--answer-amiss")
            o.reg.answerAmiss = true;
        else if (a == "--capacity")
            o.reg.capacity = std::stoi(value());
        else
            usage(("unknown option " + a).c_str());
    }
    // Ranges are checked after the loop, so only the value that finally holds counts.
    if (o.reg.departments < 1 || o.reg.departments > 255)
        usage("--departments must be 1..255");
    // The limit comes from kMaxPlu, but this message and the help text spell the number out and
    // must be changed along with it.
    if (o.reg.capacity < 0 || o.reg.capacity > int(protocol::kMaxPlu))
        usage("--capacity must be 0..8179");
    // Resolved only now because --dir may follow on the command line. A file named by --memory is
    // used as given and is not joined to --dir.
    if (o.memory.isEmpty())
        o.memory = QDir(o.dir).filePath(QStringLiteral("REGISTER.TXT"));
    o.reg.memoryFile = o.memory;
    return o;
}

// Without raw mode the terminal driver would echo bytes, translate carriage returns and line
// feeds, and take some byte values as control characters, which would ruin binary frames. The
// current settings are read first so that the others are kept.
void makeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

// Bytes with the time they may move on: pacing at 10 bits a byte when a speed is given.
struct TimedBytes {
    // Due time and byte, oldest first. Due times do not decrease from front to back, so the loops
    // in main need to look only at the front.
    std::deque<std::pair<Clock::time_point, uint8_t>> q;
    Clock::time_point last = Clock::time_point::min();
    // Gives each byte a slot one byte time after the previous one, or after earliest if the line
    // has been idle. At 9600 baud a byte takes about 1.04 ms, so three bytes pushed together at T
    // are due at about T+1.04, T+2.08 and T+3.13 ms.
    void push(uint8_t b, Clock::time_point earliest, std::chrono::nanoseconds perByte)
    {
        Clock::time_point t = std::max(earliest, last) + perByte;
        if (perByte.count() == 0)
            t = earliest;
        last = t;
        q.emplace_back(t, b);
    }
};

} // namespace

// One thread does everything: bytes read from the master wait in one timed queue, pass through the
// receiver to the Register as frames, and the encoded answers wait in a second timed queue until
// they are written back. No step may block, or the pacing of both directions would slip.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // for file names only; no event loop runs
    Options opt;
    try {
        opt = parse(argc, argv);
    } catch (const std::exception&) {
        usage("an option's value is not a number");
    }

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // With SIGPIPE ignored, a closed stdout makes printf fail instead of killing the process, so
    // the link is still removed at the end.
    std::signal(SIGPIPE, SIG_IGN);

    // O_NONBLOCK keeps a write to a full pty from stalling the loop, and O_NOCTTY keeps the pty
    // from becoming our controlling terminal. The slave can be opened only after grantpt and
    // unlockpt have succeeded.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("register-sim: pty");
        return 1;
    }
    // ptsname returns a static buffer, so the name is copied at once.
    const std::string slaveName = ptsname(master);
    // Keep a slave open ourselves: the master reads EIO once the last slave closes.
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::perror("register-sim: slave");
        return 1;
    }
    makeRaw(slave);
    // Set before the host can find the link, so a host that leaves the speed alone counts as
    // matching.
    if (opt.baud && !registersim::setLineSpeed(slave, opt.baud)) {
        std::fprintf(stderr, "register-sim: the pseudo-terminal does not take %u baud\n", opt.baud);
        return 1;
    }

    const QString link = QDir(opt.dir).filePath(opt.port);
    const QByteArray linkPath = QFile::encodeName(link);
    // Replaces only a symbolic link, including a stale one whose pty is gone. If anything else has
    // that name it is left alone, and symlink fails below.
    if (QFileInfo(link).isSymLink())
        unlink(linkPath.constData());
    if (symlink(slaveName.c_str(), linkPath.constData()) != 0) {
        std::perror("register-sim: link");
        return 1;
    }

    // Loading may throw, so construction happens inside the try, while the object has to outlive
    // that block.
    std::unique_ptr<registersim::Register> regHolder;
    try {
        regHolder = std::make_unique<registersim::Register>(opt.reg);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "register-sim: cannot load %s: %s\n", QFile::encodeName(opt.memory).constData(),
                     e.what());
        // The link already exists here, so a failed start has to take it away again.
        unlink(linkPath.constData());
        return 1;
    }
    registersim::Register& reg = *regHolder;
    FrameReceiver receiver;
    // One generator serves all faults. The same seed gives the same series of draws, but which
    // byte a draw falls on depends on how incoming and outgoing traffic interleave.
    std::mt19937 rng(opt.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Starts at 1 because XOR with 0 would leave the byte as it was.
    std::uniform_int_distribution<int> nonzero(1, 255);
    // Rolls for one byte in either direction. The caller must check dropped, since a byte is
    // returned even when it is to be lost.
    auto damage = [&](uint8_t b, bool& dropped) {
        dropped = opt.drop > 0 && unit(rng) < opt.drop;
        if (opt.corrupt > 0 && unit(rng) < opt.corrupt)
            b ^= uint8_t(nonzero(rng));
        return b;
    };
    // Ten bits a byte times 10^9 ns a second, divided by the speed: 9600 baud gives 1,041,666 ns.
    // Zero means no pacing.
    const std::chrono::nanoseconds perByte(opt.baud ? 10'000'000'000LL / opt.baud : 0);

    // Printed only once the memory is loaded and the link is in place. The flush matters when
    // stdout is a pipe, where a waiting parent would otherwise not see READY.
    std::printf("LINK %s\nDEVICE %s\nREADY\n", linkPath.constData(), slaveName.c_str());
    std::fflush(stdout);

    TimedBytes in, out;
    // Describes the tail of out.q and is reset for every answer, so a non-zero count means that
    // the last thing queued was an acknowledgement.
    struct {
        size_t bytes = 0; // the last answer queued, when it is an acknowledgement
        // The value of out.last before the acknowledgement was queued, needed to give its slots
        // back.
        Clock::time_point lastBefore;
        Clock::time_point earliest; // when it could leave on an idle line (after --delay)
    } queuedAck;
    bool warnedSpeed = false;
    auto lastArrival = Clock::now();
    // The longer of 20 ms and 24 byte times: 9600 baud gives about 25 ms, while 115200 baud, where
    // 24 bytes take about 2 ms, stays at 20 ms.
    const auto idleAfter = std::max(std::chrono::nanoseconds(std::chrono::milliseconds(20)), perByte * 24);
    while (!g_stop) {
        const auto now = Clock::now();
        // Bytes that have "arrived" go to the register.
        while (!in.q.empty() && in.q.front().first <= now) {
            const uint8_t b = in.q.front().second;
            in.q.pop_front();
            receiver.feed(&b, 1);
            lastArrival = now; // the line is quiet only after the last byte has moved on
        }
        // A frame that lost bytes waits for bytes that will never come once the line is quiet.
        if (in.q.empty() && receiver.hasPending() && now - lastArrival > idleAfter)
            receiver.lineIdle();
        while (auto f = receiver.next()) {
            // Frames are still taken from the receiver but never reach the Register, so its memory
            // stays unchanged and no SESSION line appears.
            if (opt.silent)
                continue;
            for (const Frame& answer : reg.handle(*f)) {
                const Bytes wire = encodeFrame(answer);
                const auto start = Clock::now() + std::chrono::milliseconds(opt.delayMs);
                // An acknowledgement still waiting to go out says less than this one: a line
                // busy with answers would otherwise delay every later one.
                const bool isAck = answer.type == FrameType::Ack;
                // Only one the busy line holds back: one that waits out --delay leaves in turn.
                if (isAck && queuedAck.bytes > 0 && out.q.size() >= queuedAck.bytes) {
                    const auto firstByte = out.q[out.q.size() - queuedAck.bytes].first;
                    // On an idle line the first byte is due exactly at earliest + perByte; only
                    // earlier traffic pushes it later. Without pacing this is never true, so
                    // nothing is replaced.
                    if (firstByte > Clock::now() + perByte && firstByte > queuedAck.earliest + perByte) {
                        out.q.erase(out.q.end() - long(queuedAck.bytes), out.q.end());
                        // Rewinds the pacing so that the new acknowledgement takes over the freed
                        // slots instead of leaving a gap.
                        out.last = queuedAck.lastBefore;
                    }
                }
                // Has to follow the removal above and precede the pushes, because it records
                // out.last as it stands before this answer.
                queuedAck = {0, out.last, start};
                for (uint8_t b : wire) {
                    bool dropped = false;
                    uint8_t d = damage(b, dropped);
                    if (opt.corruptReplies > 0 && unit(rng) < opt.corruptReplies)
                        d ^= uint8_t(nonzero(rng));
                    if (!dropped) {
                        out.push(d, start, perByte);
                        // Counts only bytes really queued, so that a later erase removes exactly
                        // this frame even if some bytes were dropped.
                        queuedAck.bytes += isAck ? 1 : 0;
                    }
                }
            }
            // Asked after every frame rather than once per pass, so two sessions ending within one
            // batch of frames each get their line.
            if (auto s = reg.takeFinished()) {
                std::printf("SESSION %s upserts=%d deletes=%d duplicates=%d frames=%d rejected=%d "
                            "records=%d\n",
                            s->result.c_str(), s->upserts, s->deletes, s->duplicates, s->dataFrames,
                            s->rejected, s->records);
                std::fflush(stdout);
            }
        }
        // Send what is due.
        Bytes chunk;
        const auto now2 = Clock::now();
        // Anything beyond 4096 bytes stays queued with a due time in the past, which makes the
        // poll timeout 0 and sends it on the next pass.
        while (!out.q.empty() && out.q.front().first <= now2 && chunk.size() < 4096) {
            chunk.push_back(out.q.front().second);
            out.q.pop_front();
        }
        if (!chunk.empty()) {
            const ssize_t n = write(master, chunk.data(), chunk.size());
            // A full pty buffer (nobody reading) loses the rest, as a line would.
            (void)n;
        }

        // The upper bound also limits the delay in stopping when a signal lands between the test
        // of g_stop and poll.
        int timeoutMs = 200;
        // Can only shorten the wait. Rounding up keeps poll from waking just before the due time
        // and spinning: 0.4 ms becomes 1 ms, and a time already past becomes 0.
        auto consider = [&](Clock::time_point t) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
            timeoutMs = std::clamp(int(ms), 0, timeoutMs);
        };
        if (!in.q.empty())
            consider(in.q.front().first);
        if (!out.q.empty())
            consider(out.q.front().first);
        // The idle test above is strictly greater, so the extra millisecond makes sure it holds on
        // waking.
        if (receiver.hasPending() && in.q.empty())
            consider(lastArrival + idleAfter + std::chrono::milliseconds(1));
        pollfd p{master, POLLIN, 0};
        const int r = poll(&p, 1, timeoutMs);
        // An interrupted poll falls through both branches below to the test of g_stop. Other
        // errors leave the loop and still reach the cleanup.
        if (r < 0 && errno != EINTR)
            break;
        if (r > 0 && (p.revents & POLLIN)) {
            uint8_t buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                // The whole chunk shares one arrival time, and push then spreads it, so bytes the
                // pty delivers at once still reach the receiver at line speed.
                const auto arrival = Clock::now();
                lastArrival = arrival;
                // The host set its speed on the same terminal before it wrote.
                const uint32_t hostBaud = opt.baud ? registersim::lineSpeedOf(slave) : 0;
                // Allows a difference of 2 percent: at 9600 baud 192 still matches (192 * 50 =
                // 9600) and 193 does not. The signed 64-bit casts keep the subtraction from
                // wrapping when the host is slower.
                const bool mismatch = hostBaud != 0
                    && uint64_t(std::llabs(int64_t(hostBaud) - int64_t(opt.baud))) * 50 > opt.baud;
                if (mismatch && !warnedSpeed) {
                    std::fprintf(stderr, "register-sim: host at %u baud, register at %u\n", hostBaud,
                                 opt.baud);
                    warnedSpeed = true;
                }
                for (ssize_t i = 0; i < n; ++i) {
                    bool dropped = false;
                    uint8_t d = damage(buf[i], dropped);
                    if (mismatch)
                        d ^= uint8_t(nonzero(rng));
                    if (!dropped)
                        in.push(d, arrival, perByte);
                }
            }
        } else if (r > 0 && (p.revents & (POLLHUP | POLLERR))) {
            usleep(10000); // no slave open besides ours cannot happen; be gentle anyway
        }
    }
    // The name goes first, so no host can open a link to a pty that is being closed.
    unlink(linkPath.constData());
    close(slave);
    close(master);
    return 0;
}
