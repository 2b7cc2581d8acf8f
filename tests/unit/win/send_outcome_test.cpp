/*
 * Checks how the outcome of a send is put into an InjectResult, and how integrity levels decide
 * whether a window can be reached. Both are tables of plain numbers, so no window or real input is
 * needed. The last test covers the message for a window that is out of reach.
 */
#include "platform/win/send_outcome.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::win;

namespace {

TEST(WinSendOutcome, SendInputsCountAndLastErrorGiveTheResult) {
    // The count is judged before the error: a full count is ok even with an error left over, and a
    // partial count is reported as such even beside an access-denied error. The error picks the
    // wording only when nothing was sent.
    const struct {
        const char *name;
        unsigned sent, asked;
        std::uint32_t error;
        InjectKind kind;
        const char *says; // part of the detail; empty for none
    } cases[] = {
        {"all_sent", 2, 2, 0, InjectKind::ok, ""},
        {"all_sent_with_a_stale_error", 4, 4, ACCESS_DENIED_ERROR, InjectKind::ok, ""},
        {"refused_access_denied", 0, 2, ACCESS_DENIED_ERROR, InjectKind::refused, "higher rights"},
        {"refused_blocked", 0, 2, 0, InjectKind::refused, "blocking keyboard input"},
        {"refused_other_error", 0, 4, 87, InjectKind::refused, "(error 87)"},
        {"partly_sent", 1, 4, 0, InjectKind::refused, "only 1 of the 4 key events"},
        {"all_but_one", 3, 4, ACCESS_DENIED_ERROR, InjectKind::refused, "only 3 of the 4"},
    };
    for (const auto &c : cases) {
        const InjectResult r = send_outcome(c.sent, c.asked, c.error);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_NE(r.detail.find(c.says), std::string::npos) << c.name << ": " << r.detail;
        // An empty `says` is found in any string, so for the ok rows the check above proves
        // nothing; this one demands that they carry no detail and that every refusal carries some.
        EXPECT_EQ(r.detail.empty(), c.kind == InjectKind::ok) << c.name;
    }
}

TEST(WinSendOutcome, OnlyAWindowOfAHigherLevelIsShielded) {
    // Equal levels reach each other; only a strictly higher target is shielded. A level that could
    // not be told gives unknown, not a guess either way.
    const struct {
        std::uint32_t own;
        std::optional<std::uint32_t> target;
        Reach reach;
    } cases[] = {
        {INTEGRITY_MEDIUM, INTEGRITY_MEDIUM, Reach::reaches},
        {INTEGRITY_MEDIUM, 0x1000, Reach::reaches}, // a low-integrity sandbox
        {INTEGRITY_MEDIUM, INTEGRITY_HIGH, Reach::shielded},
        {INTEGRITY_MEDIUM, 0x4000, Reach::shielded}, // a system process's window
        {INTEGRITY_HIGH, INTEGRITY_HIGH, Reach::reaches},
        {INTEGRITY_HIGH, INTEGRITY_MEDIUM, Reach::reaches},
        {INTEGRITY_MEDIUM, std::nullopt, Reach::unknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reach_of(c.own, c.target), c.reach)
            << std::hex << c.own << " -> " << c.target.value_or(0);
}

TEST(WinSendOutcome, AShieldedWindowStopsTheRunWithItsNameAndTheWayOut) {
    const InjectResult named = shielded_target("Registry Editor");
    EXPECT_EQ(named.kind, InjectKind::refused);
    EXPECT_NE(named.detail.find("\"Registry Editor\" runs with higher rights"), std::string::npos);
    EXPECT_NE(named.detail.find("as administrator"), std::string::npos);
    // rfind from position 0 gives 0 only when the detail starts with these words, so no empty
    // quotes stand where the name would be.
    EXPECT_EQ(shielded_target("").detail.rfind("The window in front runs", 0), 0u);
}

} // namespace
