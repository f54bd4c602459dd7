#include "tools/decode/sha256.h"

#include <nettle/sha2.h>

#include "tools/common/byte_span.h"

namespace korvane::tool {

std::array<uint8_t, 32> sha256(ByteSpan bytes) {
    static_assert(SHA256_DIGEST_SIZE == 32, "SHA-256 digests are 32 bytes");
    sha256_ctx ctx;
    sha256_init(&ctx);
    // nettle takes a size_t length; a null pointer with length 0 is not passed.
    if (!bytes.empty()) sha256_update(&ctx, bytes.size(), bytes.data());
    std::array<uint8_t, 32> digest{};
    sha256_digest(&ctx, digest.size(), digest.data());
    return digest;
}

std::string sha256_hex(ByteSpan bytes) {
    const std::array<uint8_t, 32> digest = sha256(bytes);
    return hex_string(ByteSpan(digest.data(), digest.size()));
}

}  // namespace korvane::tool
