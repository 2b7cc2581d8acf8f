#include "platform/x11/grab_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quillmere::x11;
using namespace std::chrono_literals;

namespace {

// Stands in for the hotkey thread: on each wake-up it reads "the events the server sent"
// (whatever `on_wake` does) and only then answers, as the real thread does after its round trip.
class FakeHotkeyThread {
public:
    explicit FakeHotkeyThread(std::function<void(GrabWatch &)> on_wake)
        : on_wake_(std::move(on_wake)), watch_([this] {
              ++wakes_;
              pending_ = true;
          }) {
        thread_ = std::thread([this] {
            while (!quit_) {
                if (pending_.exchange(false)) {
                    const std::uint64_t question = watch_.asked();
                    on_wake_(watch_);
                    watch_.answered(question);
                }
                std::this_thread::yield();
            }
        });
    }
    ~FakeHotkeyThread() {
        quit_ = true;
        thread_.join();
    }
    GrabWatch &watch() { return watch_; }
    int wakes() const { return wakes_; }

private:
    std::function<void(GrabWatch &)> on_wake_;
    std::atomic<int> wakes_{0};
    std::atomic<bool> pending_{false}, quit_{false};
    GrabWatch watch_;
    std::thread thread_;
};

} // namespace

TEST(GrabWatch, AnswersOnlyAfterTheHotkeyThreadHasReadItsEvents) {
    // The press reaches the hotkey thread only while it answers: an answer read before that
    // would miss it.
    FakeHotkeyThread hotkeys([](GrabWatch &w) { w.reached_grab(42); });
    EXPECT_TRUE(hotkeys.watch().took(42, 5s));
    EXPECT_EQ(hotkeys.wakes(), 1);
}

TEST(GrabWatch, EachPressIsTakenOnceAndOnlyForItsKey) {
    FakeHotkeyThread hotkeys([](GrabWatch &) {});
    GrabWatch &w = hotkeys.watch();
    w.reached_grab(42);
    EXPECT_FALSE(w.took(43, 5s));
    EXPECT_TRUE(w.took(42, 5s));
    EXPECT_FALSE(w.took(42, 5s)); // sent again, it went to the target this time
}

TEST(GrabWatch, ANewGrabForgetsPressesOfTheLastOne) {
    FakeHotkeyThread hotkeys([](GrabWatch &) {});
    GrabWatch &w = hotkeys.watch();
    w.reached_grab(42); // typed by the person while holding F6 a while ago
    w.grab_began();
    EXPECT_FALSE(w.took(42, 5s));
}

TEST(GrabWatch, WithoutAnAnswerItSaysNo) {
    int wakes = 0;
    GrabWatch silent([&] { ++wakes; });
    silent.reached_grab(42);
    EXPECT_FALSE(silent.took(42, 20ms));
    EXPECT_EQ(wakes, 1);

    GrabWatch closed([&] { ++wakes; });
    closed.reached_grab(42);
    closed.close();
    EXPECT_FALSE(closed.took(42, 5s));
    EXPECT_EQ(wakes, 1); // a closed watch does not touch the pipe of a thread that is gone
}

TEST(GrabWatch, ClosingReleasesAWaitingInjector) {
    GrabWatch *watch = nullptr;
    std::thread closer;
    GrabWatch w([&] { closer = std::thread([&] { watch->close(); }); });
    watch = &w;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(w.took(42, 60s));
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
}
