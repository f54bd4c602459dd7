/*
 * Converts between the size of a sub-channel in CU, its protection and its bit rate. UEP goes
 * through a fixed table searched by index or by rate and level; EEP is computed from CUs per rate
 * step, with eep_kbps() and eep_size_cu() as inverses of each other. Combinations that do not
 * exist give nullptr, -1 or 0, which callers must tell from real results.
 */
#include "tools/ensemble/subchannel_rates.h"

#include <array>

namespace korvane::tool {

namespace {

// EN 300 401, table 8: size in CU, protection level, bit rate, by index.
constexpr std::array<UepProfile, 64> kUep = {{
    {16, 5, 32},   {21, 4, 32},   {24, 3, 32},   {29, 2, 32},   {35, 1, 32},   {24, 5, 48},   {29, 4, 48},
    {35, 3, 48},   {42, 2, 48},   {52, 1, 48},   {29, 5, 56},   {35, 4, 56},   {42, 3, 56},   {52, 2, 56},
    {32, 5, 64},   {42, 4, 64},   {48, 3, 64},   {58, 2, 64},   {70, 1, 64},   {40, 5, 80},   {52, 4, 80},
    {58, 3, 80},   {70, 2, 80},   {84, 1, 80},   {48, 5, 96},   {58, 4, 96},   {70, 3, 96},   {84, 2, 96},
    {104, 1, 96},  {58, 5, 112},  {70, 4, 112},  {84, 3, 112},  {104, 2, 112}, {64, 5, 128},  {84, 4, 128},
    {96, 3, 128},  {116, 2, 128}, {140, 1, 128}, {80, 5, 160},  {104, 4, 160}, {116, 3, 160}, {140, 2, 160},
    {168, 1, 160}, {96, 5, 192},  {116, 4, 192}, {140, 3, 192}, {168, 2, 192}, {208, 1, 192}, {116, 5, 224},
    {140, 4, 224}, {168, 3, 224}, {208, 2, 224}, {232, 1, 224}, {128, 5, 256}, {168, 4, 256}, {192, 3, 256},
    {232, 2, 256}, {280, 1, 256}, {160, 5, 320}, {208, 4, 320}, {280, 2, 320}, {192, 5, 384}, {280, 3, 384},
    {416, 1, 384},
}};

// CUs per step of bit rate, by option and level (EN 300 401, 6.2.1): set A
// per 8 kbit/s, set B per 32 kbit/s.
constexpr int kEepCuPerStep[2][4] = {{12, 8, 6, 4}, {27, 21, 18, 15}};
constexpr int kEepKbpsPerStep[2] = {8, 32};

}  // namespace

const UepProfile *uep_profile(int index) {
    return index >= 0 && index < static_cast<int>(kUep.size()) ? &kUep[static_cast<size_t>(index)] : nullptr;
}

// Not every pair exists: 64 kbit/s at level 3 gives index 16, but 56 kbit/s at level 1 gives -1.
int uep_index(int kbps, int level) {
    for (size_t i = 0; i < kUep.size(); ++i)
        if (kUep[i].kbps == kbps && kUep[i].level == level) return static_cast<int>(i);
    return -1;
}

int eep_kbps(int option, int level, int size_cu) {
    if (option < 0 || option > 1 || level < 1 || level > 4 || size_cu <= 0) return 0;
    const int per = kEepCuPerStep[option][level - 1];
    // Only whole steps name a rate: in set A at level 3, 72 CU are 12 steps of 6 and give 96
    // kbit/s, while 73 give 0.
    if (size_cu % per != 0) return 0;
    return size_cu / per * kEepKbpsPerStep[option];
}

int eep_size_cu(int option, int level, int kbps) {
    if (option < 0 || option > 1 || level < 1 || level > 4 || kbps <= 0) return 0;
    if (kbps % kEepKbpsPerStep[option] != 0) return 0;
    // Dividing first loses nothing after the check above: 96 kbit/s in set A at level 3 is 12
    // steps, so 72 CU.
    return kbps / kEepKbpsPerStep[option] * kEepCuPerStep[option][level - 1];
}

std::string protection_name(bool uep, int option, int level) {
    if (uep) return "UEP " + std::to_string(level);
    return "EEP " + std::to_string(level) + (option == 1 ? "-B" : "-A");
}

}  // namespace korvane::tool
