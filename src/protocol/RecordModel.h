#pragma once
// A compressed form of an operation list made for PLU records: each field is coded by its own
// adaptive model (PLU as a step from the previous one, VAT, department, price as decimal
// digits, EAN-13 without its check digit, names byte by byte with text and word contexts),
// the models' predictions mixed and fed to a binary arithmetic coder. Both ends start from
// the same state, primed with a fixed text of shop words.
//
// The decoder reads exactly as many bytes as the encoder had written, plus four: operation i
// is decodable from the first ends[i] bytes, which the encoder reports.
#include "protocol/Bytes.h"
#include "protocol/Messages.h"

#include <memory>
#include <vector>

namespace protocol::recordmodel {

struct Encoded {
    Bytes stream;
    std::vector<size_t> ends;
};
// Throws std::out_of_range for values the register's wire form cannot hold (as encodeArticle).
Encoded encode(const std::vector<Op>& ops);

class Codec;

// An encoder primed beforehand: the priming touches much of the models' large table, worth
// doing while other work goes on. encode() uses it up.
class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(Encoder&&) noexcept;
    Encoder& operator=(Encoder&&) noexcept;
    Encoded encode(const std::vector<Op>& ops);

private:
    std::unique_ptr<Codec> c_;
};

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Appends the operations the stream received so far completes. Throws MalformedPayload for
    // impossible values or bytes after the end.
    void feed(const Bytes& piece, std::vector<Op>& out);
    bool finished() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace protocol::recordmodel
