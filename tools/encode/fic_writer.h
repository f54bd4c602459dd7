// The FIC of a written ensemble (EN 300 401, 5.2 and 6): FIG 0/0 in every
// fourth frame, and a carousel of FIG 0/1 (sub-channel organisation), 0/2
// (services and their audio components), 0/13 (the slideshow as user
// application in X-PAD), 1/0 and 1/1 (ensemble and service labels) filling
// the three FIBs of each frame. FIGs are whole inside a FIB; a FIB ends
// with the end marker 0xFF and zeros, and its CRC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::tool {

struct FicLabel {
    int charset = 0;                  // 0 EBU Latin, 15 UTF-8
    std::array<uint8_t, 16> bytes{};  // padded with spaces
    uint16_t short_mask = 0;
};

struct FicSubchannelEntry {
    uint8_t id = 0;
    uint16_t start_cu = 0;
    bool uep = false;
    int uep_index = 0;  // short form: row of the UEP table
    int option = 0;     // long form (EEP): option, level from 1, size
    int level = 0;
    uint16_t size_cu = 0;
};

struct FicServiceEntry {
    uint16_t sid = 0;
    uint8_t ascty = 0;  // 0 DAB, 63 DAB+
    uint8_t subchannel = 0;
    int xpad_app_type = 12;  // slideshow in FIG 0/13; -1: not signalled
    FicLabel label;
};

struct FicPlan {
    uint16_t eid = 0;
    FicLabel label;
    std::vector<FicSubchannelEntry> subchannels;
    std::vector<FicServiceEntry> services;
};

class FicWriter {
public:
    static constexpr size_t kFibs = 3;  // mode I
    static constexpr size_t kFibBytes = 32;

    // A new configuration: the carousel starts over.
    void set_plan(const FicPlan &plan);
    // The 96 bytes of FIC for the frame of this CIF count (0 to 4999).
    void write(uint16_t cif_count, uint8_t *out);

private:
    std::vector<std::vector<uint8_t>> carousel_;
    size_t next_ = 0;
    uint16_t eid_ = 0;
};

}  // namespace korvane::tool
