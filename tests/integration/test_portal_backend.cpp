/*
 * Drives the desktop portal backend against a fake portal on a private bus, and compares what the
 * backend reports with what the fake recorded. A typical test starts the fake, steers its answers,
 * builds a backend from config(), opens it while the event loop turns, types from a second thread
 * and reads the keysyms back. Steering has to come before the step it is to affect. Parameterised
 * suites cover opens that fail, breaks after the first keystroke and keyboard layouts; the other
 * tests cover the restore token and the global shortcuts.
 */
#include "integration/portal_fixture.h"
#include "platform/backends.h"
#include "platform/portal/portal_backend.h"
#include "platform/portal/portal_logic.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace quillmere {
namespace {

using namespace std::chrono_literals;
using portal::LayoutName;
using portal::PortalConfig;
using ::testing::ElementsAre;
using testing::FakePortal;
using ::testing::HasSubstr;
using testing::PrivateBus;
using testing::WAIT_MS;
using Keys = std::vector<std::pair<int, uint>>;

// Pressed and released, as the portal receives a keystroke.
Keys stroke(std::initializer_list<int> keysyms) {
    // stroke({'a', 'Z'}) gives (a,1) (a,0) (Z,1) (Z,0): a key is released before the next is
    // pressed, and no Shift is sent for the capital.
    Keys out;
    for (int k : keysyms) {
        out.emplace_back(k, 1);
        out.emplace_back(k, 0);
    }
    return out;
}

// Runs `fn` on a thread of its own, as the typing worker calls the injector.
template <typename Fn> auto on_worker(Fn fn) {
    // Default-constructed and then assigned, so `fn` must return a type that allows both. The join
    // comes before the return, which makes the capture by reference sound and the result visible
    // here. This thread handles no events meanwhile, so typing must not depend on its event loop.
    decltype(fn()) result;
    std::thread([&] { result = fn(); }).join();
    return result;
}

class PortalExchange : public ::testing::Test {
protected:
    // A desktop not known to drop keysyms, unless a test names GNOME or KDE.
    PortalConfig config(const std::string &desktop = "Fake") const {
        // Bus address and token file both belong to the test, so the user's session bus and stored
        // token stay out of it.
        PortalConfig c;
        c.bus_address = bus.address.toStdString();
        c.desktop = desktop;
        c.restore_token_file = token_file;
        return c;
    }

