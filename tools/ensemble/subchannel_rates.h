// Bit rate and protection of a sub-channel from its organisation in FIG 0/1
// (EN 300 401, 6.2.1): the short form names a row of the table of UEP
// profiles (table 8), the long form gives EEP option, level and size.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::tool {

struct UepProfile {
    uint16_t size_cu;
    uint8_t level;  // protection level 1 to 5
    uint16_t kbps;
};

// Row index (0 to 63) of the UEP table; nullptr outside it.
const UepProfile *uep_profile(int index);
// The row for a bit rate and level, or -1 when the table has none.
int uep_index(int kbps, int level);

// EEP: option 0 (set A, levels 1-A to 4-A, n x 8 kbit/s) and option 1 (set B,
// levels 1-B to 4-B, n x 32 kbit/s). Bit rate of a sub-channel of size_cu
// capacity units, or 0 when the size is not a multiple the level allows.
int eep_kbps(int option, int level, int size_cu);
// Size in capacity units of an EEP sub-channel, 0 when the rate does not fit.
int eep_size_cu(int option, int level, int kbps);

// "UEP 3", "EEP 3-A", "EEP 2-B"; level counts from 1.
std::string protection_name(bool uep, int option, int level);

}  // namespace korvane::tool
