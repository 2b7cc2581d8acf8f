/*
 * Keeps a protocol error or a lost connection on one of the program's own displays from ending the
 * process. Xlib has one handler of each kind for the whole process, so these look the display up
 * in a registry: for a registered one the failure is noted there, any other goes to the handler
 * that stood before. open_display() adds the record, and ErrorTrap and connection_lost() read it.
 * One mutex guards it all, since an error arrives on whichever thread is using the display.
 */
#include "platform/x11/x11_errors.h"

#include <map>
#include <mutex>

namespace quillmere::x11 {

namespace {

struct DisplayRecord {
    bool lost = false;
    int trap_depth = 0;
    int first_error = 0;
};

std::mutex registry_mutex;
std::map<Display *, DisplayRecord> registry;
XErrorHandler previous_error_handler = nullptr;
XIOErrorHandler previous_io_handler = nullptr;

int on_error(Display *dpy, XErrorEvent *ev) {
    {
        std::lock_guard lock(registry_mutex);
        auto it = registry.find(dpy);
        if (it != registry.end()) {
            // With no trap alive the error is dropped; with one, later errors do not overwrite the
            // first.
            if (it->second.trap_depth > 0 && it->second.first_error == 0)
                it->second.first_error = ev->error_code;
            return 0;
        }
    }
    return previous_error_handler ? previous_error_handler(dpy, ev) : 0;
}

int on_io_error(Display *dpy) {
    {
        std::lock_guard lock(registry_mutex);
        auto it = registry.find(dpy);
        if (it != registry.end()) {
            it->second.lost = true;
            return 0;
        }
    }
    return previous_io_handler ? previous_io_handler(dpy) : 0;
}

// Called instead of exit() when one of our connections dies; returning keeps the process alive
// and Xlib treats the display as dead from then on.
void on_io_exit(Display *dpy, void *) {
    std::lock_guard lock(registry_mutex);
    auto it = registry.find(dpy);
    if (it != registry.end())
        it->second.lost = true;
}

void install_handlers_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        previous_error_handler = XSetErrorHandler(on_error);
        previous_io_handler = XSetIOErrorHandler(on_io_error);
    });
}

} // namespace

Display *open_display() {
    install_handlers_once();
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return nullptr;
    {
        std::lock_guard lock(registry_mutex);
        registry[dpy] = {};
    }
    XSetIOErrorExitHandler(dpy, on_io_exit, nullptr);
    return dpy;
}

void close_display(Display *dpy) {
    if (!dpy)
        return;
    bool lost = false;
    {
        std::lock_guard lock(registry_mutex);
        auto it = registry.find(dpy);
        if (it != registry.end()) {
            // A lost display keeps its record, so connection_lost() stays true for whoever still
            // holds the pointer.
            lost = it->second.lost;
            if (!lost)
                registry.erase(it);
        }
    }
    // Closing a dead connection would run into the error path again; its memory is small.
    if (!lost)
        XCloseDisplay(dpy);
}

bool connection_lost(Display *dpy) {
    std::lock_guard lock(registry_mutex);
    auto it = registry.find(dpy);
    return it != registry.end() && it->second.lost;
}

ErrorTrap::ErrorTrap(Display *dpy) : dpy_(dpy) {
    std::lock_guard lock(registry_mutex);
    // Meant for displays from open_display(): the [] would add a record for any other and so
    // silence its errors.
    DisplayRecord &rec = registry[dpy_];
    // Only the outermost trap clears the code. If it has caught error 3, a trap opened inside it
    // reads 3 as well.
    if (rec.trap_depth++ == 0)
        rec.first_error = 0;
}

ErrorTrap::~ErrorTrap() {
    std::lock_guard lock(registry_mutex);
    --registry[dpy_].trap_depth;
}

int ErrorTrap::error_code() const {
    std::lock_guard lock(registry_mutex);
    return registry[dpy_].first_error;
}

} // namespace quillmere::x11
