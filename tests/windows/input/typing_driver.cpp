// End-to-end checks of the Windows backend on a desktop (Wine on an X server of the test's own):
// a mixed text typed through the core's keystroke output into recorder windows, the focus
// guard, held modifiers and the hotkeys. Prints one line per check; the exit status is the
// number of failed checks.
//   typing_driver.exe DIR [--qt]   DIR holds recorder.exe (and qt_recorder.exe); logs go there
//   too; with --qt, the text is typed into a Qt text box first
#include "core/ports/clock.h"
#include "core/ports/random.h"
#include "core/typing/keystroke_output.h"
#include "platform/win/win_backend.h"
#include "platform/win/win_text.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

using namespace quillmere;

namespace {

// Generous: Wine on a loaded machine can take many seconds to start a program or show a window.
constexpr double BOUND = 90.0;

const std::u32string MIXED = U"Hello, World! ~!@#$%^&*()_+{}|:\"<>? 1+1=2\n"
                             U"àéîõü ÀÉÎÕÜ çÇ ñÑ ß\tΑλφα ΩΜΈΓΑ\tЖёлтый ЩУКА\n"
                             U"中文字符 日本語 한국어\n"
                             U"a😀b 👩‍💻 🇩🇪 👍🏽 😀😀 end";

int failures = 0;

void check(bool ok, const std::string &name, const std::string &why = {}) {
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), ok || why.empty() ? "" : ": ",
                ok ? "" : why.c_str());
    std::fflush(stdout);
    failures += ok ? 0 : 1;
}

