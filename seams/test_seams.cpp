// The test seams' storage; compiled into korvane_internal only.
#include "seams/test_seams.h"

namespace korvane::seam {

thread_local AllocStats alloc_stats;
log_spy_t log_spy = nullptr;
route_spy_t route_spy = nullptr;
dg_spy_t dg_spy = nullptr;
mot_spy_t mot_spy = nullptr;

}  // namespace korvane::seam
