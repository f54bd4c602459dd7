/*
 * Looks a body up among the kept copies and, on a miss, digests and measures it and keeps a copy
 * with the result. Hits leave the order alone, so eviction goes by insertion, not by last use.
 */
#include "tools/decode/slide_facts.h"

#include <cstring>

#include "tools/decode/png_size.h"
#include "tools/decode/sha256.h"

namespace korvane::tool {

const SlideFacts &SlideFactsCache::facts(ByteSpan body) {
    for (const Entry &e : entries_) {
        if (e.body.size() != body.size()) continue;
        if (!body.empty() && std::memcmp(e.body.data(), body.data(), body.size()) != 0) continue;
        ++reused_;
        return e.facts;
    }
    ++computed_;
    SlideFacts facts;
    facts.sha256 = sha256_hex(body);
    // The pixel size by the body's own signature, whatever was announced.
    static constexpr uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47};
    const bool png = body.size() >= sizeof kPng && std::memcmp(body.data(), kPng, sizeof kPng) == 0;
    facts.pixels = png ? png_pixel_size(body) : jpeg_.size(body);
    // Returned through last_ without touching the list, as making room for it would empty the
    // cache in vain.
    if (body.size() > kMaxBytes) {
        last_ = std::move(facts);
        return last_;
    }
    // The body fits kMaxBytes by now, so this ends at the latest with an empty list.
    while (!entries_.empty() && (entries_.size() >= kMaxEntries || kept_bytes_ + body.size() > kMaxBytes)) {
        kept_bytes_ -= entries_.front().body.size();
        entries_.erase(entries_.begin());
    }
    entries_.push_back(Entry{std::vector<uint8_t>(body.data(), body.data() + body.size()), std::move(facts)});
    kept_bytes_ += body.size();
    return entries_.back().facts;
}

}  // namespace korvane::tool
