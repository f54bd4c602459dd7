// When DL Plus tags are reported, and for which label (TS 102 980, 7.4 and
// 8.1): a tags command belongs to the label whose toggle bit equals its link
// bit. One that matches the current label is reported when it differs from
// the one reported for that label; one that does not match waits for the
// label it names (a later command replaces it). A new label, or a clear
// display, ends the tags of the old one. Holds copies, no globals: the
// decoder keeps one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/byte_view.h"
#include "xpad/dlplus_command.h"

namespace korvane {

class DlPlusTracker {
public:
    // A label was completed, new or repeated; toggle is the T bit of its
    // segments. Returns the tags of a waiting command that names it.
    std::optional<DlPlusTags> on_label(ByteView label, int charset, bool toggle);
    // A DL Plus command was joined; link is its L bit.
    std::optional<DlPlusTags> on_command(ByteView command, bool link);
    // Clear display: there is no label until the next one.
    void on_clear();
    void reset() { *this = DlPlusTracker(); }

    // The label the tags returned last belong to.
    ByteView label() const { return ByteView(label_.bytes.data(), label_.length); }
    int charset() const { return charset_; }
    bool toggle() const { return toggle_; }

private:
    struct Copy {
        std::array<uint8_t, kDlPlusCommandMax> bytes{};
        size_t length = 0;
        bool held = false;
        bool same(ByteView v) const;
        void keep(ByteView v);
    };
    std::optional<DlPlusTags> report(ByteView command);

    Copy label_;
    int charset_ = 0;
    bool toggle_ = false;
    Copy pending_;  // a command naming another label
    bool pending_link_ = false;
    Copy reported_;  // the tags part of the command reported for the label
};

}  // namespace korvane
