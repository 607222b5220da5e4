#include "protocol/Fec.h"

#include "protocol/ReedSolomon.h"

// The codec of our own, for builds without the system's codec library.
namespace protocol::fec {

void encode(const uint8_t* data, size_t k, uint8_t* parity, int nroots)
{
    rs::encode(data, k, parity, nroots);
}

int decode(uint8_t* block, size_t k, int nroots)
{
    return rs::decode(block, k, nroots);
}

} // namespace protocol::fec