bool wait_until(const std::function<bool()> &done, double bound = BOUND) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(bound);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::u16string utf16_of(std::u32string_view text) {
    std::u16string out;
    for (char32_t ch : text) {
        if (ch < 0x10000) {
            out += static_cast<char16_t>(ch);
        } else {
            out += static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string read_file(const std::wstring &path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The WM_CHAR units a recorder window has logged, and whether it logged `kind` lines at all.
std::u16string chars_of(const std::wstring &log) {
    std::istringstream in(read_file(log));
    std::u16string out;
    std::string kind;
    unsigned value = 0;
    while (in >> kind >> std::hex >> value)
        if (kind == "char")
            out += static_cast<char16_t>(value);
    return out;
}

bool logged(const std::wstring &log, const std::string &line) {
    return read_file(log).find(line + "\n") != std::string::npos;
}

std::string hex_of(std::u16string_view units) {
    std::string out;
    char buf[8];
    for (char16_t u : units) {
        std::snprintf(buf, sizeof buf, "%04x ", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}

bool start(const std::wstring &command) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring line = command;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

HWND wait_for_window(const std::wstring &title) {
    HWND found = nullptr;
    wait_until([&] { return (found = FindWindowW(nullptr, title.c_str())) != nullptr; });
    return found;
}

// In front and staying there: Wine may give the foreground back to the window that keeps the
// X server's focus, a moment after it took it away.
bool bring_to_front(HWND window) {
    int steady = 0;
    return wait_until([&] {
        if (GetForegroundWindow() == window)
            return ++steady >= 25; // half a second of polls
        steady = 0;
        SetForegroundWindow(window);
        return false;
    });
}

void send_key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
}

void type_all(KeystrokeOutput &out, std::u32string_view text) {
    for (char32_t ch : text)
        out._type_char(ch);
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 2)
        return 100;
    const std::wstring dir = argv[1];
    const std::wstring target_log = dir + L"\\target.log", other_log = dir + L"\\other.log",
                       qt_text = dir + L"\\qt.txt";
    const bool with_qt = argc > 2 && std::wstring(argv[2]) == L"--qt";

    const std::shared_ptr<KeyInjector> injector = win::make_sendinput_injector();
    const std::shared_ptr<FocusWatch> watch = win::make_win_focus_watch();
    std::atomic<int> changes{0};
    watch->on_change([&] { ++changes; });
    KeystrokeOutput output(injector, make_system_clock(), make_seeded_random(1));
    output.prepare(MIXED);

    // The Qt text box first, while it is the only window.
    if (with_qt) {
        check(start(L"\"" + dir + L"\\qt_recorder.exe\" \"Quillmere Qt\" \"" + qt_text + L"\""),
              "Qt recorder started");
        const HWND qt = wait_for_window(L"Quillmere Qt");
        check(qt && bring_to_front(qt) && wait_until([&] {
                  return GetFileAttributesW(qt_text.c_str()) != INVALID_FILE_ATTRIBUTES;
              }),
              "Qt text box in front and ready");
        // Qt takes a character beyond U+FFFF by another road than the others: here the order
        // rule is what keeps the text exact. Kept to the Qt window, so that a focus gone
        // elsewhere stops the typing instead of filling another window.
        injector->keep_to_window(win::window_id(qt));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        output.set_gate([&] { return std::chrono::steady_clock::now() < give_up; });
        type_all(output, MIXED);
        output.set_gate({});
        injector->keep_to_window(0);
        const std::string want = [] {
            std::string s;
            for (char32_t ch : MIXED) {
                const std::u16string u = utf16_of(std::u32string(1, ch));
                char buf[8];
                const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWCH>(u.data()),
                                                  static_cast<int>(u.size()), buf, sizeof buf,
                                                  nullptr, nullptr);
                s.append(buf, static_cast<std::size_t>(n));
            }
            return s;
        }();
        std::string text;
        wait_until([&] { return (text = read_file(qt_text)).size() >= want.size(); });
        check(text == want, "mixed text into a Qt text box", "got \"" + text + "\"");
    }
    // The second window takes F9 for itself first, as another program would.
    check(
        start(L"\"" + dir + L"\\recorder.exe\" \"Quillmere target\" \"" + target_log + L"\"") &&
            start(L"\"" + dir + L"\\recorder.exe\" \"Quillmere other\" \"" + other_log + L"\" 78"),
        "recorders started");
    const HWND target = wait_for_window(L"Quillmere target");
    const HWND other = wait_for_window(L"Quillmere other");
    check(target && other, "recorder windows shown");
    if (!target || !other)
        return failures;
    check(wait_until([&] { return logged(other_log, "took 0078"); }), "F9 taken by the other");

    // The mixed text, sent as fast as the injector goes, arrives exactly.
    check(bring_to_front(target), "target in front");
    type_all(output, MIXED);
    std::u16string expected = utf16_of(MIXED);
    for (char16_t &u : expected)
        if (u == u'\n')
            u = u'\r'; // Enter arrives as WM_CHAR 0x0D
    std::u16string got;
    wait_until([&] { return (got = chars_of(target_log)).size() >= expected.size(); });
    check(got == expected, "mixed text into a Win32 window",
          "expected " + hex_of(expected) + "\n  got " + hex_of(got));

    // The watch follows the window in front, with its title.
    check(bring_to_front(other), "other in front");
    check(wait_until([&] { return watch->focused().id == win::window_id(other); }) &&
              watch->focused().title == "Quillmere other" && changes > 0,
          "focus watch sees the other window and its title",
          "saw \"" + watch->focused().title + "\"");

    // The guard: kept to the target while the other window is in front, nothing is sent.
    injector->keep_to_window(win::window_id(target));
    const InjectResult held = injector->type_char(U'X');
    const InjectResult held_key = injector->tap(NamedKey::Enter);
    check(held.kind == InjectKind::elsewhere && held_key.kind == InjectKind::elsewhere,
          "kept to the target: keystrokes held while another window is in front");
    // A marker sent unguarded shows that nothing reached the other window before it.
    injector->keep_to_window(0);
    check(injector->type_char(U'Z').sent(), "marker sent");
    wait_until([&] { return !chars_of(other_log).empty(); });
    check(chars_of(other_log) == u"Z", "nothing but the marker reached the other window",
          "got " + hex_of(chars_of(other_log)));
    check(chars_of(target_log) == expected, "nothing more reached the target");

    // Held modifiers are seen.
    send_key(VK_SHIFT, false);
    const bool shift_seen = wait_until([&] { return injector->held_keys().modifier; }, 10);
    send_key(VK_SHIFT, true);
    check(shift_seen && wait_until([&] { return !injector->held_keys().modifier; }, 10),
          "a held Shift is seen, and its release");

    // Hotkeys: F9 is taken by the other window; F6 is bound, and a press gives press and release.
    const std::unique_ptr<Hotkeys> hotkeys = win::make_win_hotkeys();
    std::atomic<int> presses{0}, releases{0};
    const std::vector<HotkeyAction> actions{{"pause", "pause", "F6", "the Start button"},
                                            {"other", "other", "F9", "nothing"}};
    const HotkeyReport report = hotkeys->bind(actions, [&](const std::string &id, KeyEdge edge) {
        if (id == "pause")
            ++(edge == KeyEdge::press ? presses : releases);
    });
    check(report.trigger("pause") == "F6", "F6 bound");
    check(report.trigger("other").empty() &&
              report.message(actions).find("F9 is already taken by another program") !=
                  std::string::npos,
          "F9 reported as taken", report.message(actions));
    send_key(VK_F6, false);
    send_key(VK_F6, true);
    check(wait_until([&] { return presses == 1 && releases == 1; }, 30),
          "F6 gives one press and one release",
          std::to_string(presses) + " presses, " + std::to_string(releases) + " releases");

    PostMessageW(target, WM_CLOSE, 0, 0);
    PostMessageW(other, WM_CLOSE, 0, 0);
    std::printf("%d failed\n", failures);
    return failures;
}
