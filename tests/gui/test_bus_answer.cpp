// The accessibility bus is asked whether it is there once the window is shown, on a thread of
// its own: a bus that is slow to answer, or that the question starts, never holds the first
// frame or the UI up, and an answer that comes after its window has gone does nothing.
#include "gui/bus_switch.h"
#include "gui/run_options.h"
#include "gui/run_panel.h"
#include "support/app_fixture.h"
#include "support/fake_field.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// A bus in front of a field that notes each question and the thread that asked it, and can
// hold its answers back until released.
class WatchedBus final : public ReadBack {
public:
    explicit WatchedBus(bool enabled) { field->set_bus(enabled); }

    std::shared_ptr<FakeField> field = std::make_shared<FakeField>();

    ReadResult read(long before, long after, double timeout) override {
        ++reads_;
        return field->read(before, after, timeout);
    }
    BusState bus_state() override {
        note(std::this_thread::get_id());
        wait_for_release();
        return field->bus_state();
    }
    bool enable_bus(std::string &why) override { return field->enable_bus(why); }
    void restore_bus() override {
        {
            const std::lock_guard lock(mutex_);
            restored_while_asked_ = restored_while_asked_ || asking_;
        }
        field->restore_bus();
    }

    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    std::vector<std::thread::id> askers() const {
        const std::lock_guard lock(mutex_);
        return askers_;
    }
    int answered() const {
        const std::lock_guard lock(mutex_);
        return answered_;
    }
    int reads() const { return reads_; }
    // Whether the switch was put back while a question was still on its way.
    bool restored_while_asked() const {
        const std::lock_guard lock(mutex_);
        return restored_while_asked_;
    }

private:
    void note(std::thread::id asker) {
        const std::lock_guard lock(mutex_);
        askers_.push_back(asker);
        asking_ = true;
    }
    void wait_for_release() {
        std::unique_lock lock(mutex_);
        // Bounded, so that a failing test ends instead of hanging.
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return !held_; });
        ++answered_;
        asking_ = false;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, asking_ = false, restored_while_asked_ = false;
    std::vector<std::thread::id> askers_;
    int answered_ = 0;
    std::atomic<int> reads_ = 0;
};

// A window whose runs type into the bus's field, with the check unchosen.
struct WatchedApp {
    std::shared_ptr<WatchedBus> bus;
    AppFixture f;

    explicit WatchedApp(std::shared_ptr<WatchedBus> watched,
                        std::function<void(std::function<void()>)> after_first_frame = {})
        : bus(std::move(watched)), f([&](QuillmereDeps &d) {
              d.read_back = bus;
              auto backend = std::make_shared<FakeBackend>(bus->field);
              d.open_backend = [backend](std::function<void(BackendChoice)> done) {
                  open_input_backend({fake_candidate(backend)}, {}, std::move(done));
              };
              d.run_options = std::make_shared<RunOptions>(std::make_unique<QSettings>(
                  f.home.filePath(QStringLiteral("options.conf")), QSettings::IniFormat));
              d.after_first_frame = std::move(after_first_frame);
          }) {
        f.app->settings->set(SettingKey::speed, 50);
        f.app->settings->set(SettingKey::randomness, 0);
        for (auto key : {SettingKey::typo_chance, SettingKey::word_retype,
                         SettingKey::sentence_retype, SettingKey::pause_chance})
            f.app->settings->set(key, 0);
    }
    QCheckBox *check() const { return f.app->run_panel->read_back_check; }
};

// Until the bus answers: the stored choice, disabled, and why.
void verify_waiting(const WatchedApp &a) {
    QVERIFY(a.check()->isChecked());
    QVERIFY(!a.check()->isEnabled());
    QCOMPARE(a.check()->toolTip(), QString::fromUtf8("Looking for the accessibility bus…"));
    QVERIFY(!a.f.app->run_panel->read_back());
}

} // namespace

