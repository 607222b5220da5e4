#pragma once
// The operations of one session travel as a single compressed stream cut into data frames.
// The register executes data frames strictly in order and each one once, so it decodes
// exactly the stream the host wrote.
//   RecordModel: fields coded by adaptive models of PLU records (protocol/RecordModel.h).
//   Deflate: raw deflate of the operations, each preceded by its length (varint).
#include "protocol/Bytes.h"
#include "protocol/Messages.h"
#include "protocol/RecordModel.h"

#include <memory>
#include <vector>

namespace protocol {

inline constexpr size_t kMaxOpBytes = 1024; // longer than any operation the encoder writes

enum class OpCodec { Deflate, RecordModel };
inline constexpr OpCodec kOpCodec = OpCodec::RecordModel; // what both ends speak

struct CompressedOps {
    Bytes stream; // the whole stream, finished
    std::vector<size_t> opEnds; // the stream prefix the register needs to execute op i
};
CompressedOps compressOps(const std::vector<Op>& ops, OpCodec codec = kOpCodec);
// The same with an encoder primed beforehand (the record model's; the other codec ignores it).
CompressedOps compressOps(const std::vector<Op>& ops, recordmodel::Encoder& primed);

class OpStreamReader {
public:
    explicit OpStreamReader(OpCodec codec = kOpCodec);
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
    std::unique_ptr<recordmodel::Decoder> model_;
    Bytes pending_;
    bool ended_ = false;
};

} // namespace protocol
