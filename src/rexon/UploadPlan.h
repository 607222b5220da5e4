#pragma once
// What an upload sends: the operations that take the register's memory to the article file,
// with what they send and delete, found from what the host knows the register holds, from
// the register's range digests, or by replacing everything.
#include "protocol/Messages.h"
#include "protocol/OpStream.h"
#include "protocol/Record.h"

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace rexon {

struct Plan {
    std::vector<protocol::Op> ops;
    protocol::CompressedOps stream; // filled only when asked for
    std::set<uint32_t> sentPlus;
    std::vector<uint32_t> deletedPlus;
    std::vector<std::pair<uint32_t, uint32_t>> clearedRanges;
    int deleted = 0; // stored PLUs the operations remove
    bool full = false; // everything sent, no difference taken
};

// The operations that take a register holding `held` to `articles` (runs of removed PLUs with
// no article between them as one Clear).
Plan planFromKnown(const protocol::Memory& held, const protocol::Memory& articles, bool compress);

// Every article; with clearFirst, after a Clear of every PLU (the register holds heldCount).
Plan planFull(const protocol::Memory& articles, bool clearFirst, int heldCount);

// The register's answers to a round of range-digest queries, in the order asked.
using AskDigests = std::function<std::vector<protocol::DigestReply>(std::vector<protocol::DigestQuery>)>;

// Descends the register's range digests (128 PLUs, 8, single PLUs) into the ranges that
// differ and sends those.
Plan planDifference(const protocol::Memory& articles, const AskDigests& ask);

} // namespace rexon
