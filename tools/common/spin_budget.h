// How long one waiting thread spins for another before it sleeps, learnt
// from its waits: a wait that outlasts the spin halves it (to no less than
// a tenth of the most), one that ends within it doubles it again (to no
// more than the most). On a machine with cores to spare, the waits of a
// decode end within some 100 us and the spin stays at its most. On one
// without (other processes, several decodes at once, a host that runs a
// virtual machine's cores in turns), the thread waited for runs late, waits
// outlast the spin, and the spinning gives back the cores the working
// threads need.
#pragma once

#include <algorithm>
#include <chrono>

namespace korvane::tool {

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

class SpinBudget {
public:
    explicit SpinBudget(std::chrono::microseconds most) : most_(most), now_(most) {}

    // Spins until ready() (true) or the budget has passed (then ready()).
    template <typename Ready>
    bool spin(Ready ready) {
        const auto since = std::chrono::steady_clock::now();
        for (unsigned spins = 1;; ++spins) {
            if (ready()) {
                now_ = std::min(most_, now_ * 2);
                return true;
            }
            spin_pause();
            if ((spins & 255) == 0 && std::chrono::steady_clock::now() - since > now_) {
                now_ = std::max(most_ / 10, now_ / 2);
                return ready();
            }
        }
    }
    std::chrono::microseconds budget() const { return now_; }

private:
    std::chrono::microseconds most_;
    std::chrono::microseconds now_;
};

}  // namespace korvane::tool
