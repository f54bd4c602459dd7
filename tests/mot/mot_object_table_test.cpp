// The object table: slot setup, the round robin, body storage, the delivery
// test in its order, restart and end of decoding.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "common/alloc.h"
#include "korvane.h"
#include "mot/mot_header.h"
#include "mot/mot_object_table.h"
#include "mot_fixture.h"

namespace korvane::test {
namespace {

// What mot_decoder did with a header segment before any mot_decoder_init,
// observed before main() so that no test can have started the decoder.
struct BeforeInit {
    uint64_t allocations = 0;
    uint32_t header_sessions = 0;
    uint8_t index = 0;
    std::array<uint8_t, sizeof(mot_object_t)> slot1{};
    // Offers a complete, matching header and body, so an active decoder would have opened
    // sessions, taken a slot and allocated. The results are only recorded here, because gtest
    // checks belong in the test below.
    BeforeInit() {
        const uint64_t calls = seam::alloc_stats.calls;
        feed(kHeaderGroup, 7, 0, true, mot_header(5000, 2, 1));
        feed(kBodyGroup, 7, 0, true, pattern(5000, 1));
        allocations = seam::alloc_stats.calls - calls;
        // Counts the sessions of both lists, despite the field's name.
        header_sessions = header_list.count + body_list.count;
        index = mngr_list_index;
        // Slot 1 is the one a first new id would take, since the index moves from 0 to 1 before it
        // is used. The raw bytes are kept so that the comparison covers the entire struct.
        std::memcpy(slot1.data(), &mot_object_mngr_list[1], sizeof(mot_object_t));
    }
};
const BeforeInit before_init;

// Plain TEST instead of the fixture, as the check reads nothing but the snapshot. The slot must be
// all zero, which differs from a free slot after init, where the transport id is -1 and the mjd
// all ones.
TEST(MotBeforeInit, DecoderIgnoresItsInputUntilTheFirstInit) {
    EXPECT_EQ(before_init.allocations, 0u);
    EXPECT_EQ(before_init.header_sessions, 0u);
    EXPECT_EQ(before_init.index, 0);
    EXPECT_EQ(before_init.slot1, (std::array<uint8_t, sizeof(mot_object_t)>{}));
}

// Compares whole structs, with expected cleared by memset so that padding matches. A slot is free
// when its transport id is -1, its mjd is all ones and the rest is zero. The marker cannot be 0,
// because 0 is a valid transport id.
bool slot_is_free(const mot_object_t &slot) {
    mot_object_t expected;
    std::memset(&expected, 0, sizeof expected);
    expected.transport_id = -1;
    expected.time.mjd = 0xFFFFFFFFu;
    return std::memcmp(&slot, &expected, sizeof slot) == 0;
}

// A body copy as the table keeps them, for tests that fill a slot by hand.
uint8_t *heap_body(size_t n) {
    // Must come from mem_alloc: the table releases the body itself, and the live count checked in
    // TearDown has to balance.
    auto *p = static_cast<uint8_t *>(mem_alloc(n));
    std::memset(p, 0xD8, n);
    return p;
}

using TableTest = MotTest;

TEST_F(TableTest, InitLeavesEverySlotFreeAndKeepsTheIndex) {
    mot_add_object_mngr_list(1234)->body = heap_body(10);
    // Set to a value init would not produce by itself, so an index that was reset could not pass
    // unnoticed.
    mngr_list_index = 4;
    mot_decoder_init(record_delivery);  // a restart: the body is released, not leaked
    for (const mot_object_t &slot : mot_object_mngr_list) EXPECT_TRUE(slot_is_free(slot));
    EXPECT_EQ(mngr_list_index, 4);
    EXPECT_EQ(mot_response_callback_func, &record_delivery);
    EXPECT_EQ(header_list.mode, 0x1001u);
    EXPECT_EQ(body_list.mode, 0x1001u);
}

TEST_F(TableTest, NewTransportIdsTakeTheNextSlotInTurn) {
    // The index names the slot given out last and is advanced before use, so starting from 0 the
    // first new id lands in slot 1. Setting it here makes the test independent of earlier ones, as
    // init does not reset it.
    mngr_list_index = 0;
    EXPECT_EQ(mot_add_object_mngr_list(100), &mot_object_mngr_list[1]);
    EXPECT_EQ(mot_add_object_mngr_list(101), &mot_object_mngr_list[2]);
    EXPECT_EQ(mot_add_object_mngr_list(102), &mot_object_mngr_list[3]);
    EXPECT_EQ(mot_add_object_mngr_list(101), &mot_object_mngr_list[2]);
    EXPECT_EQ(mngr_list_index, 3) << "finding a slot does not move the index";
    EXPECT_EQ(mot_object_mngr_list[2].transport_id, 101);
    EXPECT_EQ(mot_add_object_mngr_list(0), &mot_object_mngr_list[4]) << "id 0 is an id like any other";
}

TEST_F(TableTest, TheEleventhNewIdTakesTheFirstIdsSlotAndEndsItsSessions) {
    // Puts id 500 into slot 9, the end of the table. The following nine ids then take slots 0 to
    // 8, which runs the wrap from 9 to 0.
    mngr_list_index = 8;
    // Not flagged last, so the header session stays open. The body is complete and joined, which
    // gives the takeover both a pending session and a kept body to clean up.
    feed(kHeaderGroup, 500, 0, false, pattern(10, 1));
    feed(kBodyGroup, 500, 0, true, pattern(300, 2));
    mot_object_t *first = slot_of(500);
    ASSERT_EQ(first, &mot_object_mngr_list[9]);
    ASSERT_NE(first->body, nullptr) << "a body without header is kept";
    const int64_t live_with_500 = seam::alloc_stats.live;
    for (uint16_t id = 501; id <= 509; ++id) mot_add_object_mngr_list(id);
    EXPECT_EQ(mngr_list_index, 8) << "wrapped from 9 to 0 and on";
    EXPECT_EQ(slot_of(500), first) << "ten ids: still held";
    EXPECT_NE(session_of(header_list, 500), nullptr);

    // The eleventh id advances the index from 8 to 9. The old object must go completely: sessions
    // left behind would mix their segments with a later object that reuses id 500.
    EXPECT_EQ(mot_add_object_mngr_list(510), first);
    EXPECT_EQ(slot_of(500), nullptr);
    EXPECT_EQ(first->transport_id, 510);
    EXPECT_EQ(first->body, nullptr);
    EXPECT_EQ(session_of(header_list, 500), nullptr);
    EXPECT_EQ(session_of(body_list, 500), nullptr);
    EXPECT_EQ(header_list.count + body_list.count, 0u);
    // 1 body + 2 session records + 2 segment records + 2 byte blocks = 7. The ids added in between
    // allocated nothing, so the count taken before them still serves.
    EXPECT_EQ(seam::alloc_stats.live, live_with_500 - 7) << "body, two sessions, two segments and their bytes";
}

TEST_F(TableTest, ClearingReturnsTheIdAndLeavesTheSlotFree) {
    mngr_list_index = 0;
    mot_add_object_mngr_list(42)->body = heap_body(8);
    // The argument is the slot's index and the result the transport id it held. Clearing it again
    // returns the free marker -1, so the call can be repeated.
    EXPECT_EQ(mot_clear_object(1), 42);
    EXPECT_TRUE(slot_is_free(mot_object_mngr_list[1]));
    EXPECT_EQ(mot_clear_object(1), -1);
}

// The first row meets each condition, and the rejected rows each break one of them. The header
// fields are set directly, without decoding, which also allows values a real header cannot carry,
// such as subtype 0x201: masked to nine bits it is 1, so the type is 1025.
TEST_F(TableTest, DeliveryTestsEveryConditionInOrder) {
    struct Row {
        const char *note;
        bool body;
        uint16_t header_size;
        uint32_t body_size;
        uint8_t delivered;
        uint32_t mjd;
        uint8_t type;
        uint16_t subtype;
        bool expect;
    };
    const Row rows[] = {
        {"all hold", true, 7, 100, 0, 0xFFFFFFFF, 2, 1, true},
        {"no body", false, 7, 100, 0, 0xFFFFFFFF, 2, 1, false},
        {"no header size", true, 0, 100, 0, 0xFFFFFFFF, 2, 1, false},
        {"no body size", true, 7, 0, 0, 0xFFFFFFFF, 2, 1, false},
        {"already delivered", true, 7, 100, 255, 0xFFFFFFFF, 2, 1, false},
        {"a date, not now", true, 7, 100, 0, 58000, 2, 1, false},
        {"PNG (1027)", true, 7, 100, 0, 0xFFFFFFFF, 2, 3, false},
        {"header update (2560)", true, 7, 100, 0, 0xFFFFFFFF, 5, 0, false},
        {"subtype 0x201 counts as 1 in the low 9 bits", true, 7, 100, 0, 0xFFFFFFFF, 2, 0x201, true},
    };
    // Nine rows fit into the ten slots, so no row pushes out an earlier one, and each id starts
    // with a clean slot.
    int id = 1;
    for (const Row &row : rows) {
        deliveries.clear();
        mot_object_t *slot = mot_add_object_mngr_list(id);
        // Allocated, because the slot owns its body and will release it. The length is set to 100
        // in either case, so the row without a body is decided by the pointer.
        slot->body = row.body ? heap_body(100) : nullptr;
        slot->body_length = 100;
        slot->header_core = {row.body_size, row.header_size, row.type, row.subtype};
        slot->delivered = row.delivered;
        slot->time.mjd = row.mjd;
        mot_deliver_object(id);
        ASSERT_EQ(deliveries.size(), row.expect ? 1u : 0u) << row.note;
        if (row.expect) {
            EXPECT_EQ(slot->delivered, 255) << row.note;
            EXPECT_EQ(deliveries[0].event, RESPONSE_MOT_OBJECT);
            EXPECT_EQ(deliveries[0].arg1, 0);
            EXPECT_EQ(deliveries[0].arg2, 0);
            EXPECT_EQ(deliveries[0].length, 100);
            EXPECT_EQ(deliveries[0].data, slot->body);
        } else {
            // A refused delivery must leave the mark as it was, 0 or 255. Setting it anyway would
            // block the object once the missing condition is met.
            EXPECT_EQ(slot->delivered, row.delivered) << row.note;
        }
        ++id;
    }
}

TEST_F(TableTest, WithoutCallbackTheObjectIsStillMarkedDelivered) {
    // SetUp installed the recorder, so it is taken out here. Header and body sizes are both 100,
    // which lets mot_store_body go as far as the delivery.
    mot_response_callback_func = nullptr;
    mot_object_t *slot = mot_add_object_mngr_list(3);
    slot->header_core = {100, 7, 2, 1};
    mot_store_body(pattern(100, 3).data(), 100, 3);
    EXPECT_EQ(slot->delivered, 255);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(TableTest, ABodyIsKeptUntilItsHeaderComesAndDeliveredOnce) {
    const std::vector<uint8_t> body = pattern(5000, 7);
    mot_store_body(body.data(), 5000, 7);
    mot_object_t *slot = slot_of(7);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->body_length, 5000u);
    ASSERT_NE(slot->body, nullptr);
    EXPECT_NE(slot->body, body.data()) << "the slot keeps a copy";
    EXPECT_TRUE(deliveries.empty());

    // The temporary header vector lives until the end of this full expression, so the view stays
    // valid during the call but could not be kept for later.
    mot_decode_header(ByteView(mot_header(5000, 2, 1).data(), 7), 7);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].length, 5000);
    EXPECT_EQ(deliveries[0].data, slot->body);
    EXPECT_EQ(deliveries[0].bytes, body);

