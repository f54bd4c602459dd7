// What the FIC says about an ensemble, as far as a PAD decoder needs it:
// the ensemble's identity and label, the sub-channels (start, size,
// protection, bit rate), the programme services with their components,
// labels and slideshow application type. Built by FicParser; bounded in
// size whatever the FIC carries.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace korvane::tool {

// At most this many programme services are kept; more are counted and ignored.
constexpr size_t kMaxServices = 256;
// Components of one service (FIG 0/2: a 4-bit count).
constexpr size_t kMaxComponents = 15;

// A FIG 1 label (EN 300 401, 8.1.13) and, when sent, its FIG 2 extension.
struct EnsembleLabel {
    bool present = false;
    int charset = 0;
    std::array<uint8_t, 16> bytes{};
    uint16_t short_mask = 0;
    std::string extended;  // UTF-8 from FIG 2, already checked; empty when none

    // The label in UTF-8 without trailing spaces (the FIG 2 label when
    // there is one), control characters replaced.
    std::string text() const;
    // The characters the short-label flags pick.
    std::string short_text() const;
};

struct Subchannel {
    uint8_t id = 0;
    uint16_t start_cu = 0;
    uint16_t size_cu = 0;
    bool uep = false;
    int option = 0;          // EEP: 0 set A, 1 set B
    int level = 0;           // from 1
    int kbps = 0;            // 0 when the organisation names no known rate
    uint64_t last_seen = 0;  // frame

    std::string protection() const;
};

struct ServiceComponent {
    uint8_t tmid = 0;   // 0: MSC stream audio
    uint8_t ascty = 0;  // audio service component type: 0 DAB, 63 DAB+
    uint8_t subchannel = 0;
    bool primary = false;
    bool ca = false;
};

struct Service {
    uint16_t sid = 0;
    std::array<ServiceComponent, kMaxComponents> components{};
    size_t component_count = 0;
    EnsembleLabel label;
    // X-PAD application type of the MOT slideshow (FIG 0/13 of the primary
    // component), -1 when not signalled.
    int slideshow_app_type = -1;
    uint64_t last_seen = 0;  // frame of its last FIG 0/2

    // The primary audio component in stream mode, or nullptr.
    const ServiceComponent *primary_audio() const;
};

struct Ensemble {
    bool known = false;  // FIG 0/0 seen
    uint16_t eid = 0;
    uint16_t cif_count = 0;
    EnsembleLabel label;
    std::map<uint8_t, Subchannel> subchannels;
    std::map<uint16_t, Service> services;
    uint64_t services_ignored = 0;  // beyond kMaxServices
    uint64_t erasures = 0;          // services and sub-channels dropped so far

    // Every service has a label and its primary sub-channel's organisation.
    bool complete() const;
    // Drops services and sub-channels the FIC has not named since frame
    // (a reconfiguration took them away).
    void forget_older_than(uint64_t frame);
};

// "DAB" or "DAB+" by ASCTy; "audio type N" for others.
std::string codec_name(int ascty);

}  // namespace korvane::tool
