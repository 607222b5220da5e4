// What an upload sends: each plan, executed on what the register holds, must leave exactly the
// article file, and say truly what it sends and removes.
#include "rexon/UploadPlan.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace protocol;

namespace {

// Two articles with the same PLU differ only by price, so a changed price is the one way these
// tests make a changed article.
Article article(uint32_t plu, uint32_t price = 100)
{
    Article a;
    a.plu = plu;
    a.name = "CIKK " + std::to_string(plu);
    a.vat = 1;
    a.department = 1;
    a.barcode = kNoBarcode;
    a.price = price;
    return a;
}

Memory memoryOf(std::initializer_list<uint32_t> plus, uint32_t price = 100)
{
    Memory m;
    for (uint32_t p : plus)
        m[p] = article(p, price);
    return m;
}

// The register's side: operations executed in order.
Memory executed(Memory m, const std::vector<Op>& ops)
{
    // Order matters: an upsert that came before a Clear covering its PLU would be lost again.
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::Upsert:
            m[op.article.plu] = op.article;
            break;
        case Op::Delete:
            m.erase(op.plu);
            break;
        case Op::Clear:
            // Both ends of a Clear are included: 5 to 7 on {5, 7, 9} removes 5 and 7 and keeps 9.
            // PLUs in the range that are not held do no harm.
            m.erase(m.lower_bound(op.plu), m.upper_bound(op.last));
            break;
        }
    }
    return m;
}

// Worked out from the operations alone, so it can check what the plan claims in sentPlus.
std::set<uint32_t> upsertedPlus(const rexon::Plan& plan)
{
    std::set<uint32_t> plus;
    for (const Op& op : plan.ops)
        if (op.kind == Op::Upsert)
            plus.insert(op.article.plu);
    return plus;
}

// The PLUs of `held` the plan removes and does not send again.
int removedCount(const Memory& held, const Memory& articles)
{
    // An article that is overwritten does not count as removed, since its PLU is still in the
    // article file.
    return int(std::count_if(held.begin(), held.end(), [&](const auto& kv) { return !articles.count(kv.first); }));
}

// A register answering range-digest queries from its memory, keeping each round asked.
struct DigestRegister {
    Memory memory;
    std::vector<std::vector<DigestQuery>> rounds;

    rexon::AskDigests asker()
    {
        // The callback keeps a pointer to this object, so the register must outlive the planning
        // call. The plan is never applied here: each round is answered from the same unchanged
        // memory.
        return [this](std::vector<DigestQuery> qs) {
            rounds.push_back(qs);
            std::vector<DigestReply> replies;
            for (const DigestQuery& q : qs) {
                // EXPECT, not ASSERT: a gtest ASSERT returns without a value, which a lambda
                // returning replies cannot do.
                EXPECT_LE(q.count, kMaxDigestsPerReply);
                DigestReply r{q, {}};
                for (uint32_t i = 0; i < q.count; ++i)
                    r.digests.push_back(rangeDigest(memory, q.first + i * q.span, q.span));
                replies.push_back(r);
            }
            return replies;
        };
    }
};

} // namespace

