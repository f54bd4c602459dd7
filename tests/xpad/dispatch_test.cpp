// xpad_app_decode acts on application types 1, 2, 3, 12 and 13 only.
#include "xpad_fixture.h"

namespace korvane::test {
namespace {

class Dispatch : public XpadTest {};

TEST_F(Dispatch, OtherApplicationTypesChangeNothing) {
    // A label and a data group under way, a label delivered.
    feed(2, segment(kOnly, 0, text("Hi")));
    feed(2, segment(kFirst, 0, text("Radio ")));
    feed(1, indicator(40));
    // 10 of 40 bytes, so the 48-byte field below would complete this data group if its type were
    // accepted.
    feed(12, Bytes(10, 0x33));
    const dls_label_t label = xpad_dls_label;
    const dgli_t dgli = xpad_dgli;
    const xpad_dg_t dg = xpad_dg;
    deliveries().clear();

    // Each field would change something under an accepted type: a whole label, the segment that
    // ends the label under way, an indicator, and data group bytes.
    const Bytes fields[] = {segment(kOnly, 0, text("Other")), segment(kLast, 1, text("Seven")), indicator(8),
                            Bytes(48, 0x77)};
    // The large values catch a type cut to fewer bits: 258 is 2 in its low eight bits, and 33 is 1
    // in its low five.
    for (uint32_t type : {0u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 14u, 15u, 16u, 31u, 33u, 255u, 258u, 0xFFFFFFFFu}) {
        for (const Bytes &f : fields) {
            for (int mode : {DGLI_WHOLE, DGLI_HEAD, DGLI_TAIL}) feed(type, f, mode);
        }
    }
    EXPECT_TRUE(deliveries().empty());
    EXPECT_TRUE(handed_groups().empty());
    EXPECT_EQ(std::memcmp(&label, &xpad_dls_label, sizeof label), 0);
    EXPECT_EQ(std::memcmp(&dgli, &xpad_dgli, sizeof dgli), 0);
    EXPECT_EQ(std::memcmp(&dg, &xpad_dg, sizeof dg), 0);
    // Three bytes, to include the terminating zero.
    EXPECT_EQ(std::memcmp(dls_buf, "Hi", 3), 0);
}

TEST_F(Dispatch, LabelAndDataGroupFieldsReachTheirDecoders) {
    feed(1, indicator(6));
    feed(2, segment(kOnly, 0, text("Hi")));
    feed(13, Bytes(6, 0x42));
    EXPECT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(handed_groups().size(), 1u);
}

}  // namespace
}  // namespace korvane::test
