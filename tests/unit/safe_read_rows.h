#pragma once

#include "core/settings/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A path the safe read is given, and what its refusal must say; nullptr: it is read, whole.
struct SafeReadRow {
    std::string path;
    const char *says;
};

// Each refusal names its reason and the path; the one file read holds exactly 1 MiB.
inline void expect_safe_reads(const std::vector<SafeReadRow> &rows) {
    for (const SafeReadRow &r : rows) {
        try {
            const std::string bytes = quillmere::read_file_bytes(r.path);
            EXPECT_EQ(r.says, nullptr) << r.path << " was read";
            EXPECT_EQ(bytes.size(), std::size_t{1} << 20);
        } catch (const quillmere::SettingsFileError &e) {
            ASSERT_NE(r.says, nullptr) << r.path << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(r.path), std::string::npos) << e.what();
        }
    }
}
