// A plain Win32 window that records what it receives: every WM_CHAR unit and every key that
// goes down, one line each, to a log that is flushed at once so a test can poll it.
//   recorder.exe TITLE LOG [VK]   with VK, that key is registered as a hotkey of its own first
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

HANDLE log_file = INVALID_HANDLE_VALUE;

void record(const char *kind, unsigned value) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%s %04x\n", kind, value);
    DWORD written = 0;
    WriteFile(log_file, line, static_cast<DWORD>(n), &written, nullptr);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CHAR:
        record("char", static_cast<unsigned>(wparam));
        return 0;
    case WM_KEYDOWN:
        record("down", static_cast<unsigned>(wparam));
        break;
    case WM_HOTKEY:
        record("hotkey", static_cast<unsigned>(wparam));
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 3)
        return 2;
    log_file = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log_file == INVALID_HANDLE_VALUE)
        return 3;
    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"QuillmereRecorder";
    RegisterClassW(&wc);
    HWND window =
        CreateWindowW(wc.lpszClassName, argv[1], WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                      CW_USEDEFAULT, 420, 240, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window)
        return 4;
    if (argc > 3)
        record(RegisterHotKey(window, 1, MOD_NOREPEAT,
                              static_cast<UINT>(std::wcstoul(argv[3], nullptr, 16)))
                   ? "took"
                   : "nottaken",
               static_cast<unsigned>(std::wcstoul(argv[3], nullptr, 16)));
    record("ready", 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CloseHandle(log_file);
    return 0;
}
