// The register's side of the protocol, in process: staging, duplicates, checks.
#include "register-sim/Register.h"
#include "protocol/Messages.h"
#include "protocol/OpStream.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace protocol;
using registersim::Register;

namespace {

// The upserts as one session's compressed stream, cut into this many data frames.
std::vector<Frame> dataFrames(const std::vector<Article>& articles, size_t pieces)
{
    // Turns the articles into ops, compresses them together and cuts the result by bytes. A frame
    // may therefore begin or end inside an op, and the receiver has to join frames in sequence
    // order before it can decode them. Only the article is set; the op's other members keep their
    // defaults.
    std::vector<Op> ops;
    for (const Article& a : articles) {
        Op op;
        op.article = a;
        ops.push_back(op);
    }
    const Bytes stream = compressOps(ops).stream;
    std::vector<Frame> frames;
    // Each cut ends where the next begins, so no byte is lost or doubled: 10 bytes in 3 pieces
    // give 0-3, 3-6 and 6-10. The sequence number is the index in 8 bits, so more than 256 pieces
    // would repeat numbers.
    for (size_t i = 0; i < pieces; ++i) {
        Bytes payload{pieceByte(0, 1)};
        payload.insert(payload.end(), stream.begin() + ptrdiff_t(stream.size() * i / pieces),
                       stream.begin() + ptrdiff_t(stream.size() * (i + 1) / pieces));
        frames.push_back({FrameType::Data, uint8_t(i), payload});
    }
    return frames;
}

// Frame f sent again in `count` pieces.
std::vector<Frame> cut(const Frame& f, int count)
{
    // The first payload byte is the old piece byte. It is left out here because each new piece
    // gets its own in front; f must therefore have a payload that is not empty.
    const Bytes data(f.payload.begin() + 1, f.payload.end());
    std::vector<Frame> out;
    for (int i = 0; i < count; ++i) {
        Bytes payload{pieceByte(i, count)};
        payload.insert(payload.end(), data.begin() + ptrdiff_t(data.size() * size_t(i) / size_t(count)),
                       data.begin() + ptrdiff_t(data.size() * size_t(i + 1) / size_t(count)));
        // All pieces keep the sequence number of the frame they replace; only the piece byte tells
        // them apart.
        out.push_back({FrameType::Data, f.seq, payload});
    }
    return out;
}

// Each test sends this first: it opens the session, and a later one with another number drops what
// an unfinished session had staged.
Frame hello(uint16_t session)
{
    Hello h;
    h.session = session;
    return {FrameType::Hello, 0, encode(h)};
}

// hello() leaves the digest key at zero.
CommitReply commit(Register& r, uint32_t frames, const Memory& expected)
{
    // `expected` is the whole contents the register should hold after the commit, not just this
    // session's changes; its digest travels as the confirmation. `frames` is the number of data
    // frames the host claims to have sent.
    Commit c;
    c.dataFrames = frames;
    c.confirmed = keyedDigest(expected, {});
    const auto out = r.handle({FrameType::Commit, 9, encode(c)});
    EXPECT_EQ(out.size(), 1u);
    // at() throws when there was no reply, so the test fails there instead of reading past the
    // end.
    return decodeCommitReply(out.at(0).payload);
}

// Asks for the state of the staged session without storing anything. `firstRejection` is the index
// of the first rejection to list, which lets a caller walk through a list longer than one reply.
CheckReply check(Register& r, uint32_t frames, uint16_t firstRejection = 0)
{
    Check c;
    c.dataFrames = frames;
    c.firstRejection = firstRejection;
    const auto out = r.handle({FrameType::Check, 8, encode(c)});
    EXPECT_EQ(out.size(), 1u);
    return decodeCheckReply(out.at(0).payload);
}

// Everything but PLU and price is fixed, so a second article with the same PLU and another price
// is an update that can be told from the first.
Article article(uint32_t plu, uint32_t price = 100)
{
    return {plu, "Item", 1, 1, kNoBarcode, price, 0};
}

// Contents as the register would hold them, keyed by PLU; of two articles with one PLU the later
// stays.
Memory byPlu(const std::vector<Article>& list)
{
    Memory m;
    for (const Article& a : list)
        m[a.plu] = a;
    return m;
}

} // namespace

