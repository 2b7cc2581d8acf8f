// The stream of bench_stream, shown in a real assistant window: how long until the last of
// the pieces is in the output box, and the longest the UI event loop went without running
// a 1 ms probe timer meanwhile; beside the client alone on the same stream in the same run.
// Then the same for a reply of the largest size a request takes, in 64 KiB pieces.
// Prints figures; never fails.
#include "core/assistant/chat_client.h"
#include "gui/assistant_fixture.h"
#include "integration/chat_test_server.h"
#include "platform/backends.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace quillmere;

namespace {

int PIECES = 20000; // or the first argument
// A round takes a few seconds, and one alone moves by a fifth from run to run on a busy machine.
int ROUNDS = 5; // or the second argument

// The text the /bench route streams: "w0 w1 ... w19999 ".
int reply_length() {
    int length = 0;
    for (int i = 0; i < PIECES; ++i)
        length += static_cast<int>(std::to_string(i).size()) + 2;
    return length;
}

// Counts pieces; posts nothing.
class CountingEffects : public ChatEffects {
public:
    void insert_piece(const std::string &) override { ++pieces; }
    void scroll_to_end() override {}
    void show_error(const std::string &message) override {
        std::fprintf(stderr, "request failed: %s\n", message.c_str());
    }
    void enable_generate() override {}
    void clear_instructions() override {}
    int pieces = 0;
};

// A stream of the /bench route and what its reply holds.
struct BenchStream {
    std::string path;
    int pieces = 0;
    int length = 0;
};

BenchStream small_pieces() {
    return {"/bench?n=" + std::to_string(PIECES), PIECES, reply_length()};
}

BenchStream largest_reply() {
    constexpr int SIZE = 64 * 1024;
    constexpr int COUNT = static_cast<int>(MAX_REPLY_TEXT / SIZE);
    return {"/bench?n=" + std::to_string(COUNT) + "&size=" + std::to_string(SIZE), COUNT,
            COUNT * SIZE};
}

double client_only(const testing::ChatTestServer &server, const BenchStream &stream) {
    CountingEffects effects;
    Conversation conversation{{"user", "bench"}};
    QElapsedTimer clock;
    clock.start();
    run_chat_request({server.url(stream.path), "bench-token", server.ca_file}, "bench",
                     conversation, *make_https_stream(), effects);
    return effects.pieces == stream.pieces ? static_cast<double>(clock.nsecsElapsed()) / 1e6 : -1;
}

struct WindowFigures {
    double shown_ms = -1, longest_stall_ms = 0, longest_busy_ms = 0, ui_cpu_ms = 0;
};

// CPU time of the calling thread: unlike the wall clock, it does not count the time the thread
// waited for a core on a busy machine.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

WindowFigures in_window(const testing::ChatTestServer &server, const BenchStream &stream) {
    testing::AssistantFixture fixture(QString::fromStdString(server.url(stream.path)),
                                      QStringLiteral("bench-token"),
                                      QString::fromStdString(server.ca_file));
    testing::Assistant a = fixture.open();
    if (!QTest::qWaitForWindowExposed(a.window))
        return {};
    const int want = stream.length;
    WindowFigures figures;
    QElapsedTimer clock, since_tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    bool shown = false;
    double cpu_at_tick = thread_cpu_ms();
    double cpu_at_start = cpu_at_tick;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        figures.longest_stall_ms = std::max(figures.longest_stall_ms,
                                            static_cast<double>(since_tick.nsecsElapsed()) / 1e6);
        since_tick.restart();
        const double cpu = thread_cpu_ms();
        figures.longest_busy_ms = std::max(figures.longest_busy_ms, cpu - cpu_at_tick);
        cpu_at_tick = cpu;
        // The box holds the whole reply once the last insertion has run. The reply has no line
        // break, so every block boundary is one the box made to split the long paragraph.
        const QTextDocument *doc = a.ai_out_box->document();
        if (!shown && doc->characterCount() - doc->blockCount() == want) {
            shown = true;
            a.ai_out_box->repaint();
            figures.shown_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            figures.ui_cpu_ms = thread_cpu_ms() - cpu_at_start;
        }
    });
    a.ai_in_box->setPlainText(QStringLiteral("bench"));
    clock.start();
    since_tick.start();
    cpu_at_tick = cpu_at_start = thread_cpu_ms();
    probe.start();
    QTest::mouseClick(a.gen_btn, Qt::LeftButton);
    QElapsedTimer limit;
    limit.start();
    while (!(shown && a.gen_btn->isEnabled()) && limit.elapsed() < 900000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    probe.stop();
    if (!shown)
        figures.shown_ms = -1;
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1)
        PIECES = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        ROUNDS = std::max(1, std::atoi(argv[2]));
    try {
        testing::ChatTestServer server(QUILLMERE_CHAT_SERVER_SCRIPT);
        std::vector<double> client, shown, ratio, stall, busy, ui_cpu;
        for (int round = 0; round < ROUNDS; ++round) {
            const double c = client_only(server, small_pieces());
            const WindowFigures w = in_window(server, small_pieces());
            if (c < 0 || w.shown_ms < 0) {
                std::printf("round %d did not complete (client %.1f, window %.1f)\n", round, c,
                            w.shown_ms);
                continue;
            }
            client.push_back(c);
            shown.push_back(w.shown_ms);
            ratio.push_back(w.shown_ms / c);
            stall.push_back(w.longest_stall_ms);
            busy.push_back(w.longest_busy_ms);
            ui_cpu.push_back(w.ui_cpu_ms);
        }
        if (client.empty()) {
            std::printf("no complete round; nothing to compare\n");
            return 0;
        }
        std::printf("stream of %d pieces, median of %zu rounds\n", PIECES, client.size());
        std::printf("  client alone (last piece read):           %8.1f ms\n", median(client));
        std::printf("  assistant window (last piece in the box):  %8.1f ms\n", median(shown));
        const auto [lo, hi] = std::minmax_element(ratio.begin(), ratio.end());
        std::printf("  ratio window / client:                     %8.2f (rounds %.2f to %.2f)\n",
                    median(shown) / median(client), *lo, *hi);
        std::printf("  longest UI stall during the stream:        %8.1f ms\n", median(stall));
        std::printf("  of it the UI thread's own CPU, at most:    %8.1f ms\n", median(busy));
        std::printf("  UI thread's CPU until the last piece:      %8.1f ms\n", median(ui_cpu));

        const double c = client_only(server, largest_reply());
        const WindowFigures w = in_window(server, largest_reply());
        std::printf("a %zu MiB reply in 64 KiB pieces, one round\n", MAX_REPLY_TEXT >> 20);
        std::printf("  client alone (last piece read):           %8.1f ms\n", c);
        std::printf("  assistant window (last piece in the box):  %8.1f ms\n", w.shown_ms);
        if (c > 0 && w.shown_ms > 0)
            std::printf("  ratio window / client:                     %8.2f\n", w.shown_ms / c);
        std::printf("  longest UI stall during the stream:        %8.1f ms\n", w.longest_stall_ms);
        std::printf("  of it the UI thread's own CPU, at most:    %8.1f ms\n", w.longest_busy_ms);
    } catch (const std::exception &error) {
        std::printf("benchmark could not run: %s\n", error.what());
    }
    return 0;
}
