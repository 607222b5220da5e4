/*
 * Builds an ordered list of clears, deletes and article records by one of three routes: sending
 * everything, narrowing down digests that differ, or merging two known lists. Each route fills the
 * Plan's sent and cleared bookkeeping in step with the operations, so a change to one must be made
 * to the other. Order matters wherever a clear covers PLUs that are also sent: the clear is queued
 * first, or it would wipe the new records. Nothing here talks to the register except through the
 * ask callback, which planDifference calls once per round.
 */
#include "rexon/UploadPlan.h"

#include <algorithm>

namespace rexon {

using namespace protocol;

namespace {

constexpr uint32_t kTopSpan = 128; // digest ranges: 128 PLUs, then 8, then single PLUs
constexpr uint32_t kTopRanges = 64; // 1 .. 8192

uint32_t childSpan(uint32_t span)
{
    return span == kTopSpan ? 8 : 1;
}

} // namespace

// The Clear has to lead the list, as its range covers every PLU sent after it. The deleted count
// is then all of heldCount, including PLUs that are sent again.
Plan planFull(const Memory& articles, bool clearFirst, int heldCount)
{
    Plan plan;
    if (clearFirst) {
        Op c;
        c.kind = Op::Clear;
        c.plu = 0;
        c.last = 0xffff;
        plan.ops.push_back(c);
        plan.clearedRanges.push_back({0, 0xffff});
        plan.deleted = heldCount;
    }
    for (const auto& [plu, a] : articles) {
        Op op;
        op.article = a;
        plan.ops.push_back(std::move(op));
        plan.sentPlus.insert(plu);
    }
    plan.full = true;
    return plan;
}

Plan planDifference(const Memory& articles, const AskDigests& ask)
{
    Plan plan;
    std::vector<Op>& ops = plan.ops;
    // Queues the articles with first <= PLU < first + span; numbers in the range without an
    // article add nothing.
    auto upsertRange = [&](uint32_t first, uint32_t span) {
        for (auto it = articles.lower_bound(first); it != articles.end() && it->first < first + span; ++it) {
            Op op;
            op.article = it->second;
            ops.push_back(std::move(op));
            plan.sentPlus.insert(it->first);
        }
    };
    // PLU numbers no digest range covers: the register holds none of them, so send them as
    // they are and let it judge them.
    for (const auto& [plu, a] : articles)
        if (plu < 1 || plu >= 1 + kTopSpan * kTopRanges)
            upsertRange(plu, 1);

    // Level by level: ranges of 128 PLUs, then 8, then single PLUs, descending only into
    // ranges that differ.
    std::vector<DigestQuery> qs;
    for (uint32_t i = 0; i < kTopRanges; i += kMaxDigestsPerReply)
        qs.push_back({uint16_t(1 + i * kTopSpan), uint16_t(kTopSpan),
                      uint8_t(std::min<uint32_t>(kMaxDigestsPerReply, kTopRanges - i))});
    // Each round asks only about ranges the previous one left undecided. Spans shrink from 128 to
    // 8 to 1, and a span of 1 is always settled below, so ask runs at most three times.
    while (!qs.empty()) {
        const std::vector<DigestReply> replies = ask(qs);
        std::vector<DigestQuery> nextQs;
        for (const DigestReply& r : replies) {
            // A range whose sub-ranges mostly differ (both sides holding records in them) goes
            // whole: asking for each of its PLUs would cost more than sending them.
            if (r.query.span == childSpan(kTopSpan) && r.query.count > 1) {
                uint32_t mixed = 0;
                for (uint32_t i = 0; i < r.query.count; ++i) {
                    const RangeDigest mine =
                        rangeDigest(articles, r.query.first + i * r.query.span, r.query.span);
                    const RangeDigest& theirs = r.digests[i];
                    mixed += !(mine == theirs) && mine.count > 0 && theirs.count > 0;
                }
                // A query of span 8 covers one 128-PLU range as 16 sub-ranges, so 9 mixed ones
                // trigger this and 8 do not. Sub-ranges filled on one side only don't count, since
                // they are settled below without another round.
                if (2 * mixed > r.query.count) {
                    const uint32_t span = uint32_t(r.query.span) * r.query.count;
                    Op op;
                    op.kind = Op::Clear;
                    op.plu = r.query.first;
                    op.last = r.query.first + span - 1;
                    plan.clearedRanges.push_back({op.plu, op.last});
                    ops.push_back(op);
                    upsertRange(r.query.first, span);
                    continue;
                }
            }
            for (uint32_t i = 0; i < r.query.count; ++i) {
                const uint32_t first = r.query.first + i * r.query.span;
                const uint32_t span = r.query.span;
                const RangeDigest mine = rangeDigest(articles, first, span);
                const RangeDigest& theirs = r.digests[i];
                if (mine == theirs)
                    continue;
                // One empty side settles the range at once: with nothing held, its articles are
                // sent; with no articles, one Delete or Clear empties it. Only when both sides
                // hold records is a closer look needed.
                if (theirs.count == 0) {
                    upsertRange(first, span);
                } else if (mine.count == 0) {
                    Op op;
                    if (span == 1) {
                        op.kind = Op::Delete;
                        op.plu = first;
                        plan.deletedPlus.push_back(first);
                    } else {
                        op.kind = Op::Clear;
                        op.plu = first;
                        op.last = first + span - 1;
                        plan.clearedRanges.push_back({op.plu, op.last});
                    }
                    plan.deleted += int(theirs.count);
                    ops.push_back(op);
                } else if (span == 1) {
                    upsertRange(first, 1);
                } else {
                    // PLUs 129 to 256 become 16 queries' worth of span 8 in one request; a
                    // differing span of 8 becomes 8 single PLUs.
                    const uint32_t cs = childSpan(span);
                    nextQs.push_back({uint16_t(first), uint16_t(cs), uint8_t(span / cs)});
                }
            }
        }
        qs = std::move(nextQs);
    }
    return plan;
}

// The register holds exactly `held`: the operations follow from comparing the two lists.
Plan planFromKnown(const Memory& held, const Memory& articles, bool compress)
{
    Plan plan;
    std::vector<Op>& ops = plan.ops;
    // Runs of held PLUs with no article between them go as one Clear.
    uint32_t runFirst = 0, runLast = 0, runCount = 0;
    // Closes the current run, if there is one. Held PLUs 3 and 5 with no article from 3 to 5
    // become Clear 3..5, which counts 2 deleted, not 3; a lone PLU becomes a Delete.
    auto flushRun = [&] {
        if (runCount == 0)
            return;
        Op op;
        op.plu = runFirst;
        if (runCount == 1) {
            op.kind = Op::Delete;
            plan.deletedPlus.push_back(runFirst);
        } else {
            op.kind = Op::Clear;
            op.last = runLast;
            plan.clearedRanges.push_back({runFirst, runLast});
        }
        plan.deleted += int(runCount);
        ops.push_back(op);
        runCount = 0;
    };
    auto h = held.begin();
    for (const auto& [plu, a] : articles) {
        for (; h != held.end() && h->first < plu; ++h) {
            if (runCount == 0)
                runFirst = h->first;
            runLast = h->first;
            ++runCount;
        }
        // The run must end before this article even if the article is unchanged: a Clear reaching
        // past it would remove a record that is not sent again.
        flushRun();
        const bool same = h != held.end() && h->first == plu && h->second == a;
        // Step past the held record whether or not it matches; otherwise the next pass would count
        // it as removed and delete the PLU just sent.
        if (h != held.end() && h->first == plu)
            ++h;
        if (same)
            continue;
        Op op;
        op.article = a;
        ops.push_back(std::move(op));
        plan.sentPlus.insert(plu);
    }
    // Held PLUs above the last article form the final run; with no articles at all, that is
    // everything held.
    for (; h != held.end(); ++h) {
        if (runCount == 0)
            runFirst = h->first;
        runLast = h->first;
        ++runCount;
    }
    flushRun();
    if (compress)
        plan.stream = compressOps(ops);
    return plan;
}

} // namespace rexon
