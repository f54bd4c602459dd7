// The public header compiles on its own as C++, and its layout holds.
#include "korvane.h"

#include <gtest/gtest.h>

TEST(PublicHeader, RecordSizesMatchTheInterface) {
    EXPECT_EQ(sizeof(audio_property_t), 252u);
    EXPECT_EQ(sizeof(xpad_ci_t), 56u);
    EXPECT_EQ(sizeof(mot_object_t), sizeof(void *) == 4 ? 180u : 192u);
    EXPECT_EQ(sizeof(dls_buf), 130u);
    EXPECT_EQ(sizeof(mot_object_mngr_list), 10 * sizeof(mot_object_t));
}
