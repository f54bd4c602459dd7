// DL Plus commands (ETSI TS 102 980, 7) in dynamic label command segments
// (ETSI EN 300 401, 7.4.5.2, command 0010).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/encode/label_markup.h"

namespace korvane::encode {

// A tags command (CId 0): item toggle, item running, one to four tags with
// start and length markers (length marker = characters - 1). Without tags it
// carries one DUMMY tag. Markers above 127 are sent as 127.
std::vector<uint8_t> pad_dlplus_tags_command(bool item_toggle, bool item_running, const std::vector<LabelTag> &tags);

// The command in segments of up to 16 command bytes, each with the command
// toggle, the link bit (the toggle of the label it belongs to) and its CRC.
std::vector<std::vector<uint8_t>> pad_dlplus_segments(const std::vector<uint8_t> &command, bool toggle, bool link);

}  // namespace korvane::encode