TEST(UploadPlan, FromKnownSendsOnlyTheDifferenceAndClearsRunsOfRemovedPlus)
{
    // Held 1..9 in part; 2 alone between kept PLUs, 5 and 7 with no article between them, 12
    // and 13 after the last article.
    Memory held = memoryOf({1, 2, 3, 5, 7, 9, 12, 13});
    Memory articles = memoryOf({1, 9});
    articles[3] = article(3, 250); // changed
    articles[10] = article(10); // new
    const rexon::Plan plan = rexon::planFromKnown(held, articles, false);

    // The operations come in ascending PLU order. 1 and 9 are equal on both sides and cause none.
    // 2 stands alone between kept PLUs, so it gets a Delete; 5 and 7 share one Clear because
    // neither side has a 6.
    ASSERT_EQ(plan.ops.size(), 5u);
    EXPECT_EQ(plan.ops[0].kind, Op::Delete);
    EXPECT_EQ(plan.ops[0].plu, 2u);
    EXPECT_EQ(plan.ops[1].kind, Op::Upsert);
    EXPECT_EQ(plan.ops[1].article, articles[3]);
    EXPECT_EQ(plan.ops[2].kind, Op::Clear);
    EXPECT_EQ(plan.ops[2].plu, 5u);
    EXPECT_EQ(plan.ops[2].last, 7u);
    EXPECT_EQ(plan.ops[3].kind, Op::Upsert);
    EXPECT_EQ(plan.ops[3].article, articles[10]);
    EXPECT_EQ(plan.ops[4].kind, Op::Clear);
    EXPECT_EQ(plan.ops[4].plu, 12u);
    EXPECT_EQ(plan.ops[4].last, 13u);

    EXPECT_EQ(executed(held, plan.ops), articles);
    EXPECT_EQ(plan.sentPlus, (std::set<uint32_t>{3, 10}));
    EXPECT_EQ(plan.deletedPlus, std::vector<uint32_t>{2});
    EXPECT_EQ(plan.clearedRanges, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 7}, {12, 13}}));
    // Counts articles, not operations or the width of ranges: 2, 5, 7, 12 and 13. PLU 6 lies in a
    // cleared range but was never held.
    EXPECT_EQ(plan.deleted, 5);
    EXPECT_FALSE(plan.full);
    EXPECT_TRUE(plan.stream.stream.empty());

    // Asked for, the stream is the compressed operations, one end per operation.
    const rexon::Plan compressed = rexon::planFromKnown(held, articles, true);
    const CompressedOps expected = compressOps(compressed.ops);
    EXPECT_EQ(compressed.stream.stream, expected.stream);
    EXPECT_EQ(compressed.stream.opEnds, expected.opEnds);
    EXPECT_EQ(compressed.stream.opEnds.size(), compressed.ops.size());

    // Nothing differs: nothing to send.
    const rexon::Plan same = rexon::planFromKnown(articles, articles, false);
    EXPECT_TRUE(same.ops.empty());
    EXPECT_EQ(same.deleted, 0);
}

TEST(UploadPlan, FullSendsEveryArticleInPluOrderAfterAClearWhenAsked)
{
    const Memory articles = memoryOf({8179, 1, 40, 41});
    // Price 7 makes the held 40 differ from the new one, so a 40 that was not sent again would
    // show after execution.
    const Memory held = memoryOf({2, 40, 8000}, 7);
    for (const bool clearFirst : {true, false}) {
        SCOPED_TRACE(clearFirst ? "after a clear" : "onto an empty register");
        const rexon::Plan plan = rexon::planFull(articles, clearFirst, clearFirst ? int(held.size()) : 0);
        EXPECT_TRUE(plan.full);
        const size_t first = clearFirst ? 1 : 0;
        ASSERT_EQ(plan.ops.size(), articles.size() + first);
        if (clearFirst) {
            EXPECT_EQ(plan.ops[0].kind, Op::Clear);
            EXPECT_EQ(executed(held, plan.ops), articles);
            // The count is the one passed in: all 3 held articles, including 40, which is sent
            // again. This differs from planDifference, where an article that is sent again is not
            // counted.
            EXPECT_EQ(plan.deleted, 3);
            ASSERT_EQ(plan.clearedRanges.size(), 1u);
            // Only the cover is fixed, not the exact bounds: the Clear must reach at least from
            // PLU 1 to kMaxPlu.
            EXPECT_LE(plan.clearedRanges[0].first, 1u);
            EXPECT_GE(plan.clearedRanges[0].second, kMaxPlu);
        } else {
            EXPECT_EQ(executed({}, plan.ops), articles);
            EXPECT_EQ(plan.deleted, 0);
            EXPECT_TRUE(plan.clearedRanges.empty());
        }
        // Starting from 0 with a strict comparison proves ascending order without duplicates, as
        // the lowest PLU here is 1.
        uint32_t previous = 0;
        for (size_t i = first; i < plan.ops.size(); ++i) {
            EXPECT_EQ(plan.ops[i].kind, Op::Upsert);
            EXPECT_GT(plan.ops[i].article.plu, previous);
            previous = plan.ops[i].article.plu;
        }
        EXPECT_EQ(plan.sentPlus, upsertedPlus(plan));
        EXPECT_TRUE(plan.deletedPlus.empty());
    }
}

