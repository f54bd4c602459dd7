#include "tools/input/dabplus_subchannel.h"

#include "tools/input/dabplus_reader.h"

namespace korvane::tool {

void DabPlusSubchannel::push(ByteSpan slice, const AuSink &sink) {
    // A slice is 24 x s bytes, s from 1 to 48; anything else is no DAB+ sub-channel.
    if (slice.empty() || slice.size() % 24 != 0 || slice.size() > 24 * 48) {
        skipped_ += slice.size();
        held_.clear();
        return;
    }
    const size_t superframe = 5 * slice.size();
    if (held_.size() + slice.size() > superframe) {
        // The sub-channel changed its size: start again.
        skipped_ += held_.size();
        held_.clear();
    }
    held_.insert(held_.end(), slice.data(), slice.data() + slice.size());
    if (held_.size() < superframe) return;
    DabPlusReader reader(ByteSpan(held_), slice.size() / 24);
    bool taken = false;
    const DabPlusStatus status = reader.next([&](const DabPlusAu &au) { sink(au.data); });
    if (status == DabPlusStatus::Superframe && reader.skipped_bytes() == 0 &&
        reader.subchannel_units() * 24 == slice.size()) {
        taken = true;
        ++superframes_;
    }
    if (taken) {
        held_.clear();
    } else {
        // Not aligned on a superframe (or broken beyond repair): one slice later.
        held_.erase(held_.begin(), held_.begin() + static_cast<long>(slice.size()));
        skipped_ += slice.size();
    }
}

}  // namespace korvane::tool