class BusAnswerTest : public QObject {
    Q_OBJECT
private slots:
    // Neither the window's construction nor its first turns of the event loop ask the bus;
    // show() does, from another thread, after the first frame where the composition root
    // says when that is.
    void the_bus_is_asked_after_show_off_the_ui_thread_data() {
        QTest::addColumn<bool>("first_frame_hook");
        QTest::addColumn<int>("deferred"); // how many times show() hands work to the hook
        // Without the hook, as in the other widget tests, show() asks at once; the app's
        // composition root hands in one that waits for the first paint.
        QTest::newRow("at show") << false << 0;
        QTest::newRow("after the first frame") << true << 1;
    }
    void the_bus_is_asked_after_show_off_the_ui_thread() {
        QFETCH(bool, first_frame_hook);
        QFETCH(int, deferred);
        std::vector<std::function<void()>> after_frame;
        auto bus = std::make_shared<WatchedBus>(true);
        WatchedApp a(
            bus, first_frame_hook
                     ? [&](std::function<void()> work) { after_frame.push_back(std::move(work)); }
                     : std::function<void(std::function<void()>)>());
        QCoreApplication::processEvents();
        QVERIFY(bus->askers().empty());
        verify_waiting(a);

        QSignalSpy answered(a.f.app->run_panel, &RunPanel::bus_answered);
        a.f.app->show();
        QCOMPARE(after_frame.size(), std::size_t(deferred));
        if (first_frame_hook) {
            QCoreApplication::processEvents();
            QVERIFY(bus->askers().empty());
            after_frame.front()();
        }
        QVERIFY(answered.wait(10000));
        QCOMPARE(bus->askers().size(), std::size_t{1});
        QVERIFY(bus->askers().front() != std::this_thread::get_id());
        QVERIFY(a.check()->isEnabled());
        QVERIFY(a.check()->isChecked());
        QVERIFY(a.f.app->run_panel->read_back());

        // Shown again: the bus is not asked again.
        a.f.app->show();
        QCoreApplication::processEvents();
        QCOMPARE(bus->askers().size(), std::size_t{1});
        QCOMPARE(after_frame.size(), std::size_t(deferred));
    }

    // A run started while the bus has not answered types without the check, as the disabled
    // box shows; the answer then sets the check up for the next one.
    void a_run_before_the_answer_types_unchecked() {
        auto bus = std::make_shared<WatchedBus>(true);
        bus->hold();
        WatchedApp a(bus);
        a.f.app->show();
        QTRY_COMPARE_WITH_TIMEOUT(bus->askers().size(), std::size_t{1}, 10000);
        verify_waiting(a);
        a.f.app->text_box->setPlainText(QStringLiteral("ab"));
        a.f.app->_on_start();
        QVERIFY(QTest::qWaitFor(
            [&] { return a.f.app->start_btn->isEnabled() && !a.f.app->flags->typing; }, 10000));
        QCOMPARE(bus->field->text(), std::u32string(U"ab"));
        QCOMPARE(bus->reads(), 0);
        QVERIFY(a.f.root->findChild<QLabel *>(QStringLiteral("verdict_label"))->isHidden());

        QSignalSpy answered(a.f.app->run_panel, &RunPanel::bus_answered);
        bus->release();
        QVERIFY(answered.wait(10000));
        QVERIFY(a.f.app->run_panel->read_back());
    }

    // The panel is gone before the bus answers: the answer finds nothing to set up.
    void an_answer_after_its_window_has_gone_does_nothing() {
        auto bus = std::make_shared<WatchedBus>(false);
        bus->hold();
        auto options = std::make_shared<RunOptions>();
        auto switcher = std::make_shared<BusSwitch>(bus);
        auto *panel = new RunPanel(options);
        panel->set_reader(switcher);
        bool answered = false;
        connect(panel, &RunPanel::bus_answered, this, [&] { answered = true; });
        panel->ask_bus();
        QTRY_COMPARE_WITH_TIMEOUT(bus->askers().size(), std::size_t{1}, 10000);
        delete panel;
        bus->release();
        QTRY_COMPARE_WITH_TIMEOUT(bus->answered(), 1, 10000);
        // The switch went on (the check was unchosen, so on), and its report is posted after it.
        QTRY_VERIFY_WITH_TIMEOUT(bus->field->bus_state().enabled, 10000);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!answered);
        switcher->restore();
        QVERIFY(!bus->field->bus_state().enabled);
    }

    // Closing the window while the start's question (which switches the bus on) is still on
    // its way: the switch is put back after it, never left on.
    void closing_while_the_bus_is_asked_puts_the_switch_back() {
        auto bus = std::make_shared<WatchedBus>(false);
        bus->hold();
        auto a = std::make_unique<WatchedApp>(bus);
        a->f.app->show();
        QTRY_COMPARE_WITH_TIMEOUT(bus->askers().size(), std::size_t{1}, 10000);
        // Released from another thread as the window is being closed, which blocks until the
        // question has ended, however the two threads meet.
        std::thread releaser([&] { bus->release(); });
        a.reset();
        releaser.join();
        QCOMPARE(bus->answered(), 1);
        QVERIFY(!bus->restored_while_asked());
        QVERIFY(!bus->field->bus_state().enabled);
        QCOMPARE(bus->field->restores(), 1);
    }
};

QTEST_MAIN(BusAnswerTest)
#include "test_bus_answer.moc"
