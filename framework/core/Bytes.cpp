/*
 * Hands the whole view to zlib's crc32 in one call, seeded with 0.
 */
#include "Bytes.h"

#include <zlib.h>

namespace lvm5 {

std::uint32_t Crc32(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace lvm5
