// The C++ header compiles on its own, first in its translation unit.
#include <gtest/gtest.h>

#include "korvane.hpp"

TEST(PublicCppHeader, StandsAlone) { EXPECT_FALSE(korvane::Decoder(korvane::Decoder::Events{}).property() == nullptr); }
