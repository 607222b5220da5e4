#include "protocol/Checksum.h"

#include <zlib.h>

namespace protocol {

uint32_t crc32(const void* data, size_t size, uint32_t previous)
{
    if (size == 0)
        return previous; // zlib treats a null buffer as "give the initial value"
    return uint32_t(::crc32_z(previous, static_cast<const Bytef*>(data), size));
}

} // namespace protocol
