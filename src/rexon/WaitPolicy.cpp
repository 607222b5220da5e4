#include "rexon/WaitPolicy.h"

#include "protocol/Frame.h"
#include "rexon/FailureTexts.h"

#include <algorithm>
#include <cmath>

namespace rexon {

namespace {

constexpr int kBudgetBaseMs = 10000; // each phase: this plus its line time several times over
constexpr int kBudgetLineFactor = 8;
// The learnt allowance is never below a few byte times (nor the waits' 1 ms grain): the
// measured spread covers the scheduling of both ends, so a fast line need not wait as long
// as a slow one after a loss.
constexpr int kMinSlackBytes = 4;
constexpr int kMaxSlackMs = 2000;
constexpr uint64_t kNoiseBytes = 16;

} // namespace

int WaitPolicy::replyWaitMs(size_t outBytes, size_t inBytes) const
{
    return timing_.bytesMs(outBytes + inBytes) + slackMs_;
}

void WaitPolicy::backOff()
{
    slackMs_ = std::min(kMaxSlackMs, slackMs_ * 2);
}

void WaitPolicy::learnTurnaround(double sample)
{
    if (turnaroundMs_ < 0) {
        turnaroundMs_ = sample;
        turnaroundVarMs_ = sample / 2;
    } else {
        turnaroundVarMs_ = (3 * turnaroundVarMs_ + std::abs(sample - turnaroundMs_)) / 4;
        turnaroundMs_ = (7 * turnaroundMs_ + sample) / 8;
    }
    answered();
}

void WaitPolicy::answered()
{
    if (turnaroundMs_ < 0)
        return;
    const int floorMs = std::max(1, timing_.bytesMs(kMinSlackBytes));
    slackMs_ = std::clamp(int(std::ceil(turnaroundMs_ + 4 * turnaroundVarMs_)), floorMs, kMaxSlackMs);
}

// Every phase gets the time its bytes take at the line speed several times over, plus a fixed
// allowance: a line that is slower than that is not worth waiting for.
void WaitPolicy::startPhase(uint64_t wireBytes, const Heard& now)
{
    phaseStart_ = now;
    budgetMs_ = kBudgetBaseMs + kBudgetLineFactor * timing_.bytesMs(wireBytes);
    deadline_ = Clock::now() + std::chrono::milliseconds(budgetMs_);
}

void WaitPolicy::judge(Waiting& w, int extraMs, const Heard& now, size_t inFlight, bool sessionOpen,
                       const QString& port) const
{
    ++w.attempts;
    const auto t = Clock::now();
    if (t >= deadline_)
        overdue(w, now, port);
    const int limit =
        kSilenceMs + extraMs + timing_.bytesMs(inFlight + 2 * protocol::frameWireSize(protocol::kMaxPayload));
    if (t - w.start < std::chrono::milliseconds(limit))
        return;
    if (now.bytesIn == w.at.bytesIn) {
        if (sessionOpen && w.attempts < kSilentAttempts)
            return;
        noAnswer(w, now, port);
    }
    if (w.stray > 0 && now.skipped == w.at.skipped)
        throw failure(Situation::NotAnswering, {port});
    // Only garbage, or garbage and stray frames: a line that loses bytes. Worth trying until
    // the upload's deadline.
}

void WaitPolicy::noAnswer(const Waiting& w, const Heard& now, const QString& port) const
{
    // A few stray bytes happen on any line (plugging in, a register starting up); more than
    // a frame's header of garbage is a register talking through a bad line or at another speed.
    if (now.skipped - w.at.skipped > kNoiseBytes)
        overdue(w, now, port);
    throw failure(Situation::NoAnswer, {port});
}

void WaitPolicy::overdue(const Waiting& w, const Heard& now, const QString& port) const
{
    // A register that answered a moment ago is not silent, however little this wait heard.
    const bool silent = now.bytesIn == w.at.bytesIn
        && (now.lastByteAt == Clock::time_point()
            || Clock::now() - now.lastByteAt >= std::chrono::milliseconds(kSilenceMs));
    if (silent)
        throw failure(Situation::NoAnswer, {port});
    const QString seconds = QString::number((budgetMs_ + 999) / 1000);
    if (now.skipped - phaseStart_.skipped > kNoiseBytes)
        throw failure(Situation::NoisyLine, {port, seconds});
    throw failure(Situation::AnswersAmiss, {port, seconds});
}

} // namespace rexon