TEST(Register, RepeatedAndReorderedFramesAreExecutedOnce)
{
    Register r({});
    r.handle(hello(1));
    const std::vector<Frame> frames = dataFrames({article(1), article(2), article(3), article(4)}, 3);
    const Frame &f0 = frames[0], &f1 = frames[1], &f2 = frames[2];
    // 1 and 2 arrive before 0; 0 comes twice, 2 comes again after everything.
    for (const Frame* f : {&f1, &f2, &f0, &f0, &f2})
        ASSERT_EQ(r.handle(*f).size(), 1u);
    const Ack a = decodeAck(r.handle({FrameType::Status, 5, {}}).at(0).payload);
    EXPECT_EQ(a.nextSeq, 3);
    // Five frames went in. 1 and 2 had to wait for 0, then all three ran; the second 0 and the
    // second 2 are the two duplicates counted below.
    EXPECT_EQ(a.framesExecuted, 3u);
    const Memory expected{{1, article(1)}, {2, article(2)}, {3, article(3)}, {4, article(4)}};
    EXPECT_EQ(commit(r, 3, expected).result, CommitReply::Committed);
    EXPECT_EQ(r.memory(), expected);
    const auto stats = r.takeFinished();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->upserts, 4);
    EXPECT_EQ(stats->duplicates, 2);
    // A commit repeated after its answer was lost answers the same and applies nothing again.
    EXPECT_EQ(commit(r, 3, expected).result, CommitReply::Committed);
    // The statistics were taken above and are handed out once; the repeated commit must not
    // produce a second set.
    EXPECT_FALSE(r.takeFinished());
}

