/*
 * Pairs labels with tags commands, whichever comes first. A command whose link bit fits the
 * current label goes straight to report, while another waits in pending_ until on_label brings a
 * label with that toggle. report compares with the last tags reported, so repeats give nothing.
 */
#include "xpad/dlplus_tracker.h"

#include <cstring>

namespace korvane {

bool DlPlusTracker::Copy::same(ByteView v) const {
    return held && v.size() == length && (length == 0 || std::memcmp(bytes.data(), v.data(), length) == 0);
}

void DlPlusTracker::Copy::keep(ByteView v) {
    length = v.size() < bytes.size() ? v.size() : bytes.size();
    if (length != 0) std::memcpy(bytes.data(), v.data(), length);
    held = true;
}

std::optional<DlPlusTags> DlPlusTracker::on_label(ByteView label, int charset, bool toggle) {
    const ByteView bytes = label.sub(0, kDlPlusLabelMax);
    // The same bytes with another charset or toggle count as a new label, whose tags may be
    // reported again.
    if (!label_.same(bytes) || charset != charset_ || toggle != toggle_) {
        label_.keep(bytes);
        charset_ = charset;
        toggle_ = toggle;
        reported_.held = false;
    }
    if (!pending_.held || pending_link_ != toggle) return std::nullopt;
    pending_.held = false;
    return report(ByteView(pending_.bytes.data(), pending_.length));
}

std::optional<DlPlusTags> DlPlusTracker::on_command(ByteView command, bool link) {
    // Checked before anything is stored, so an unreadable command cannot replace a waiting one.
    if (!dlplus_parse_command(command)) return std::nullopt;
    if (!label_.held || link != toggle_) {
        pending_.keep(command);
        pending_link_ = link;
        return std::nullopt;
    }
    pending_.held = false;
    return report(command);
}

void DlPlusTracker::on_clear() {
    // pending_ is kept, so a command that came ahead of its label survives the clear.
    label_.held = false;
    reported_.held = false;
}

std::optional<DlPlusTags> DlPlusTracker::report(ByteView command) {
    const std::optional<DlPlusCommand> parsed = dlplus_parse_command(command);
    if (!parsed) return std::nullopt;
    // Future data after the tags does not make a change.
    const ByteView tags = command.sub(0, 1 + 3u * parsed->count);
    // The first byte is compared too, so a change of item toggle or item running alone is
    // reported. Two tags make 7 bytes.
    if (reported_.same(tags)) return std::nullopt;
    reported_.keep(tags);
    return dlplus_place_tags(*parsed, label(), charset_);
}

}  // namespace korvane
