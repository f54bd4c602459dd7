// The segment store on lists of the test's own: ordering, replacement,
// completeness, joining, deletion, and what an allocation failure leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/alloc.h"
#include "korvane.h"
#include "mot/mot_segment_store.h"
#include "mot_fixture.h"

namespace korvane::test {
namespace {

// Follows the next links from the head instead of trusting count, so a comparison with the result
// checks both the linkage and the order.
std::vector<uint32_t> keys(const ordered_list_t &list) {
    std::vector<uint32_t> out;
    for (const ordered_node_t *n = list.first; n != nullptr; n = n->next) out.push_back(n->key);
    return out;
}

// The cast works because the list node stands at the start of mot_segment_t. A number that is not
// in the list gives null. The same search serves both session lists and the segment list inside a
// session.
mot_segment_t *segment_of(mot_session_t *session, uint16_t number) {
    return reinterpret_cast<mot_segment_t *>(mot_search_session(&session->segments, number));
}

// A session list of the test's own, freed with everything in it at the end.
class StoreTest : public ::testing::Test {
protected:
    // A fail_at of 0 means that no allocation is made to fail. The live count is taken before the
    // test allocates, so TearDown can require the same value.
    void SetUp() override {
        seam::alloc_stats.fail_at = 0;
        live_at_start_ = seam::alloc_stats.live;
        mot_list_init(&list_);
    }
    // Failure injection is switched off before the cleanup. Sessions are then removed from the
    // head by key until the count is zero, and each removal has to free the session's segments
    // too, or the live count would not return to its start.
    void TearDown() override {
        seam::alloc_stats.fail_at = 0;
        while (list_.count != 0) mot_remove_element(&list_, static_cast<uint16_t>(list_.first->key));
        EXPECT_EQ(seam::alloc_stats.live, live_at_start_);
    }
    // The session is looked up by id after the insertion, so a failed insertion shows as null, or
    // as a session that already had this id.
    mot_session_t *make_session(uint16_t id) {
        mot_insert_element(&list_, id);
        return session_of(list_, id);
    }
    // Stores segments of the given numbers and lengths, bytes from pattern().
    mot_session_t *with_segments(uint16_t id, const std::vector<std::pair<uint16_t, uint16_t>> &segments) {
        // The pattern is seeded with the segment number, so a test can rebuild the contents:
        // segment 4 of length 100 holds pattern(100, 4). The vector passed in is a temporary that
        // is gone after the call, so the store must have copied the bytes.
        mot_session_t *s = make_session(id);
        for (auto [number, length] : segments)
            mot_add_session(s, number, pattern(length, static_cast<uint8_t>(number)).data(), length);
        return s;
    }
    ordered_list_t list_{};
    int64_t live_at_start_ = 0;
};

TEST_F(StoreTest, SessionsStandInTransportIdOrderAndAreFoundUnderBothNames) {
    // Inserted out of order on purpose: 7 first, then 3 before it, then 5 between the two, which
    // covers the head and a middle place.
    for (uint16_t id : {7, 3, 5}) ASSERT_NE(mot_insert_element(&list_, id), nullptr);
    EXPECT_EQ(keys(list_), (std::vector<uint32_t>{3, 5, 7}));
    EXPECT_EQ(list_.mode, 0x1001u);
    mot_session_t *five = session_of(list_, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->transport_id, 5);
    EXPECT_EQ(five->state, MOT_SESSION_NEW);
    EXPECT_EQ(five->total_size, 0u);
    EXPECT_EQ(five->segments.mode, 0x1001u);
    // The search returns the node inside the session, not a separate record.
    EXPECT_EQ(mot_search_element(&list_, 5), &five->link);
    EXPECT_EQ(mot_search_session(&list_, 4), nullptr);
    // Through volatile: a compiler may assume two named functions differ.
    void *volatile search_session = reinterpret_cast<void *>(&mot_search_session);
    void *volatile search_element = reinterpret_cast<void *>(&mot_search_element);
    EXPECT_EQ(search_session, search_element) << "one function under two names";
}

// The node's key is wider than the 16-bit value it is compared with. The low half of 0x10007 is 7,
// so a comparison cut to 16 bits would wrongly match.
TEST_F(StoreTest, MatchKeyComparesTheWholeKeyWithTheZeroExtendedValue) {
    ordered_node_t node{};
    uint16_t key = 7;
    node.key = 7;
    EXPECT_EQ(mot_match_key(&node, &key), 1);
    node.key = 0x10007;  // does not fit 16 bits: never matches
    EXPECT_EQ(mot_match_key(&node, &key), 0);
    // With the top bit set, a sign-extended 0xFFFF would become 0xFFFFFFFF and miss the key, so
    // this row pins the zero extension.
    key = 0xFFFF;
    node.key = 0xFFFF;
    EXPECT_EQ(mot_match_key(&node, &key), 1);
}

TEST_F(StoreTest, SegmentsAreHeldInNumberOrderAndJoinedInIt) {
    // Stored as 2, 0, 1 with 10, 20 and 30 bytes. The joined result must be the 20 bytes of number
    // 0, then 30, then 10, 60 in all.
    mot_session_t *s = with_segments(1, {{2, 10}, {0, 20}, {1, 30}});
    EXPECT_EQ(keys(s->segments), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(s->total_size, 60u);
    EXPECT_EQ(mot_check_session(s), 0) << "state 0";
    // All the numbers were present before, yet the check said no. Only the state differs now, so
    // it is the state that lets the check succeed.
    s->state = MOT_SESSION_LAST_SEEN;
    ASSERT_EQ(mot_check_session(s), 1);
    // The join is given no buffer size, so the caller must provide at least total_size bytes. This
    // is why total_size has to stay exact through every replacement and deletion.
    std::vector<uint8_t> joined(s->total_size);
    mot_concat_segments(s, joined.data());
    std::vector<uint8_t> expected = pattern(20, 0);
    for (auto part : {pattern(30, 1), pattern(10, 2)}) expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(joined, expected);
}

// Numbers must run from 0 without a gap. With 0 and 2 stored the highest asks for three segments
// and two are there; with only 1 stored, number 0 is missing. An already joined session answers no
// as well, so it is not reported complete a second time.
TEST_F(StoreTest, CompletenessNeedsLastSeenAndEveryNumberUpToTheHighest) {
    struct Row {
        const char *note;
        std::vector<uint16_t> numbers;
        int32_t state;
        int complete;
    };
    const Row rows[] = {
        {"0 and 2 in state 2: 1 missing", {0, 2}, MOT_SESSION_LAST_SEEN, 0},
        {"0 to 2 in state 2", {0, 1, 2}, MOT_SESSION_LAST_SEEN, 1},
        {"only 0 in state 2", {0}, MOT_SESSION_LAST_SEEN, 1},
        {"only 1 in state 2", {1}, MOT_SESSION_LAST_SEEN, 0},
        {"0 to 2, last not seen", {0, 1, 2}, MOT_SESSION_RECEIVING, 0},
        {"0 to 2, new", {0, 1, 2}, MOT_SESSION_NEW, 0},
        {"0 to 2, already joined", {0, 1, 2}, MOT_SESSION_JOINED, 0},
        {"no segment in state 2", {}, MOT_SESSION_LAST_SEEN, 0},
    };
    // Each row gets a session of its own from id 100 upwards, so no row sees another's segments,
    // and TearDown frees them all.
    uint16_t id = 100;
    for (const Row &row : rows) {
        std::vector<std::pair<uint16_t, uint16_t>> segments;
        for (uint16_t n : row.numbers) segments.push_back({n, 4});
        mot_session_t *s = with_segments(id++, segments);
        // The state is set by hand after the segments are in, which tests the check apart from the
        // code that moves a session through its states.
        s->state = row.state;
        EXPECT_EQ(mot_check_session(s), row.complete) << row.note;
    }
}

TEST_F(StoreTest, ARepeatedSegmentIsIgnoredOrReplacedInPlace) {
    // The lengths add up to 50 + 100 + 70 = 220. Segment 4 stands between two neighbours, so a
    // replacement that moved it in the list would show in the key order.
    mot_session_t *s = with_segments(9, {{3, 50}, {4, 100}, {5, 70}});
    ASSERT_EQ(s->total_size, 220u);
    mot_segment_t *four = segment_of(s, 4);
    // The address is kept so that the steps below can tell a buffer written in place from a new
    // one.
    uint8_t *const old_data = four->data;

    // identical bytes: no change, null
    EXPECT_EQ(mot_add_session(s, 4, pattern(100, 4).data(), 100), nullptr);
    EXPECT_EQ(four->data, old_data);
    EXPECT_EQ(s->total_size, 220u);

    // same length, other bytes: copied over the old ones, the data returned
    const std::vector<uint8_t> other = pattern(100, 44);
    EXPECT_EQ(mot_add_session(s, 4, other.data(), 100), old_data);
    EXPECT_EQ(std::vector<uint8_t>(four->data, four->data + 100), other);
    EXPECT_EQ(s->total_size, 220u);

    // 80 bytes where it had 100: total drops by 20, place and key kept
    const std::vector<uint8_t> shorter = pattern(80, 45);
    void *result = mot_add_session(s, 4, shorter.data(), 80);
    // The result is compared with the pointer read after the call, because a different length may
    // bring a new buffer. The old address is no longer relied on from here.
    EXPECT_EQ(result, four->data);
    EXPECT_EQ(four->length, 80);
    EXPECT_EQ(std::vector<uint8_t>(four->data, four->data + 80), shorter);
    EXPECT_EQ(s->total_size, 200u);
    EXPECT_EQ(keys(s->segments), (std::vector<uint32_t>{3, 4, 5}));
    // The record itself is the same object as before; only its data and length have changed, so
    // pointers to the record stay valid.
    EXPECT_EQ(segment_of(s, 4), four);

    // a new number: the segments head, total grows
    EXPECT_EQ(mot_add_session(s, 6, pattern(0, 6).data(), 0), &s->segments) << "length 0 is accepted";
    // An empty segment adds nothing to the total but still counts as an element, so the count goes
    // to 4 while the total stays at 200.
    EXPECT_EQ(s->total_size, 200u);
    EXPECT_EQ(s->segments.count, 4u);
}

TEST_F(StoreTest, DeletingSegmentsKeepsTotalsAndTheSession) {
    mot_session_t *s = with_segments(2, {{0, 10}, {1, 20}, {2, 30}});
    s->state = MOT_SESSION_LAST_SEEN;
    ASSERT_EQ(mot_check_session(s), 1);

    // Neither an unknown session nor an unknown segment number may touch what is stored: the total
    // stays at 10 + 20 + 30.
    mot_delete_session(&list_, 3, 0);  // no such session
    mot_delete_session(&list_, 2, 7);  // no such segment
    EXPECT_EQ(s->total_size, 60u);

    // Completeness is judged by the highest number still held. Without 2, the highest is 1, and
    // both 0 and 1 are there.
    mot_delete_session(&list_, 2, 2);
    EXPECT_EQ(mot_check_session(s), 1) << "0 and 1 are all the test then asks for";
    EXPECT_EQ(s->total_size, 30u);
    // Putting 2 back makes the total 60 again; taking 1 away then leaves 40 and a gap in the
    // middle, which the check notices.
    mot_add_session(s, 2, pattern(30, 2).data(), 30);
    mot_delete_session(&list_, 2, 1);
    EXPECT_EQ(mot_check_session(s), 0) << "1 missing";
    EXPECT_EQ(s->total_size, 40u);
    mot_delete_session(&list_, 2, 0);
    mot_delete_session(&list_, 2, 2);
    EXPECT_EQ(s->segments.count, 0u);
    EXPECT_EQ(s->total_size, 0u);
    EXPECT_EQ(session_of(list_, 2), s) << "an empty session stays in its list";
}

// The function is given the segment list alone and not the session around it, so the session's
// total stays at 30 although no bytes are left. Each segment costs two allocations, hence four
// fewer.
TEST_F(StoreTest, DeleteAllEmptiesTheSegmentsButLeavesTheTotal) {
    mot_session_t *s = with_segments(2, {{0, 10}, {1, 20}});
    const int64_t live = seam::alloc_stats.live;
    mot_delete_all_session(&s->segments);
    EXPECT_EQ(s->segments.count, 0u);
    EXPECT_EQ(s->segments.first, nullptr);
    EXPECT_EQ(s->total_size, 30u);
    EXPECT_EQ(seam::alloc_stats.live, live - 4) << "two records and their bytes";
}

TEST_F(StoreTest, RemovingASessionFreesItAndKeepsTheOthersInOrder) {
    with_segments(3, {{0, 10}});
    // Measured with session 3 already in place, so after 5 and 7 are removed the count shows
    // whether their sessions, segments and bytes all went.
    const int64_t live = seam::alloc_stats.live;
    with_segments(5, {{0, 10}, {1, 10}});
    with_segments(7, {{0, 10}});
    // Id 4 falls between existing keys and is not in the list, so nothing is removed. After that
    // the last session goes first, then the one before it.
    mot_remove_element(&list_, 4);
    EXPECT_EQ(keys(list_), (std::vector<uint32_t>{3, 5, 7}));
    mot_remove_element(&list_, 7);
    mot_remove_element(&list_, 5);
    EXPECT_EQ(keys(list_), (std::vector<uint32_t>{3}));
    EXPECT_EQ(seam::alloc_stats.live, live);
}

TEST_F(StoreTest, AFailedAllocationDropsTheSegmentAndChangesNothing) {
    mot_session_t *s = with_segments(1, {{0, 10}});
    const std::vector<uint8_t> bytes = pattern(40, 9);
    for (uint64_t n : {1, 2}) {  // the record, then its bytes
        const int64_t live = seam::alloc_stats.live;
        // calls counts the allocations so far, so calls + n makes the n-th one from here fail.
        // With n = 2 the record has been allocated already and must be freed again, or the live
        // count would be one higher.
        seam::alloc_stats.fail_at = seam::alloc_stats.calls + n;
        const mot_put_outcome_t out = mot_put_segment(s, 1, bytes.data(), 40);
        EXPECT_FALSE(out.stored) << "allocation " << n;
        EXPECT_EQ(out.result, nullptr);
        EXPECT_EQ(s->segments.count, 1u);
        EXPECT_EQ(s->total_size, 10u);
        EXPECT_EQ(seam::alloc_stats.live, live);
    }
    // a replacement of another length whose bytes cannot be allocated
    mot_segment_t *zero = segment_of(s, 0);
    // The old buffer must survive a failed replacement, so the new one has to be obtained before
    // the old one is released. Length, total and contents are checked for the same reason.
    uint8_t *const old = zero->data;
    seam::alloc_stats.fail_at = seam::alloc_stats.calls + 1;
    EXPECT_FALSE(mot_put_segment(s, 0, bytes.data(), 40).stored);
    EXPECT_EQ(zero->data, old);
    EXPECT_EQ(zero->length, 10);
    EXPECT_EQ(s->total_size, 10u);
    EXPECT_EQ(std::vector<uint8_t>(old, old + 10), pattern(10, 0));
    // an identical repetition allocates nothing and counts as stored
    seam::alloc_stats.fail_at = seam::alloc_stats.calls + 1;
    // The result is null here just as after a failure, and only the stored flag tells the two
    // apart.
    const mot_put_outcome_t same = mot_put_segment(s, 0, pattern(10, 0).data(), 10);
    EXPECT_TRUE(same.stored);
    EXPECT_EQ(same.result, nullptr);

    // With the next allocation failing, the session is not created, and the list must be left with
    // its one existing element.
    seam::alloc_stats.fail_at = seam::alloc_stats.calls + 1;
    EXPECT_EQ(mot_insert_element(&list_, 2), nullptr);
    EXPECT_EQ(list_.count, 1u);
}

// The zeroed list has no ordering mode, so a second node cannot be placed. The record allocated
// for it has to be freed again, which the live count at the end confirms.
TEST_F(StoreTest, AListWithoutModeRefusesASecondSessionWithoutLeaking) {
    ordered_list_t unset{};  // zero, as before mot_list_init
    const int64_t live = seam::alloc_stats.live;
    EXPECT_NE(mot_insert_element(&unset, 1), nullptr) << "an empty list links its first node";
    EXPECT_EQ(mot_insert_element(&unset, 2), nullptr);
    EXPECT_EQ(unset.count, 1u);
    // This list is local and TearDown empties list_ alone, so its session must be removed here.
    mot_remove_element(&unset, 1);
    EXPECT_EQ(seam::alloc_stats.live, live);
}

}  // namespace
}  // namespace korvane::test
