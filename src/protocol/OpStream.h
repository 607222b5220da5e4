#pragma once
// The operations of one session travel as a single raw-deflate stream cut into data frames:
// each operation is preceded by its length (varint). The register executes data frames
// strictly in order and each one once, so it inflates exactly the stream the host wrote.
#include "protocol/Bytes.h"
#include "protocol/Messages.h"

#include <memory>
#include <vector>

namespace protocol {

inline constexpr size_t kMaxOpBytes = 1024;  // longer than any operation the encoder writes

struct CompressedOps {
    Bytes stream;                 // the whole stream, finished
    std::vector<size_t> opEnds;   // the stream prefix the register needs to execute op i
};
CompressedOps compressOps(const std::vector<Op>& ops);

class OpStreamReader {
public:
    OpStreamReader();
    ~OpStreamReader();
    OpStreamReader(const OpStreamReader&) = delete;
    OpStreamReader& operator=(const OpStreamReader&) = delete;

    // The next piece of the stream; returns the operations it completes. Throws
    // MalformedPayload for a broken stream, a malformed operation or bytes after the end.
    std::vector<Op> feed(const Bytes& piece);
    // The stream's end arrived and no partial operation is left.
    bool finished() const;

private:
    struct Z;
    std::unique_ptr<Z> z_;
    Bytes pending_;
    bool ended_ = false;
};

} // namespace protocol
