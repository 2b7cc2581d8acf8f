#include "platform/x11/spare_record.h"

#include "platform/x11/layout_keys.h"
#include "platform/x11/spare_record_file.h"
#include "xkb_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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

using namespace std::string_literals;

// A record can list any key with what it holds now; only keys the layout itself leaves empty,
// as the spare keys were, are given back.
TEST(SpareRecord, NeverGivesBackAKeyOfTheLayout) {
    const test::XkbLayout us("us");
    const std::optional<std::vector<Keycode>> layout = layout_keycodes("evdev\0pc105\0us\0\0\0"s);
    ASSERT_TRUE(layout);
    KeymapSnapshot map = us.snapshot();
    // A spare key a crashed run left mapped, on a keycode the layout has no symbol for.
    const std::vector<Keycode> unused = unused_keycodes(us.snapshot());
    ASSERT_FALSE(unused.empty());
    const Keycode spare = unused.back();
    map.keys[static_cast<std::size_t>(spare - map.min_keycode)].groups = {{0, {0x6c6, 0x6e6}}};

    SpareRecord forged{1, {}};
    for (int kc = 9; kc <= map.max_keycode(); ++kc)
        if (const Key *key = map.key(kc); key && key->groups.size() == 1)
            forged.entries.push_back({static_cast<Keycode>(kc), key->groups[0].levels});
    ASSERT_GT(forged.entries.size(), 40u);
    // The unchecked rule would have cleared the whole layout.
    EXPECT_GT(keys_still_ours(forged, map).size(), 40u);
    EXPECT_EQ(keys_left_behind(forged, map, *layout), std::vector<Keycode>{spare});
    EXPECT_EQ(keys_left_behind({1, {{8, {0x61, 0x41}}}}, map, {}), std::vector<Keycode>{});
}

TEST(SpareRecord, TheLayoutsKeysFromTheServersRuleNames) {
    const test::XkbLayout de("de");
    const std::optional<std::vector<Keycode>> keys = layout_keycodes("evdev\0pc105\0de\0\0\0"s);
    ASSERT_TRUE(keys);
    for (Keycode kc : {de.keycode_of(XKB_KEY_a), de.keycode_of(XKB_KEY_odiaeresis),
                       de.keycode_of(XKB_KEY_Shift_L), de.keycode_of(XKB_KEY_F7)})
        EXPECT_TRUE(std::binary_search(keys->begin(), keys->end(), kc)) << int(kc);
    for (Keycode kc : unused_keycodes(de.snapshot()))
        EXPECT_FALSE(std::binary_search(keys->begin(), keys->end(), kc)) << int(kc);
    for (const std::string &names :
         {""s, "evdev"s, "evdev\0pc105\0\0\0\0"s, "no-such-rules\0pc105\0us\0\0\0"s})
        EXPECT_FALSE(layout_keycodes(names)) << names;
}

// Whatever stands at the record's path is read at once or not at all, and only a small
// regular file of this user's counts.
TEST(SpareRecordFile, ReadsOnlyASmallRegularFileOfThisUser) {
    char dir_template[] = "/tmp/spare-record-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir_template));
    const std::string dir = dir_template;
    const std::string good = "quillmere spare keys 1\npid 1\n200 0x6c6 0x6e6\n";
    const auto file_with = [](const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    struct Row {
        const char *what;
        std::function<void(const std::string &path)> make;
        bool read;
    };
    const std::vector<Row> rows = {
        {"a record", [&](const std::string &p) { file_with(p, good); }, true},
        {"a named pipe", [](const std::string &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         false},
        {"a link to /dev/zero",
         [](const std::string &p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, false},
        {"a link to a record",
         [&](const std::string &p) {
             file_with(dir + "/elsewhere", good);
             ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), p.c_str()), 0);
         },
         false},
        {"a 300 MB file",
         [](const std::string &p) {
             std::ofstream(p, std::ios::binary);
             ASSERT_EQ(::truncate(p.c_str(), 300 << 20), 0);
         },
         false},
        {"a folder", [](const std::string &p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string path = dir + "/record";
        r.make(path);
        const auto started = std::chrono::steady_clock::now();
        const std::optional<std::string> text = read_spare_record_file(path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(text.has_value(), r.read);
        if (r.read) {
            EXPECT_EQ(*text, good);
        }
        if (::rmdir(path.c_str()) != 0)
            ::unlink(path.c_str());
    }
    if (::geteuid() == 0) { // only root can give a file to another user
        file_with(dir + "/theirs", good);
        ASSERT_EQ(::chown((dir + "/theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(read_spare_record_file(dir + "/theirs"));
    }

    // A link at the record's path does not carry the record into its target.
    file_with(dir + "/victim", "keep me");
    ASSERT_EQ(::symlink((dir + "/victim").c_str(), (dir + "/record").c_str()), 0);
    EXPECT_TRUE(write_spare_record_file(dir + "/record", good));
    EXPECT_EQ(read_spare_record_file(dir + "/record"), good);
    std::ifstream victim(dir + "/victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep me");
    for (const char *name : {"/record", "/victim", "/elsewhere", "/theirs"})
        ::unlink((dir + name).c_str());
    ::rmdir(dir.c_str());
}

TEST(SpareRecord, OneFilePerDisplay) {
    EXPECT_EQ(spare_record_path("/run/user/1000", ":0"), "/run/user/1000/quillmere-spare-keys-_0");
    EXPECT_EQ(spare_record_path("/r", "host:10.0"), "/r/quillmere-spare-keys-host_10.0");
    EXPECT_EQ(spare_record_path("/r", "../x/:1"), "/r/quillmere-spare-keys-.._x__1");
}

} // namespace
} // namespace quillmere::x11
