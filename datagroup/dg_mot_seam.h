// Test seam at the hand-off from the data group parser to the MOT decoder:
// korvane::seam::mot_spy, kept with the other seams.
#pragma once

#include "seams/test_seams.h"
