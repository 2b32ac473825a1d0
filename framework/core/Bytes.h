#pragma once
// Little-endian integers and the zlib CRC-32 for the program's own checked
// records (the measurement file's trailer, the run journal).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lvm5 {

inline void PutLE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::uint64_t GetLE(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

std::uint32_t Crc32(std::string_view bytes);

}  // namespace lvm5