TEST(UploadPlan, DigestsDescendOnlyIntoRangesThatDifferAndLeaveTheRegisterExact)
{
    Memory many;
    // Every third PLU from 1 up to and including 8179, so each range of 8 that ends by then holds
    // two or three articles.
    for (uint32_t p = 1; p <= 8179; p += 3)
        many[p] = article(p);
    struct Case {
        const char* what;
        Memory held, articles;
        // One round means that the ranges of 128 settled everything, two that the ranges of 8 did,
        // three that single PLUs had to be asked.
        size_t rounds; // of queries: 128 PLUs, 8, single PLUs
        std::set<uint32_t> sent;
    };
    std::vector<Case> cases;
    cases.push_back({"the same", many, many, 1, {}});
    cases.push_back({"both empty", {}, {}, 1, {}});
    {
        Memory a = many;
        // 4000 is already in the set (1 + 3 * 1333), so this is a price change, not an addition.
        // Its path down is 3969 to 4096, then 3993 to 4000, then the PLU itself.
        a[4000] = article(4000, 999);
        cases.push_back({"one price changed", many, a, 3, {4000}});
    }
    {
        Memory a = many;
        a.erase(1);
        a.erase(8179);
        cases.push_back({"the first and the last removed", many, a, 3, {}});
    }
    {
        Memory a = many;
        // 2 falls between the held 1 and 4, so only the single-PLU round can tell it from its
        // neighbours.
        a[2] = article(2);
        a[8191] = article(8191); // in the last range, above the highest PLU
        cases.push_back({"two added", many, a, 3, {2, 8191}});
    }
    {
        // A range of 128 whose every 8 differ: sent whole after a clear.
        Memory a = many;
        std::set<uint32_t> sent;
        // The PLUs changed are 130, 133 and so on to 256. Each of the sixteen ranges of 8 has some
        // of them, so the second round finds all of them different and no third is needed.
        for (auto it = a.lower_bound(129); it != a.upper_bound(256); ++it) {
            it->second.price = 555;
            sent.insert(it->first);
        }
        cases.push_back({"a whole range changed", many, a, 2, sent});
    }
    {
        // A range of 8 and one of 128 only the register holds: each cleared at its level.
        Memory h = many;
        Memory a = many;
        // 385 to 392 is exactly one range of 8, full on the register and empty in the file, so it
        // is settled in the second round. The range 1025 to 1152 is exactly one of 128 and is
        // settled in the first.
        for (uint32_t p = 385; p <= 392; ++p) {
            h[p] = article(p);
            a.erase(p);
        }
        a.erase(a.lower_bound(1025), a.upper_bound(1152));
        cases.push_back({"ranges only on the register", h, a, 2, {}});
    }
    // Nothing is held, so one round is enough to know that every article must be sent. The
    // expected set is filled in below from the whole list.
    cases.push_back({"an empty register", {}, many, 1, std::set<uint32_t>()});
    for (auto& [plu, a] : many)
        cases.back().sent.insert(plu);
    cases.push_back({"an empty article file", many, {}, 1, {}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DigestRegister reg{c.held, {}};
        const rexon::Plan plan = rexon::planDifference(c.articles, reg.asker());
        // The main check: whatever way the plan took, executing it on the held articles must give
        // the article file exactly.
        EXPECT_EQ(executed(c.held, plan.ops), c.articles);
        EXPECT_EQ(reg.rounds.size(), c.rounds);
        EXPECT_EQ(plan.sentPlus, c.sent);
        EXPECT_EQ(plan.sentPlus, upsertedPlus(plan));
        EXPECT_EQ(plan.deleted, removedCount(c.held, c.articles));
        EXPECT_FALSE(plan.full);
        // The first round covers PLU 1..8192 in ranges of 128, each range asked once.
        ASSERT_FALSE(reg.rounds.empty());
        // next is the first PLU not asked yet, so a gap or an overlap fails at once. However the
        // 64 ranges are split into queries, it must end at 1 + 64 * 128 = 8193.
        uint32_t next = 1;
        for (const DigestQuery& q : reg.rounds[0]) {
            EXPECT_EQ(q.first, next);
            EXPECT_EQ(q.span, 128);
            next += uint32_t(q.span) * q.count;
        }
        EXPECT_EQ(next, 8193u);
    }
}

TEST(UploadPlan, PlusNoDigestCoversAreSentWithoutAsking)
{
    // Out of the register's range: it judges them (and refuses them) itself.
    const Memory articles = memoryOf({0, 5, 9000});
    // The register holds the same 5 as the file, so the single round finds no difference and only
    // 0 and 9000 are sent.
    DigestRegister reg{memoryOf({5}), {}};
    const rexon::Plan plan = rexon::planDifference(articles, reg.asker());
    EXPECT_EQ(plan.sentPlus, (std::set<uint32_t>{0, 9000}));
    EXPECT_EQ(reg.rounds.size(), 1u);
    EXPECT_EQ(executed(reg.memory, plan.ops), articles);
}
