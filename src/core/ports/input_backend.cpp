/*
 * Gathers the session's facts from the environment and picks the first input backend that opens.
 * open_input_backend sorts out unfit candidates up front, then Opening tries the rest one at a
 * time, each failed answer starting the next attempt. Reasons collect in one BackendChoice, which
 * is moved into done at the end. When backends answer at once, done runs before open_input_backend
 * returns.
 */
#include "core/ports/input_backend.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quillmere {

namespace {

std::string env_or_empty(const char *name) {
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Opens candidates_[next] and on; shared by the callbacks so it lives until the last answer.
struct Opening : std::enable_shared_from_this<Opening> {
    // Not resized once open_next has started, since open_next holds a reference into it.
    std::vector<BackendCandidate> candidates;
    SessionFacts facts;
    std::function<void(BackendChoice)> done;
    BackendChoice choice;
    std::size_t next = 0;

    void open_next() {
        if (next == candidates.size()) {
            done(std::move(choice));
            return;
        }
        // Advances before anything is tried, so the nested open_next calls below go on to the
        // following candidate.
        BackendCandidate &candidate = candidates[next++];
        std::shared_ptr<InputBackend> backend = candidate.make(facts);
        if (!backend) {
            choice.passed_over.push_back({candidate.name, "it could not be set up"});
            open_next();
            return;
        }
        // The callback owns both self and backend, so neither is destroyed while an answer,
        // perhaps on another thread, is outstanding.
        backend->open([self = shared_from_this(), backend, name = candidate.name](OpenResult r) {
            if (r.kind == OpenResult::Kind::ready) {
                self->choice.backend = backend;
                self->choice.notice = std::move(r.detail);
                self->done(std::move(self->choice));
                return;
            }
            self->choice.passed_over.push_back({name, std::move(r.detail)});
            self->open_next();
        });
    }
};

// Where libdbus looks when the variable is not set: the per-user bus of a systemd session.
std::string session_bus_address() {
    if (std::string address = env_or_empty("DBUS_SESSION_BUS_ADDRESS"); !address.empty())
        return address;
    const std::string runtime = env_or_empty("XDG_RUNTIME_DIR");
    // With the error_code overload, a missing or unreadable path counts as no bus instead of
    // throwing.
    std::error_code error;
    if (!runtime.empty() && std::filesystem::is_socket(runtime + "/bus", error))
        return "unix:path=" + runtime + "/bus";
    return {};
}

} // namespace

SessionFacts session_facts_from_process() {
    // Filled by position: the order must match the members of SessionFacts, and as all are strings
    // the compiler would not notice a swap.
    return {env_or_empty("DISPLAY"),           env_or_empty("WAYLAND_DISPLAY"),
            env_or_empty("XDG_SESSION_TYPE"),  env_or_empty("XDG_CURRENT_DESKTOP"),
            env_or_empty("QUILLMERE_BACKEND"), session_bus_address()};
}

std::string BackendChoice::problem() const {
    // Checked first because passed_over can hold entries even when a later candidate became ready.
    if (backend)
        return {};
    if (passed_over.empty())
        return "This build of Quillmere has no way to type into other applications on this "
               "system.";
    if (passed_over.size() == 1)
        return passed_over.front().reason;
    std::string text = "Quillmere found no way to type into other applications here:";
    for (const PassedOver &p : passed_over)
        text += "\n\n" + p.name + ": " + p.reason;
    return text;
}

void open_input_backend(std::vector<BackendCandidate> candidates, const SessionFacts &facts,
                        std::function<void(BackendChoice)> done) {
    auto opening = std::make_shared<Opening>();
    opening->done = std::move(done);
    opening->facts = facts;
    std::string names;
    for (BackendCandidate &c : candidates) {
        // Collected before the filter and before c is moved from, so the message below can list
        // every id.
        names += (names.empty() ? "" : ", ") + c.id;
        if (!facts.requested.empty() && c.id != facts.requested)
            continue;
        // A requested backend must pass this test too; a candidate without an unfit function
        // counts as fitting.
        if (std::string why = c.unfit ? c.unfit(facts) : std::string(); !why.empty())
            opening->choice.passed_over.push_back({c.name, std::move(why)});
        else
            opening->candidates.push_back(std::move(c));
    }
    // Both lists are empty only if no candidate had the requested id, since a match lands in one
    // of them.
    if (!facts.requested.empty() && opening->choice.passed_over.empty() &&
        opening->candidates.empty())
        opening->choice.passed_over.push_back(
            {"QUILLMERE_BACKEND", "QUILLMERE_BACKEND asks for \"" + facts.requested +
                                      "\", which this build does not have (it has: " + names +
                                      ")."});
    // Needs opening to be held by a shared_ptr already, because shared_from_this is called inside.
    opening->open_next();
}

} // namespace quillmere
