#include "platform/x11/spare_record.h"

#include <gtest/gtest.h>

namespace quillmere::x11 {
namespace {

TEST(SpareRecord, ReadsBackWhatItWrites) {
    const SpareRecord record{4242,
                             {{200, {0x6c6, 0x6e6}},
                              {201, {0x10003c9, 0}},
                              {202, {0xe9, 0xc9, 0x1006f22, 0}},
                              {203, {0xfe11}}, // the level-five shift
                              {204, {0xe9, 0xc9, 0x1006f22, 0, 0x6c6, 0x6e6, 0x10003c9, 0}}}};
    EXPECT_EQ(parse_spare_record(format_spare_record(record)), record);
    EXPECT_EQ(parse_spare_record(format_spare_record({7, {}})), (SpareRecord{7, {}}));
    for (const char *bad :
         {"", "quillmere spare keys 2\npid 1\n", "quillmere spare keys 1\n",
          "quillmere spare keys 1\npid 1\n300 0x1 0x2\n",
          "quillmere spare keys 1\npid 1\n200 zz 0x2\n", "quillmere spare keys 1\npid 1\n200\n",
          "quillmere spare keys 1\npid 1\n200 0x1 0x2 0x3\n",
          "quillmere spare keys 1\npid 1\n200 0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 0x9\n",
          "quillmere spare keys 1\npid 1\n-1 0x1 0x2\n",
          "quillmere spare keys 1\npid 1\n200 0x1z\n",
          "quillmere spare keys 1\npid 1\n200 0x1 0x2 x\n",
          "quillmere spare keys 1\npid 1\n200 0x1 0x2 0x3 0x4 0x5\n"})
        EXPECT_FALSE(parse_spare_record(bad)) << bad;
}

// After a crash only keys still holding what the record says are given back: one the user
// (or a layout switch) has given a meaning of its own since stays as it is.
TEST(SpareRecord, GivesBackOnlyKeysThatStillHoldWhatWasPutThere) {
    KeymapSnapshot map;
    map.types.push_back({});
    map.keys.resize(248);
    const auto set = [&](int kc, std::vector<KeyGroup> groups) {
        map.keys[static_cast<std::size_t>(kc - map.min_keycode)].groups = std::move(groups);
    };
    set(200, {{0, {0x6c6, 0x6e6}}});              // as recorded
    set(201, {{0, {0x61, 0x41}}});                // remapped to a and A since
    set(202, {{0, {0x6c6, 0x6e6}}, {0, {0, 0}}}); // given a second group since
    set(203, {{0, {0x10003c9, 0}}});              // as recorded, the second of two entries
    set(205, {{0, {0xe9, 0xc9, 0x1006f22, 0}}});  // four levels, as recorded
    set(206, {{0, {0xe9, 0xc9}}});                // four recorded, two now
    const SpareRecord record{1,
                             {{200, {0x6c6, 0x6e6}},
                              {201, {0x6c6, 0x6e6}},
                              {202, {0x6c6, 0x6e6}},
                              {203, {0x10003a9, 0}},
                              {203, {0x10003c9, 0}},
                              {204, {0x6c6, 0x6e6}}, // 204 holds nothing now
                              {205, {0xe9, 0xc9, 0x1006f22, 0}},
                              {206, {0xe9, 0xc9, 0x1006f22, 0}}}};
    EXPECT_EQ(keys_still_ours(record, map), (std::vector<Keycode>{200, 203, 205}));
}

TEST(SpareRecord, OneFilePerDisplay) {
    EXPECT_EQ(spare_record_path("/run/user/1000", ":0"), "/run/user/1000/quillmere-spare-keys-_0");
    EXPECT_EQ(spare_record_path("/r", "host:10.0"), "/r/quillmere-spare-keys-host_10.0");
    EXPECT_EQ(spare_record_path("/r", "../x/:1"), "/r/quillmere-spare-keys-.._x__1");
}

} // namespace
} // namespace quillmere::x11