TEST(Register, AFrameSentAgainInPiecesIsJoinedAndExecutedOnce)
{
    const std::vector<Article> list{article(1), article(2), article(3), article(4), article(5)};
    const std::vector<Frame> frames = dataFrames(list, 2);
    // Halves and thirds of the same bytes have different boundaries, so a piece of one cutting
    // joined to a piece of the other would give a broken stream.
    const std::vector<Frame> halves = cut(frames[0], 2), thirds = cut(frames[0], 3);
    struct Case {
        const char* what;
        std::vector<Frame> sent;
    };
    const Case cases[] = {
        // Pieces of two cuttings never mix; the cutting that completes first counts.
        {"one piece of each cutting lost", {halves[0], thirds[0], thirds[2], thirds[1], frames[1]}},
        {"the next frame first, pieces out of order", {frames[1], halves[1], halves[0]}},
        // Pieces of a frame already executed change nothing.
        {"whole, then pieces again", {frames[0], thirds[1], frames[1], thirds[0], thirds[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Register r({});
        r.handle(hello(1));
        // Each piece is answered, including one that completes nothing yet and one of a frame
        // already executed.
        for (const Frame& f : c.sent)
            EXPECT_EQ(r.handle(f).size(), 1u);
        // The count is of whole frames: 2, however many pieces carried them.
        EXPECT_EQ(check(r, 2).result, CheckReply::Ready);
        EXPECT_EQ(commit(r, 2, byPlu(list)).result, CommitReply::Committed);
        EXPECT_EQ(r.memory(), byPlu(list));
    }
}

TEST(Register, NothingChangesBeforeAMatchingCommit)
{
    Register r({});
    r.handle(hello(1));
    r.handle(dataFrames({article(1)}, 1).at(0));
    // Article 1 at price 100 is now stored and is the base that the refused sessions below must
    // leave alone.
    ASSERT_EQ(commit(r, 1, {{1, article(1)}}).result, CommitReply::Committed);
    const Memory before = r.memory();

    // Abandoned session.
    r.handle(hello(2));
    // Stages a new price for article 1 and a new article 2, and is never committed.
    r.handle(dataFrames({article(1, 5), article(2)}, 1).at(0));
    EXPECT_EQ(r.memory(), before);
    // A new handshake drops it; a commit whose digest does not match is refused.
    r.handle(hello(3));
    r.handle(dataFrames({article(2)}, 1).at(0));
    // The digest confirmed here is that of session 2's staging, article 1 at price 5 plus article
    // 2. Session 3 staged only article 2 over the stored price 100, so a match would mean that the
    // abandoned price had leaked through the handshake.
    EXPECT_EQ(commit(r, 1, {{1, article(1, 5)}, {2, article(2)}}).result, CommitReply::Mismatch);
    EXPECT_EQ(r.memory(), before);
    // Frames missing: the commit is refused and the session stays open.
    r.handle(hello(4));
    // Only the second of two frames is sent, while the commit claims both.
    r.handle(dataFrames({article(2)}, 2).at(1));
    EXPECT_EQ(commit(r, 2, {{1, article(1)}, {2, article(2)}}).result, CommitReply::FramesMissing);
    EXPECT_EQ(r.memory(), before);
}

TEST(Register, ChecksEveryArticleAsTheRegisterWould)
{
    struct Case {
        Article a;
        std::optional<Reason> reason;
    };
    const Article ok{1, "Kenyér", 1, 1, kNoBarcode, 0, 0};
    // Copies the valid article and applies one change, so a refusal can only come from the field
    // that was touched.
    auto with = [&](auto change) {
        Article a = ok;
        change(a);
        return a;
    };
    // Both sides of the limits: PLU 1 to 8179, VAT 1 to 5, price up to 9999999, decimals up to 3,
    // a barcode of 1 to 13 digits, a name up to 24 characters. An empty barcode is refused; an
    // article without one carries kNoBarcode.
    const Case cases[] = {
        {ok, std::nullopt},
        {with([](Article& a) {
             a.plu = 8179;
             a.vat = 5;
             a.department = 12;
             a.price = 9999999;
             a.decimals = 3;
             a.barcode = "5991234567890";
         }),
         std::nullopt},
        {with([](Article& a) { a.barcode = "1"; }), std::nullopt},
        {with([](Article& a) { a.name = std::string(24, 'x'); }), std::nullopt},
        {with([](Article& a) { a.plu = 0; }), Reason::Plu},
        {with([](Article& a) { a.plu = 8180; }), Reason::Plu},
        {with([](Article& a) { a.vat = 0; }), Reason::Vat},
        {with([](Article& a) { a.vat = 6; }), Reason::Vat},
        {with([](Article& a) { a.department = 0; }), Reason::Department},
        {with([](Article& a) { a.department = 13; }), Reason::Department},
        {with([](Article& a) { a.price = 10000000; }), Reason::Price},
        {with([](Article& a) { a.decimals = 4; }), Reason::Decimals},
        {with([](Article& a) { a.barcode = "12345678901234"; }), Reason::Barcode},
        {with([](Article& a) { a.barcode = "12A4"; }), Reason::Barcode},
        {with([](Article& a) { a.barcode = ""; }), Reason::Barcode},
        {with([](Article& a) { a.name = std::string(25, 'x'); }), Reason::Name},
    };
    for (const Case& c : cases) {
        // 12 is the number of departments, which is why department 12 passes and 13 does not.
        const auto r = registersim::validate(c.a, 12);
        EXPECT_EQ(r.has_value(), c.reason.has_value()) << c.a.plu << " " << c.a.barcode;
        // EXPECT_EQ lets the test go on after a mismatch, so both optionals are checked before
        // they are read.
        if (r && c.reason) {
            EXPECT_EQ(r->reason, *c.reason);
        }
    }
}

TEST(Register, EveryRejectionIsReportedPageByPageAndNothingIsStored)
{
    registersim::RegisterConfig config;
    std::vector<Article> list;
    // The register is set to refuse 39 of the 40 PLUs; 7 alone is acceptable.
    for (uint32_t plu = 1; plu <= 40; ++plu) {
        list.push_back(article(plu));
        if (plu != 7)
            config.refusePlus.insert(plu);
    }
    Register r(config);
    r.handle(hello(1));
    r.handle(dataFrames(list, 1).at(0));
    std::vector<uint32_t> named;
    // Each page starts where the last one ended. The assertion that a page is not empty also keeps
    // the loop from running for ever, since `from` grows by the page's size.
    for (uint16_t from = 0; from < 39;) {
        const CheckReply c = check(r, 1, from);
        ASSERT_EQ(c.result, CheckReply::Rejected);
        EXPECT_EQ(c.rejectedCount, 39u);
        ASSERT_FALSE(c.rejections.empty());
        for (const Rejection& x : c.rejections)
            named.push_back(x.plu);
        from = uint16_t(from + c.rejections.size());
    }
    EXPECT_EQ(named.size(), 39u);
    EXPECT_EQ(std::count(named.begin(), named.end(), 7u), 0);
    // One refused article is enough to refuse the session: PLU 7 is not stored either.
    EXPECT_EQ(commit(r, 1, byPlu(list)).result, CommitReply::Rejected);
    EXPECT_TRUE(r.memory().empty());
}

TEST(Register, ReportsItsStagedDigestAndStoresOnlyWhatItConfirms)
{
    Register r({});
    r.handle(hello(1));
    r.handle(dataFrames({article(1), article(2)}, 1).at(0));
    const Memory staged{{1, article(1)}, {2, article(2)}};
    const CheckReply c = check(r, 1);
    EXPECT_EQ(c.result, CheckReply::Ready);
    // The register's digest of what it staged equals the one the host computes over the same
    // articles, so the two sides can compare contents without sending them back.
    EXPECT_EQ(c.staged, keyedDigest(staged, {}));
    // One frame came and two are claimed. The answer leaves the session usable, as the commit
    // further down still succeeds.
    EXPECT_EQ(check(r, 2).result, CheckReply::FramesMissing);
    // A confirmation of other contents is refused; the right one stores.
    Register other({});
    // A second register takes the wrong confirmation, so that the session in r stays as it was for
    // the right one.
    other.handle(hello(1));
    other.handle(dataFrames({article(1), article(2)}, 1).at(0));
    EXPECT_EQ(commit(other, 1, {{1, article(1)}}).result, CommitReply::Mismatch);
    EXPECT_TRUE(other.memory().empty());
    EXPECT_EQ(commit(r, 1, staged).result, CommitReply::Committed);
    EXPECT_EQ(r.memory(), staged);
    // The next session starts from the stored memory: nothing to delete.
    r.handle(hello(2));
    // No data frames at all is a valid session: what is staged is then the stored memory.
    EXPECT_EQ(check(r, 0).result, CheckReply::Ready);
    EXPECT_EQ(check(r, 0).removed, 0u);
}

TEST(Register, AnOperationStreamThatIsCutShortOrGarbledChangesNothing)
{
    // Only the first two of these three frames are sent below.
    const std::vector<Frame> three = dataFrames({article(1), article(2), article(3)}, 3);
    const Frame garbled{FrameType::Data, 0, {pieceByte(0, 1), 0xff, 0xff, 0xff, 0xff}};
    Frame extra = dataFrames({article(1)}, 1).at(0);
    extra.payload.push_back(0); // a byte after the end of the stream
    struct Case {
        const char* what;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"cut short", {three[0], three[1]}},
        {"garbled", {garbled}},
        {"bytes after the end", {extra}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Register r({});
        r.handle(hello(1));
        for (const Frame& f : c.frames)
            r.handle(f);
        // The count claimed is the count sent, so the answer cannot be FramesMissing; the fault
        // has to be found in the stream itself.
        const CheckReply reply = check(r, uint32_t(c.frames.size()));
        EXPECT_EQ(reply.result, CheckReply::Rejected);
        ASSERT_FALSE(reply.rejections.empty());
        EXPECT_EQ(reply.rejections[0].reason, Reason::Malformed);
        // For the stream with the extra byte this is the digest of the article it carries, so a
        // register that ignored the byte would commit.
        EXPECT_EQ(commit(r, uint32_t(c.frames.size()), {{1, article(1)}}).result, CommitReply::Rejected);
        EXPECT_TRUE(r.memory().empty());
    }
}
