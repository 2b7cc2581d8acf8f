// How fast our client takes a fast stream apart, next to curl -N reading the same stream
// from the same local server in the same run. Prints figures; never fails.
#include "core/assistant/chat_client.h"
#include "core/ports/post.h"
#include "integration/chat_test_server.h"
#include "platform/backends.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quillmere;
using Clock = std::chrono::steady_clock;

namespace {

// Both the number of pieces asked of the server and the number each side must receive for its time
// to count.
constexpr int PIECES = 20000;
constexpr int ROUNDS = 9;

// Posts every piece to the UI thread as the window's effects would, and notes when the
// last one was posted.
class PostingEffects : public ChatEffects {
public:
    explicit PostingEffects(QObject *context) : context_(context) {}
    // The posted work captures the size, not the text, so it needs nothing of the piece later. It
    // does capture this object, which must therefore live until the work has run. The time is
    // taken after the last piece is posted, so the cost of posting it is included.
    void insert_piece(const std::string &piece) override {
        post(context_, [size = piece.size(), this] { bytes_shown += size; });
        if (++pieces == PIECES)
            last_piece = Clock::now();
    }
    // Posts an empty call, so that the cost of queueing a scroll is still measured.
    void scroll_to_end() override {
        post(context_, [] {});
    }
    void show_error(const std::string &message) override {
        std::fprintf(stderr, "request failed: %s\n", message.c_str());
    }
    void enable_generate() override {}
    void clear_instructions() override {}

    int pieces = 0;
    std::size_t bytes_shown = 0;
    Clock::time_point last_piece;

private:
    QObject *context_;
};

// Seconds from the start of the request to the posting of the last piece, or -1 if the count of
// pieces is wrong. The stream object is made before the clock starts.
double ours(const testing::ChatTestServer &server, QObject *context) {
    PostingEffects effects(context);
    Conversation conversation{{"user", "bench"}};
    const auto stream = make_https_stream();
    const auto start = Clock::now();
    run_chat_request(
        {server.url("/bench?n=" + std::to_string(PIECES)), "bench-token", server.ca_file}, "bench",
        conversation, *stream, effects);
    // It must also happen before effects goes out of scope, because the queued calls write to its
    // bytes_shown.
    QCoreApplication::processEvents(); // let the posted work drain, outside the timing
    if (effects.pieces != PIECES)
        return -1;
    return std::chrono::duration<double>(effects.last_piece - start).count();
}

// The same measure for curl, through a pipe. Its time includes starting the shell and curl, and
// ends when the output ends rather than at the last piece.
double peer(const testing::ChatTestServer &server) {
    const std::string command = "curl -sS -N --http1.1 --cacert '" + server.ca_file +
                                "' -X POST -H 'Content-Type: application/json' -d '{}' '" +
                                server.url("/bench?n=" + std::to_string(PIECES)) + "'";
    const auto start = Clock::now();
    FILE *out = popen(command.c_str(), "r");
    if (!out)
        return -1;
    char buffer[65536];
    std::size_t lines = 0;
    std::size_t got = 0;
    // Counting single newline characters gives the right sum wherever a read happens to cut the
    // stream.
    while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        lines += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
    const auto end = Clock::now();
    // The end time is already taken, so waiting for curl to exit is not measured. Fewer lines than
    // pieces means the stream was cut short.
    if (pclose(out) != 0 || lines < PIECES)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

// Needs at least one value. If one of the 9 rounds drops out, index 8 / 2 = 4 picks the upper of
// the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QObject context;
    try {
        testing::ChatTestServer server(QUILLMERE_CHAT_SERVER_SCRIPT);
        std::vector<double> our_times, peer_times, ratios;
        for (int round = 0; round < ROUNDS; ++round) {
            // Alternate, so neither side always meets a warm or a cold server.
            const double a = ours(server, &context);
            const double b = peer(server);
            // A round counts only if both sides completed, so the three lists stay paired.
            if (a < 0 || b < 0) {
                std::printf("round %d did not complete (ours %.3f, curl %.3f)\n", round, a, b);
                continue;
            }
            our_times.push_back(a);
            peer_times.push_back(b);
            ratios.push_back(a / b);
        }
        if (our_times.empty()) {
            std::printf("no complete round; nothing to compare\n");
            return 0;
        }
        const double a = median(our_times), b = median(peer_times);
        std::printf("stream of %d pieces, median of %zu rounds\n", PIECES, our_times.size());
        std::printf("  quillmere client (last piece posted): %8.1f ms\n", a * 1000);
        std::printf("  curl -N (stream read to the end):     %8.1f ms\n", b * 1000);
        // The range comes from the ratios of single rounds, while the main figure divides the two
        // medians and need not equal any round's ratio.
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("  ratio quillmere / curl:                %8.2f (rounds %.2f to %.2f)\n", a / b,
                    *lo, *hi);
    } catch (const std::exception &error) {
        std::printf("benchmark could not run: %s\n", error.what());
    }
    return 0;
}
