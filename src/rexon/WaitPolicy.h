#pragma once
// How long the host waits for the register: each request's wait, the silence that ends it,
// the deadline of each phase of an upload, and the allowance for the register's turnaround
// that acknowledgements teach. See docs/protocol.md, "Deadlines".
#include "protocol/Messages.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace rexon {

using Clock = std::chrono::steady_clock;

// What the host has heard from the line so far; a wait's judge compares two of them.
struct Heard {
    uint64_t bytesIn = 0; // every byte read
    uint64_t skipped = 0; // bytes that fit no frame
    Clock::time_point lastByteAt; // when the last byte came; the epoch before any did
};

// One request's wait: only its answer is progress.
struct Waiting {
    Clock::time_point start;
    Heard at;
    int stray = 0; // good frames that answered nothing we asked
    int attempts = 0;
};

class WaitPolicy {
public:
    static constexpr int kSilenceMs = 2500; // silent this long (beyond line time): gone
    static constexpr int kHelloExtraMs = 1500; // the handshake repeats more often
    // Once the register has answered in this upload, silence ends it only after this many
    // requests in a row got no byte back: on a lossy line a few are lost outright.
    static constexpr int kSilentAttempts = 12;

    explicit WaitPolicy(uint32_t baud) : timing_(baud) {}

    const protocol::LineTiming& timing() const { return timing_; }

    // The time an answer may take: its bytes and the request's at the line speed, and the
    // register's turnaround allowance.
    int replyWaitMs(size_t outBytes, size_t inBytes) const;
    int slackMs() const { return slackMs_; }
    // An answer was late: allow twice as long (up to a bound).
    void backOff();
    // A request got its answer: what was lost was the line's doing, so the next request is
    // allowed what the turnaround taught again (once something did).
    void answered();
    // A frame acknowledged on its first sending took this long beyond its line time.
    void learnTurnaround(double sampleMs);

    // A phase starts: it must end within its bytes' line time several times over.
    void startPhase(uint64_t wireBytes, const Heard& now);
    Clock::time_point deadline() const { return deadline_; }
    int budgetMs() const { return budgetMs_; }

    Waiting startWaiting(const Heard& now) const { return {Clock::now(), now, 0, 0}; }
    // After an unanswered attempt: returns while the register may still answer, otherwise
    // throws the failure that tells silence, a register answering other questions and a
    // spoilt line apart. inFlight: bytes on their way that an answer may queue behind.
    void judge(Waiting& w, int extraMs, const Heard& now, size_t inFlight, bool sessionOpen,
               const QString& port) const;
    // The phase's deadline passed: silence only when no byte came for a silence's time;
    // else a spoilt line, or a register that answers but not what it is asked.
    [[noreturn]] void overdue(const Waiting& w, const Heard& now, const QString& port) const;

private:
    [[noreturn]] void noAnswer(const Waiting& w, const Heard& now, const QString& port) const;

    protocol::LineTiming timing_;
    Clock::time_point deadline_;
    int budgetMs_ = 0;
    Heard phaseStart_;
    // How long the register takes beyond the line time: learnt from acknowledgements,
    // doubled when an answer is late.
    int slackMs_ = protocol::LineTiming::kTurnaroundMs;
    double turnaroundMs_ = -1;
    double turnaroundVarMs_ = 0;
};

} // namespace rexon
