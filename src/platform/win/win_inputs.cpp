/*
 * Turns key events into the INPUT records SendInput takes, and reads the mandatory integrity level
 * of a process from its access token. Both level queries end in one helper that works on a process
 * handle: the query for this process passes its own handle, the one for a window first finds and
 * opens the process behind it. When the token or the level cannot be read, the result is an empty
 * optional and not a default level.
 */
#include "platform/win/win_inputs.h"
#include "platform/win/send_outcome.h"

namespace quillmere::win {

// A value that differs from the Windows headers stops the build here, before it could send a wrong
// key or misread an error.
static_assert(VK_BACK_CODE == VK_BACK && VK_TAB_CODE == VK_TAB && VK_RETURN_CODE == VK_RETURN);
static_assert(ACCESS_DENIED_ERROR == ERROR_ACCESS_DENIED);
static_assert(HOTKEY_TAKEN_ERROR == ERROR_HOTKEY_ALREADY_REGISTERED);
static_assert(INTEGRITY_MEDIUM == SECURITY_MANDATORY_MEDIUM_RID &&
              INTEGRITY_HIGH == SECURITY_MANDATORY_HIGH_RID);

namespace {

std::optional<std::uint32_t> integrity_of(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return std::nullopt;
    std::optional<std::uint32_t> level;
    DWORD size = 0;
    // This first call only fills in size: the label and the SID it points to vary in length.
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size && GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
        const auto *label = reinterpret_cast<const TOKEN_MANDATORY_LABEL *>(buffer.data());
        const PSID sid = label->Label.Sid;
        // The level is the last sub-authority of the SID, so a count of 1 reads index 0.
        level = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
    }
    CloseHandle(token);
    return level;
}

} // namespace

std::vector<INPUT> inputs_of(const std::vector<KeyEvent> &events) {
    std::vector<INPUT> out;
    for (const KeyEvent &e : events) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        if (e.kind == KeyEvent::Kind::unit) {
            // With KEYEVENTF_UNICODE the code unit travels in wScan, and wVk must stay 0.
            in.ki.wScan = e.code;
            in.ki.dwFlags = KEYEVENTF_UNICODE;
        } else {
            in.ki.wVk = e.code;
            // Some programs read the scan code rather than the virtual key.
            in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(e.code, MAPVK_VK_TO_VSC));
        }
        if (e.up)
            in.ki.dwFlags |= KEYEVENTF_KEYUP;
        out.push_back(in);
    }
    return out;
}

std::optional<std::uint32_t> own_integrity() {
    return integrity_of(GetCurrentProcess());
}

std::optional<std::uint32_t> integrity_of_window(HWND window) {
    DWORD pid = 0;
    if (!window || !GetWindowThreadProcessId(window, &pid))
        return std::nullopt;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return std::nullopt;
    std::optional<std::uint32_t> level = integrity_of(process);
    CloseHandle(process);
    return level;
}

} // namespace quillmere::win
