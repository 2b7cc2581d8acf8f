// Types a UTF-8 file's content into the focused window through the input backend the session
// calls for (QUILLMERE_BACKEND forces one), its injector and
// the core's keystroke output (line feeds press Enter, tabs Tab, held keys are waited for), as
// fast as it goes, then prints how long it took.
// With --hold it keeps the spare keys mapped until a line (or the end) arrives on standard
// input, so a test can give them back only once the target has read everything.
#include "core/ports/clock.h"
#include "core/ports/random.h"
#include "core/typing/keystroke_output.h"
#include "platform/backends.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::u32string decode_utf8(const std::string &in) {
    std::u32string out;
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
        for (int k = 1; k < len && i + static_cast<std::size_t>(k) < in.size(); ++k)
            cp = (cp << 6) |
                 (static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]) & 0x3f);
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || (argc > 2 && std::string(argv[2]) != "--hold")) {
        std::fprintf(stderr, "usage: %s FILE [--hold]\n", argv[0]);
        return 2;
    }
    const bool hold = argc > 2;
    std::ifstream file(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const std::u32string text = decode_utf8(bytes);

    using namespace quillmere;
    BackendChoice choice;
    open_input_backend(input_backends(), session_facts_from_process(),
                       [&](BackendChoice c) { choice = std::move(c); });
    if (!choice.backend) {
        std::printf("problem: %s\n", choice.problem().c_str());
        return 3;
    }
    if (!choice.notice.empty())
        std::printf("problem: %s\n", choice.notice.c_str());
    std::printf("backend: %s\n", choice.backend->name().c_str());
    const std::shared_ptr<KeyInjector> injector = choice.backend->injector();
    KeystrokeOutput out(injector, make_system_clock(), make_random());

    const auto t0 = std::chrono::steady_clock::now();
    try {
        out.prepare(text);
        for (char32_t cp : text)
            out._type_char(cp);
    } catch (const InjectError &e) {
        out.end_run();
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double secs = std::chrono::duration<double>(t1 - t0).count();
    std::printf("typed %zu code points in %.3f s\n", text.size(), secs);
    std::fflush(stdout);
    if (hold) {
        std::string line;
        std::getline(std::cin, line);
    }
    out.end_run();
    return 0;
}
