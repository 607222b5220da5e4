#pragma once
// A self-contained Reed-Solomon codec with the parameters both ends of the line use: GF(256)
// with the polynomial 0x11d, generator roots alpha^1 .. alpha^nroots, shortened blocks with the
// data first and the parity last. Used where the system's codec library is not available (the
// Windows build); on Linux its codewords are checked byte for byte against that library.
#include <cstddef>
#include <cstdint>

namespace protocol::rs {

// Writes nroots parity bytes for data[0..k); k + nroots <= 255.
void encode(const uint8_t* data, size_t k, uint8_t* parity, int nroots);
// Corrects block[0..k+nroots) in place. Returns the number of corrected bytes, or -1 when the
// block cannot be corrected into a codeword (it is then left unchanged).
int decode(uint8_t* block, size_t k, int nroots);

} // namespace protocol::rs