    // Same length but other bytes, so a replaced body would be seen in the comparison. The host
    // may still be using the buffer it was given.
    mot_store_body(pattern(5000, 8).data(), 5000, 7);
    EXPECT_EQ(std::vector<uint8_t>(slot->body, slot->body + 5000), body) << "a delivered body is not replaced";
    const std::vector<uint8_t> header = mot_header(5000, 2, 1);
    mot_decode_header(ByteView(header.data(), header.size()), 7);
    EXPECT_EQ(deliveries.size(), 1u) << "neither a second body nor a repeated header delivers again";
}

TEST_F(TableTest, HeaderFirstThenBodyDeliversFromTheBody) {
    const std::vector<uint8_t> header = mot_header(5000, 2, 1);
    mot_decode_header(ByteView(header.data(), header.size()), 7);
    EXPECT_TRUE(deliveries.empty());
    const std::vector<uint8_t> body = pattern(5000, 7);
    mot_store_body(body.data(), 5000, 7);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].bytes, body);
    EXPECT_EQ(deliveries[0].data, slot_of(7)->body);
}

TEST_F(TableTest, ABodyOfAnotherSizeDiscardsTheKeptBody) {
    mot_object_t *slot = mot_add_object_mngr_list(7);
    // Written by hand, with 7 as the size of a header without parameters. It makes 5000 the size a
    // body has to match.
    slot->header_core = {5000, 7, 2, 1};
    slot->time.mjd = 58000;  // held back, so the first body stays undelivered
    mot_store_body(pattern(5000, 1).data(), 5000, 7);
    ASSERT_NE(slot->body, nullptr);
    mot_store_body(pattern(4000, 2).data(), 4000, 7);
    // The second body contradicts the header, and the first is dropped along with it. As
    // body_length keeps its old value, it is the pointer that tells whether a body is there.
    EXPECT_EQ(slot->body, nullptr);
    EXPECT_EQ(slot->body_length, 5000u) << "the length keeps its value";
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(TableTest, AFailedBodyCopyLeavesTheSlotAsItWas) {
    const std::vector<uint8_t> body = pattern(300, 1);
    mot_store_body(body.data(), 300, 7);
    mot_object_t *slot = slot_of(7);
    uint8_t *const kept = slot->body;
    // Makes the next allocation fail. The setting needs no reset, because the call counter passes
    // the chosen number and later requests succeed again.
    seam::alloc_stats.fail_at = seam::alloc_stats.calls + 1;
    mot_store_body(pattern(200, 2).data(), 200, 7);  // no header yet: would replace
    // The old body may be released only after the new buffer has been obtained. Otherwise a failed
    // copy would lose it or leave a dangling pointer.
    EXPECT_EQ(slot->body, kept);
    EXPECT_EQ(slot->body_length, 300u);

    slot->header_core = {300, 7, 2, 1};
    seam::alloc_stats.fail_at = seam::alloc_stats.calls + 1;
    // The kept body would fit the header, but delivery is tied to a successful store. The object
    // stays unmarked, so the repeat below can deliver it.
    mot_store_body(body.data(), 300, 7);  // sizes equal: would deliver
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(slot->delivered, 0);
    mot_store_body(body.data(), 300, 7);
    ASSERT_EQ(deliveries.size(), 1u) << "the next copy of the body delivers";
    EXPECT_EQ(deliveries[0].bytes, body);
}

TEST_F(TableTest, ContentTypeValue) {
    struct Row {
        uint8_t type;
        uint16_t subtype;
        int value;
    };
    // The subtype is cut to nine bits, the type is not cut at all: 0x3FF becomes 0x1FF, giving
    // 1535, while type 0xFF gives 130560.
    const Row rows[] = {
        {2, 1, 1025}, {5, 0, 2560}, {2, 3, 1027}, {2, 0x3FF, (2 << 9) | 0x1FF}, {0xFF, 0, 0xFF << 9},
    };
    for (const Row &row : rows) {
        const mot_header_core_t core{0, 0, row.type, row.subtype};
        EXPECT_EQ(mot_get_content_type(&core), row.value) << int(row.type) << "/" << row.subtype;
    }
}

TEST_F(TableTest, ExitReleasesEverythingAndWithdrawsTheCallback) {
    // Three different leftovers for the exit to release: a joined header without a body, a body
    // series still open, and a joined body without a header.
    feed(kHeaderGroup, 1, 0, true, mot_header(300, 2, 1));
    feed(kBodyGroup, 2, 0, false, pattern(300, 2));
    feed(kBodyGroup, 3, 0, true, pattern(300, 3));
    ASSERT_NE(header_list.count + body_list.count, 0u);
    mot_decoder_exit();
    EXPECT_EQ(header_list.count, 0u);
    EXPECT_EQ(body_list.count, 0u);
    for (const mot_object_t &slot : mot_object_mngr_list) EXPECT_TRUE(slot_is_free(slot));
    EXPECT_EQ(mot_response_callback_func, nullptr);
    // Checked here as well as in TearDown, because the feeds below allocate again. TearDown then
    // calls mot_decoder_exit a second time, which has to release those blocks too.
    EXPECT_EQ(seam::alloc_stats.live, live_at_start_);

    // still decoding afterwards, without callbacks
    feed(kHeaderGroup, 9, 0, true, mot_header(300, 2, 1));
    feed(kBodyGroup, 9, 0, true, pattern(300, 9));
    ASSERT_NE(slot_of(9), nullptr);
    // After an exit the decoder still works, unlike before the first init. The object is marked
    // delivered although there is no callback to receive it.
    EXPECT_EQ(slot_of(9)->delivered, 255);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(TableTest, ASecondInitReleasesWhatTheFirstHeld) {
    feed(kHeaderGroup, 1, 0, true, mot_header(300, 2, 1));
    feed(kBodyGroup, 1, 0, true, pattern(300, 1));
    // Segment 1 without segment 0 leaves an unfinished session, next to the complete and delivered
    // object of id 1.
    feed(kBodyGroup, 2, 1, false, pattern(300, 2));
    // Makes sure something is held at this point, since the equality after the restart would prove
    // nothing otherwise.
    ASSERT_GT(seam::alloc_stats.live, live_at_start_);
    mot_decoder_init(record_delivery);
    EXPECT_EQ(seam::alloc_stats.live, live_at_start_);
    EXPECT_EQ(header_list.count + body_list.count, 0u);
}

}  // namespace
}  // namespace korvane::test