    // Opens the backend and waits for its answer, with the event loop running as the window's
    // does.
    static OpenResult open(InputBackend &backend) {
        std::optional<OpenResult> got;
        // The answer comes through a callback, so the loop below has to keep handling events until
        // it has run.
        backend.open([&](OpenResult r) { got = std::move(r); });
        const QDeadlineTimer deadline(WAIT_MS);
        while (!got && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // A timeout becomes an ordinary result, so the caller's assertion fails with this text
        // instead of the test hanging.
        if (!got)
            return OpenResult::unavailable("the test gave up waiting for the open");
        return *got;
    }

    // Declared first, so it is destroyed after the other members; the fakes and backends are
    // locals of the tests and are gone before it.
    PrivateBus bus;
    QTemporaryDir home;
    // Needs `home` to be initialised before it. The "quillmere" directory is not created here, so
    // the backend has to make it when it stores a token.
    std::filesystem::path token_file =
        std::filesystem::path(home.path().toStdString()) / "quillmere" / "portal-restore-token";
};

TEST_F(PortalExchange, ConsentGivenTypesKeysymsInOrderAndTheNextStartIsNotAsked) {
    FakePortal fake(bus.address, {});
    {
        // Lives only in this block, so the first session is over before the second backend starts
        // with the stored token.
        const auto backend = portal::make_portal_backend(config());
        const OpenResult opened = open(*backend);
        ASSERT_EQ(opened.kind, OpenResult::Kind::ready) << opened.detail;
        const std::shared_ptr<KeyInjector> injector = backend->injector();
        const std::vector<InjectResult> results = on_worker([&] {
            // Gathers one result for prepare, five for the characters and five for the named keys,
            // and checks them later on the test's thread. prepare sees the newline as well, which
            // is then typed as Enter.
            std::vector<InjectResult> r{injector->prepare(U"aZ é中\n")};
            for (char32_t ch : std::u32string(U"aZ é中"))
                r.push_back(injector->type_char(ch));
            for (NamedKey key : {NamedKey::Enter, NamedKey::Tab, NamedKey::Backspace,
                                 NamedKey::Delete, NamedKey::Undo})
                r.push_back(injector->tap(key));
            injector->end_run();
            return r;
        });
        for (const InjectResult &r : results)
            EXPECT_TRUE(r.sent()) << r.detail;
        // In X11 keysyms a Latin-1 character is its own code, so é is 0xe9; others are 0x1000000
        // plus the code point, so 中 (U+4E2D) is 0x1004e2d. The last four are Return, Tab,
        // BackSpace and Delete, in the order they were tapped.
        Keys sent = stroke({'a', 'Z', ' ', 0xe9, 0x1004e2d, 0xff0d, 0xff09, 0xff08, 0xffff});
        // Undo is Ctrl+Z: Control held around the z.
        const Keys undo{{0xffe3, 1}, {'z', 1}, {'z', 0}, {0xffe3, 0}};
        // Nine strokes of two events and these four make 22, compared in order, so a Control
        // released too early would show.
        sent.insert(sent.end(), undo.begin(), undo.end());
        EXPECT_EQ(fake.keysyms(), sent);
    }
    // Asked to persist, and the token kept for this user alone.
    EXPECT_EQ(portal::read_restore_token(token_file), "restore-1");
    struct stat st {};
    ASSERT_EQ(stat(token_file.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto again = portal::make_portal_backend(config());
    ASSERT_EQ(open(*again).kind, OpenResult::Kind::ready);
    const std::vector<QVariantMap> selected = fake.select_options();
    // One SelectDevices for each of the two opens.
    ASSERT_EQ(selected.size(), 2u);
    // In the portal's interface, type 1 is the keyboard alone, and persist_mode 2 keeps the
    // permission until the user revokes it.
    EXPECT_EQ(selected[0].value(QStringLiteral("types")).toUInt(), 1u);
    EXPECT_EQ(selected[0].value(QStringLiteral("persist_mode")).toUInt(), 2u);
    // On the first start there was no token to offer; the second offers the one the first was
    // given.
    EXPECT_FALSE(selected[0].contains(QStringLiteral("restore_token")));
    EXPECT_EQ(selected[1].value(QStringLiteral("restore_token")).toString(),
              QStringLiteral("restore-1"));
    EXPECT_EQ(portal::read_restore_token(token_file), "restore-2"); // each token serves once
}

TEST_F(PortalExchange, VersionOnePortalIsAskedEachTimeAndNoTokenIsKept) {
    FakePortal fake(bus.address, {QStringLiteral("--version"), QStringLiteral("1")});
    const auto backend = portal::make_portal_backend(config());
    ASSERT_EQ(open(*backend).kind, OpenResult::Kind::ready);
    const std::vector<QVariantMap> selected = fake.select_options();
    ASSERT_EQ(selected.size(), 1u);
    // A QMap lists its keys sorted, so this compares the whole set: neither persist_mode nor
    // restore_token may be sent to a version 1 portal.
    EXPECT_EQ(selected[0].keys(),
              QStringList{QStringLiteral("handle_token")} + QStringList{QStringLiteral("types")});
    EXPECT_FALSE(std::filesystem::exists(token_file));
}

// KDE's portal, started on demand, ends its first requests at once until it is ready.
TEST_F(PortalExchange, RequestsEndedAtOnceAreAskedAgain) {
    FakePortal fake(bus.address, {});
    // The two numbers are the response code and how many requests get it: the first two
    // CreateSession calls end with response 2, and so does the first Start.
    fake.steer(QStringLiteral("AnswerFirst"), {QStringLiteral("CreateSession"), 2u, 2u});
    fake.steer(QStringLiteral("AnswerFirst"), {QStringLiteral("Start"), 2u, 1u});
    const auto backend = portal::make_portal_backend(config());
    const OpenResult opened = open(*backend);
    ASSERT_EQ(opened.kind, OpenResult::Kind::ready) << opened.detail;
    const QStringList calls =
        fake.steer(QStringLiteral("Calls")).arguments().value(0).toStringList();
    // Two sessions ended at once, a third whose Start was ended, and a fourth that went through: a
    // failed Start begins again with a new session. Start is thus called twice.
    EXPECT_EQ(calls.count(QStringLiteral("RemoteDesktop.CreateSession")), 4)
        << calls.join(u' ').toStdString();
    EXPECT_EQ(calls.count(QStringLiteral("RemoteDesktop.Start")), 2);
    // Types one key to show that the session left after the retries works.
    const InjectResult typed = on_worker([&] { return backend->injector()->type_char('a'); });
    EXPECT_TRUE(typed.sent()) << typed.detail;
    EXPECT_EQ(fake.keysyms(), stroke({'a'}));
}

struct OpenCase {
    const char *name;
    // When false, the bus has no portal at all; `method` must then be null, as there is no fake to
    // steer.
    bool portal_runs;
    QStringList options;
    const char *method; // answered with `code`, or nothing
    // The portal's response code: 1 when the user cancels, 2 when it ended in some other way. From
    // 100 on, the fake does not answer.
    uint code;
    OpenResult::Kind kind;
    const char *says;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const OpenCase &c, std::ostream *os) {
    *os << c.name;
}

class PortalOpen : public PortalExchange, public ::testing::WithParamInterface<OpenCase> {};

// Every way of not getting the keyboard answers in plain words, and the injector then types
// nothing anywhere.
TEST_P(PortalOpen, AnswersWhyNotAndTypesNothing) {
    const OpenCase &c = GetParam();
    // Optional, because the no_portal case must leave the bus empty.
    std::optional<FakePortal> fake;
    if (c.portal_runs)
        fake.emplace(bus.address, c.options);
    if (c.method)
        fake->steer(QStringLiteral("Answer"), {QString::fromLatin1(c.method), c.code});
    PortalConfig cfg = config();
    if (c.code >= 100) // the fake's "never answer"
        cfg.consent_limit = 1500ms;
    const auto backend = portal::make_portal_backend(cfg);
    const OpenResult opened = open(*backend);
    EXPECT_EQ(opened.kind, c.kind) << opened.detail;
    EXPECT_THAT(opened.detail, HasSubstr(c.says));
    // A failed open still has to give an injector that can be called and answers with a failure,
    // not a null pointer.
    const InjectResult typed = on_worker([&] { return backend->injector()->type_char('a'); });
    EXPECT_FALSE(typed.sent());
    // Without a portal there is nobody to ask for keysyms.
    if (fake) {
        EXPECT_EQ(fake->keysyms(), Keys{});
    }
}

// Response 1 counts as a refusal whether it comes at SelectDevices or at Start, while response 2
// at the same Start is `unavailable` and its number goes into the text. The lambda turns the names
// into parts of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortalOpen,
    ::testing::Values(
        OpenCase{"declined", true, {}, "Start", 1, OpenResult::Kind::refused, "You declined"},
        OpenCase{"declined_devices",
                 true,
                 {},
                 "SelectDevices",
                 1,
                 OpenResult::Kind::refused,
                 "You declined"},
        OpenCase{
            "ended_otherwise", true, {}, "Start", 2, OpenResult::Kind::unavailable, "(response 2)"},
        OpenCase{"no_remote_desktop",
                 true,
                 {QStringLiteral("--no-remote-desktop")},
                 nullptr,
                 0,
                 OpenResult::Kind::unavailable,
                 "The desktop portal offers no remote desktop interface"},
        OpenCase{"no_portal",
                 false,
                 {},
                 nullptr,
                 0,
                 OpenResult::Kind::unavailable,
                 "No desktop portal (xdg-desktop-portal) answers"},
        OpenCase{
            "no_answer", true, {}, "Start", 100, OpenResult::Kind::unavailable, "No answer came"}),
    [](const auto &info) { return std::string(info.param.name); });

// A key call that returns an error, a session ended by the portal, and a portal process that dies.
enum class Break { call_fails, session_closed, portal_gone };

struct RunCase {
    const char *name;
    Break how;
    InjectKind kind;
    const char *says;
};

void PrintTo(const RunCase &c, std::ostream *os) {
    *os << c.name;
}

class PortalMidRun : public PortalExchange, public ::testing::WithParamInterface<RunCase> {};

// What goes wrong after the first keystroke ends the run's calls with a failure, and nothing
// more is typed.
TEST_P(PortalMidRun, ReportsTheFailureAndSendsNoMore) {
    const RunCase &c = GetParam();
    FakePortal fake(bus.address, {});
    const auto backend = portal::make_portal_backend(config());
    ASSERT_EQ(open(*backend).kind, OpenResult::Kind::ready);
    const std::shared_ptr<KeyInjector> injector = backend->injector();
    // Must succeed, so that the failure really comes in the middle of a run and the fake has one
    // stroke on record.
    ASSERT_TRUE(on_worker([&] { return injector->type_char('a'); }).sent());

    // The case looks for the error's message in the result, so the desktop's own words have to
    // reach the user.
    if (c.how == Break::call_fails)
        fake.steer(QStringLiteral("FailKeysyms"),
                   {0u, QStringLiteral("org.freedesktop.portal.Error.Failed"),
                    QStringLiteral("the remote desktop is broken")});
    else if (c.how == Break::session_closed)
        fake.steer(QStringLiteral("CloseSessions"));
    else
        fake.stop();

    const std::vector<InjectResult> after = on_worker([&] {
        // A braced list is evaluated from left to right, so 'b' comes before Enter. Both calls
        // must report the failure, not only the first one to meet it.
        return std::vector<InjectResult>{injector->type_char('b'), injector->tap(NamedKey::Enter)};
    });
    for (const InjectResult &r : after) {
        EXPECT_EQ(r.kind, c.kind) << r.detail;
        EXPECT_THAT(r.detail, HasSubstr(c.says));
    }
    // A killed fake cannot be asked, and steer would throw. In the other two cases only the first
    // 'a' may be on record.
    if (c.how != Break::portal_gone) {
        EXPECT_EQ(fake.keysyms(), stroke({'a'}));
    }
}

// An error on a key call is `refused`; a session or portal that has gone away is `lost`.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortalMidRun,
    ::testing::Values(RunCase{"call_fails", Break::call_fails, InjectKind::refused,
                              "the remote desktop is broken"},
                      RunCase{"session_closed", Break::session_closed, InjectKind::lost,
                              "the desktop ended Quillmere's remote desktop session"},
                      RunCase{"portal_gone", Break::portal_gone, InjectKind::lost, "portal"}),
    [](const auto &info) { return std::string(info.param.name); });

struct LayoutCase {
    const char *name;
    // Empty when the desktop's layout could not be found out.
    std::optional<LayoutName> layout;
    std::u32string text;
    // The characters prepare must name, in the order of the text. Its first one is also typed
    // alone, so it must not be empty.
    std::u32string missing;
    // Whether the message has to admit that the layout was a guess.
    bool assumed;
};

void PrintTo(const LayoutCase &c, std::ostream *os) {
    *os << c.name;
}

class DesktopLayout : public PortalExchange, public ::testing::WithParamInterface<LayoutCase> {};

// mutter and KWin drop keysyms their active layout lacks without a word: the run refuses them
// up front, and a typo outside the layout is refused instead of being dropped.
TEST_P(DesktopLayout, RefusesWhatTheLayoutCannotTypeBeforeAnyKeystroke) {
    // Both desktops have to be recognised, GNOME also inside a colon-separated list.
    for (const char *desktop : {"ubuntu:GNOME", "KDE"}) {
        SCOPED_TRACE(desktop);
        const LayoutCase &c = GetParam();
        // New in each round, so its record of keysyms starts empty.
        FakePortal fake(bus.address, {});
        PortalConfig cfg = config(desktop);
        // Holds its own copy of the layout, so it does not depend on the test parameter.
        cfg.layout = [layout = c.layout] { return layout; };
        const auto backend = portal::make_portal_backend(cfg);
        ASSERT_EQ(open(*backend).kind, OpenResult::Kind::ready);
        const std::shared_ptr<KeyInjector> injector = backend->injector();

        const InjectResult prepared = on_worker([&] { return injector->prepare(c.text); });
        EXPECT_EQ(prepared.kind, InjectKind::unsupported);
        // For "aé中\n" on the us layout this is "é中": the newline is not counted as missing, since
        // Enter types it.
        EXPECT_EQ(prepared.characters, c.missing);
        EXPECT_THAT(
            prepared.detail,
            HasSubstr("The desktop portal (GNOME, KDE) types only characters your keyboard"));
        // Checked both ways: the admission must be there when the layout was assumed and absent
        // when it was known.
        EXPECT_EQ(prepared.detail.find("could not tell") != std::string::npos, c.assumed);
        // type_char has to check for itself, because a typo's character need not be in the text
        // given to prepare.
        const InjectResult outside = on_worker([&] { return injector->type_char(c.missing[0]); });
        EXPECT_EQ(outside.kind, InjectKind::unsupported);
        EXPECT_EQ(fake.keysyms(), Keys{});

        // A refusal does not stick: the same injector accepts a text that fits and types from it.
        const InjectResult fits = on_worker([&] { return injector->prepare(U"ab"); });
        EXPECT_TRUE(fits.sent()) << fits.detail;
        EXPECT_TRUE(on_worker([&] { return injector->type_char('b'); }).sent());
        EXPECT_EQ(fake.keysyms(), stroke({'b'}));
    }
}

// The de layout has keys for ä and ö and types € with AltGr, but é needs a dead key, so it counts
// as missing. Both an unknown layout and the name "zz" fall back to us, where ñ and ö are missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopLayout,
    ::testing::Values(LayoutCase{"us", LayoutName{"us", ""}, U"aé中\n", U"é中", false},
                      LayoutCase{"de", LayoutName{"de", ""}, U"äöé€", U"é", false},
                      LayoutCase{"unknown_assumes_us", std::nullopt, U"xñ", U"ñ", true},
                      LayoutCase{"no_such_layout_assumes_us", LayoutName{"zz", ""}, U"ö", U"ö",
                                 true}),
    [](const auto &info) { return std::string(info.param.name); });

// The hotkey events, as they arrive on the backend's thread.
class Events {
public:
    void add(const std::string &id, KeyEdge edge) {
        std::lock_guard lock(mutex_);
        got_.emplace_back(id, edge);
        changed_.notify_all();
    }
    std::vector<std::pair<std::string, KeyEdge>> wait_for(std::size_t n) {
        std::unique_lock lock(mutex_);
        // On a timeout it returns what has come so far, so the caller's comparison fails and shows
        // the events instead of hanging.
        changed_.wait_for(lock, std::chrono::milliseconds(WAIT_MS),
                          [&] { return got_.size() >= n; });
        return got_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, KeyEdge>> got_;
};

// The id, a description, the key asked for and what to use without it; the last two return in
// messages such as "The desktop did not bind F6; use Start".
const std::vector<HotkeyAction> ACTIONS{{"pause", "Start or pause typing", "F6", "use Start"},
                                        {"stop", "Stop typing", "F7", "use Stop"}};

TEST_F(PortalExchange, GlobalShortcutsBindWithTheDesktopsTriggersAndDeliverPressAndRelease) {
    FakePortal fake(bus.address, {QStringLiteral("--shortcuts")});
    // Differs from the F7 asked for, so the report has to come from the desktop's answer and not
    // from the request.
    fake.steer(QStringLiteral("Trigger"), {QStringLiteral("stop"), QStringLiteral("Ctrl+Alt+S")});
    fake.steer(QStringLiteral("Trigger"), {QStringLiteral("pause"), QString()}); // left out
    const auto backend = portal::make_portal_backend(config());
    ASSERT_EQ(open(*backend).kind, OpenResult::Kind::ready);
    const std::unique_ptr<Hotkeys> hotkeys = backend->hotkeys();
    Events events;
    const HotkeyReport report =
        hotkeys->bind(ACTIONS, [&](const std::string &id, KeyEdge edge) { events.add(id, edge); });
    ASSERT_EQ(report.bindings.size(), 2u);
    EXPECT_EQ(report.trigger("stop"), "Ctrl+Alt+S");
    EXPECT_EQ(report.trigger("pause"), "");
    EXPECT_THAT(report.message(ACTIONS), HasSubstr("The desktop did not bind F6; use Start"));

    fake.steer(QStringLiteral("Press"), {QStringLiteral("stop"), true});
    fake.steer(QStringLiteral("Press"), {QStringLiteral("stop"), false});
    // The events come on another thread, so the test waits for both before it compares them.
    EXPECT_THAT(events.wait_for(2), ElementsAre(std::pair{std::string("stop"), KeyEdge::press},
                                                std::pair{std::string("stop"), KeyEdge::release}));
}

TEST_F(PortalExchange, DeclinedShortcutsSayWhatToUseInstead) {
    FakePortal fake(bus.address, {QStringLiteral("--shortcuts")});
    fake.steer(QStringLiteral("Answer"), {QStringLiteral("BindShortcuts"), 1u});
    const auto backend = portal::make_portal_backend(config());
    ASSERT_EQ(open(*backend).kind, OpenResult::Kind::ready);
    // No handler is needed, as no key can arrive from shortcuts that were declined.
    const HotkeyReport report = backend->hotkeys()->bind(ACTIONS, nullptr);
    EXPECT_EQ(report.trigger("pause"), "");
    EXPECT_EQ(report.trigger("stop"), "");
    // The full text: one sentence for each action in the order of ACTIONS, then a blank line and
    // the commands to bind by hand.
    EXPECT_EQ(report.message(ACTIONS),
              "You declined the shortcut F6; use Start. You declined the shortcut F7; use Stop."
              "\n\nBind F6 and F7 in your desktop's keyboard settings to the commands "
              "\"quillmere --toggle-pause\" and \"quillmere --stop\" (the README shows how on "
              "GNOME and KDE).");
}

// The window asks for the keys and goes on; a desktop that never answers gets a bound.
TEST_F(PortalExchange, ShortcutsBoundLaterReportWithinTheBoundWithoutHoldingTheCaller) {
    FakePortal fake(bus.address, {QStringLiteral("--shortcuts")});
    fake.steer(QStringLiteral("Answer"), {QStringLiteral("BindShortcuts"), 100u}); // never
    PortalConfig cfg = config();
    // Shortens the wait for an answer that will not come to 1.5 s.
    cfg.shortcuts_limit = 1500ms;
    const auto backend = portal::make_portal_backend(cfg);
    ASSERT_EQ(open(*backend).kind, OpenResult::Kind::ready);
    const auto hotkeys = backend->hotkeys();
    std::optional<HotkeyReport> report;
    // Guards `report`, so the test holds whichever thread the callback runs on.
    std::mutex mutex;
    hotkeys->bind_later(ACTIONS, nullptr, [&](HotkeyReport r) {
        std::lock_guard lock(mutex);
        report = std::move(r);
    });
    {
        std::lock_guard lock(mutex);
        // The fake does not answer, so a report could be here already only if bind_later had sat
        // out the 1.5 s.
        EXPECT_FALSE(report) << "bind_later waited for the desktop";
    }
    const QDeadlineTimer deadline(WAIT_MS);
    for (bool got = false; !got && !deadline.hasExpired();) {
        // Called without the lock: if the callback runs on this thread inside processEvents, it
        // takes the mutex itself and would deadlock.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::lock_guard lock(mutex);
        got = report.has_value();
    }
    std::lock_guard lock(mutex);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->trigger("pause"), "");
    EXPECT_THAT(report->message(ACTIONS), HasSubstr("did not answer in time"));
    EXPECT_THAT(report->message(ACTIONS), HasSubstr("quillmere --toggle-pause"));
}

TEST_F(PortalExchange, WithoutGlobalShortcutsTheControlCommandsAreNamed) {
    // Started without --shortcuts, so this portal offers no global shortcuts to bind.
    FakePortal fake(bus.address, {});
    const auto backend = portal::make_portal_backend(config());
    ASSERT_EQ(open(*backend).kind, OpenResult::Kind::ready);
    const HotkeyReport report = backend->hotkeys()->bind(ACTIONS, nullptr);
    EXPECT_EQ(report.trigger("pause"), "");
    EXPECT_THAT(report.message(ACTIONS), HasSubstr("\"quillmere --toggle-pause\""));
    EXPECT_THAT(report.message(ACTIONS), HasSubstr("\"quillmere --stop\""));
}

TEST(PortalCandidate, FitsAWaylandSessionWithABusBetweenWlrAndX11) {
    std::vector<std::string> ids;
    for (const BackendCandidate &c : input_backends())
        ids.push_back(c.id);
    // The order is checked along with the ids, as the candidates are listed in it.
    EXPECT_THAT(ids, ElementsAre("wlr", "portal", "x11"));

    const BackendCandidate c = portal::portal_candidate();
    EXPECT_EQ(c.name, "Desktop portal (RemoteDesktop)");
    // One fact is missing in each of the first two cases, and `says` is the variable the reason
    // must name; with both present, `says` is empty and the backend fits.
    const struct {
        const char *wayland, *bus, *says;
    } cases[] = {
        {"", "unix:path=/run/user/1000/bus", "WAYLAND_DISPLAY"},
        {"wayland-0", "", "DBUS_SESSION_BUS_ADDRESS"},
        {"wayland-0", "unix:path=/run/user/1000/bus", ""},
    };
    for (const auto &k : cases) {
        SessionFacts facts;
        facts.wayland_display = k.wayland;
        facts.session_bus = k.bus;
        const std::string why = c.unfit(facts);
        // This line carries the third case: every string contains the empty one, so the check
        // below it would pass with any reason.
        EXPECT_EQ(why.empty(), *k.says == '\0') << why;
        EXPECT_THAT(why, HasSubstr(k.says));
    }
}

} // namespace
} // namespace quillmere

int main(int argc, char **argv) {
    // The backend answers through the event loop of the thread that opened it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The tests run while `app` is alive, so the event loop calls in them have an application to
    // work with.
    return RUN_ALL_TESTS();
}
