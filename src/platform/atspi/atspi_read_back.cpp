#include "platform/atspi/atspi_read_back.h"

#include "platform/atspi/atspi_bus.h"
#include "platform/atspi/text_units.h"

#include <QDBusConnection>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace quillmere::atspi {

namespace {

// A window's tree is walked no further than this for its focused object: a document that
// shows thousands of cells is not walked cell by cell.
constexpr int MAX_NODES = 3000;
constexpr std::size_t MAX_MANAGED = 200;

const QString IS_ENABLED = QStringLiteral("IsEnabled");
constexpr const char *CHANGED_WHILE_READ = "the field changed while it was read";
const QString SCREEN_READER = QStringLiteral("ScreenReaderEnabled");

ReadResult nothing(std::string why) {
    return {ReadResult::Kind::nothing, std::move(why), {}};
}
ReadResult failed(const std::string &what, const Reply &reply) {
    std::string why = what;
    if (reply.kind == Reply::Kind::timed_out)
        why += ": no answer in time";
    else if (reply.kind == Reply::Kind::gone)
        why += ": the accessibility bus went away";
    else if (!reply.why.isEmpty())
        why += ": " + reply.why.toStdString();
    return {ReadResult::Kind::failed, std::move(why), {}};
}
bool has(std::uint64_t bits, State state) {
    return (bits >> state) & 1U;
}

// The text object found focused, and what is known about its application.
struct Focused {
    ObjectRef object;
    std::string application;
    OffsetUnits units = OffsetUnits::code_points;
};

// What a search for the focused text object found: the object, or a result to answer with.
struct Found {
    std::optional<Focused> focused;
    ReadResult answer;
};

class AtspiReadBack final : public ReadBack {
public:
    explicit AtspiReadBack(std::function<std::string()> focused_title)
        : focused_title_(std::move(focused_title)),
          name_(QStringLiteral("quillmere-atspi-read-%1").arg(++instances_)) {}
    ~AtspiReadBack() override {
        if (bus_)
            QDBusConnection::disconnectFromBus(name_);
    }

    ReadResult read(long before, long after, double timeout) override {
        const Deadline deadline(timeout);
        const std::lock_guard lock(mutex_);
        if (std::optional<ReadResult> no_bus = connect(deadline))
            return *no_bus;
        if (cached_) {
            const Reply state =
                call(*bus_, cached_->object, ACCESSIBLE, QStringLiteral("GetState"), {}, deadline);
            if (state.kind == Reply::Kind::timed_out || state.kind == Reply::Kind::gone)
                return dropped(failed("the field's state could not be read", state));
            const std::uint64_t bits =
                state.ok() && !state.values.isEmpty() ? state_bits(state.values[0]) : 0;
            if (!has(bits, FOCUSED) || has(bits, DEFUNCT))
                cached_ = has(bits, DEFUNCT) ? std::nullopt : focused_beside(*cached_, deadline);
        }
        if (!cached_) {
            Found found = find(deadline);
            if (!found.focused)
                return found.answer;
            cached_ = std::move(found.focused);
        }
        // Keystrokes still arriving move the caret during a read: read once more, within the
        // same bound, before the read counts as failed.
        ReadResult result = read_text(before, after, deadline);
        if (result.kind == ReadResult::Kind::failed && result.why == CHANGED_WHILE_READ &&
            !deadline.passed())
            result = read_text(before, after, deadline);
        return result;
    }

    BusState bus_state() override {
        const Deadline deadline(0.5);
        QString why;
        const std::optional<bool> enabled = status_flag(IS_ENABLED, deadline, why);
        if (!enabled)
            return {false, false, why.toStdString()};
        const std::optional<bool> reader = status_flag(SCREEN_READER, deadline, why);
        return {true, *enabled || reader.value_or(false), {}};
    }

    bool enable_bus(std::string &why) override {
        const Deadline deadline(2.0);
        const std::lock_guard lock(switch_mutex_);
        QString problem;
        const std::optional<bool> enabled = status_flag(IS_ENABLED, deadline, problem);
        if (!enabled) {
            why = problem.toStdString();
            return false;
        }
        if (*enabled)
            return true;
        // IsEnabled alone is what GTK 3 and Qt 5 and 6 look at (measured); ScreenReaderEnabled
        // also tells them a screen reader speaks, which turns on Chromium's nothing more.
        if (!set_status_flag(IS_ENABLED, true, deadline, problem)) {
            why = problem.toStdString();
            return false;
        }
        switched_on_ = true;
        return true;
    }

    void restore_bus() override {
        const std::lock_guard lock(switch_mutex_);
        if (!switched_on_)
            return;
        QString ignored;
        set_status_flag(IS_ENABLED, false, Deadline(1.0), ignored);
        switched_on_ = false;
    }

private:
    // Opens the connection to the accessibility bus when there is none; a result when there
    // is no bus to read through.
    std::optional<ReadResult> connect(const Deadline &deadline) {
        if (bus_ && bus_->isConnected())
            return std::nullopt;
        if (bus_) {
            // It went away: the next connection may reach a bus started afresh.
            bus_.reset();
            QDBusConnection::disconnectFromBus(name_);
        }
        QString why;
        const std::optional<QString> address = bus_address(deadline, why);
        if (!address)
            return nothing(why.toStdString());
        QDBusConnection bus = QDBusConnection::connectToBus(*address, name_);
        if (!bus.isConnected()) {
            const std::string error = bus.lastError().message().toStdString();
            QDBusConnection::disconnectFromBus(name_);
            return nothing("the accessibility bus cannot be reached (" + error + ")");
        }
        bus_ = bus;
        return std::nullopt;
    }

    ReadResult dropped(ReadResult result) {
        cached_.reset();
        return result;
    }

    Found find(const Deadline &deadline) {
        const Reply apps = call(*bus_, {REGISTRY, ROOT_PATH}, ACCESSIBLE,
                                QStringLiteral("GetChildren"), {}, deadline);
        if (!apps.ok() || apps.values.isEmpty())
            return {std::nullopt,
                    failed("the applications on the accessibility bus could not be listed", apps)};
        const QString own = bus_->baseService();
        std::vector<ObjectRef> active, showing;
        for (const ObjectRef &app : object_list(apps.values[0])) {
            if (app.service == own)
                continue;
            const Reply children =
                call(*bus_, app, ACCESSIBLE, QStringLiteral("GetChildren"), {}, deadline);
            if (children.kind == Reply::Kind::timed_out)
                return {std::nullopt, failed("an application did not list its windows", children)};
            if (!children.ok() || children.values.isEmpty())
                continue; // it has just gone
            for (const ObjectRef &window : object_list(children.values[0])) {
                const std::uint64_t bits = bits_of(window, deadline);
                if (has(bits, ACTIVE))
                    active.push_back(window);
                else if (has(bits, SHOWING))
                    showing.push_back(window);
            }
        }
        // Chromium's windows never say they are active: where none does, a showing window is
        // the one in front when something in it has the focus.
        const bool by_focus = active.empty();
        std::vector<ObjectRef> windows = by_focus ? showing : active;
        if (deadline.passed())
            return {std::nullopt,
                    failed("the focused field was not found", {Reply::Kind::timed_out, {}, {}})};
        // Where the window system names the window in front, an active window of another
        // title is one whose deactivate is still on its way, not the one typed into.
        const std::string title = focused_title_ ? focused_title_() : std::string();
        if (!title.empty())
            std::erase_if(windows, [&](const ObjectRef &window) {
                const Reply name =
                    property(*bus_, window, ACCESSIBLE, QStringLiteral("Name"), deadline);
                return !name.ok() || name.values.isEmpty() ||
                       name.values[0].toString().toStdString() != title;
            });
        if (windows.empty())
            return {std::nullopt, not_on_bus(title)};
        for (const ObjectRef &window : windows) {
            const ObjectRef focused = focused_in(window, deadline);
            if (deadline.passed())
                return {std::nullopt, failed("the focused field was not found",
                                             {Reply::Kind::timed_out, {}, {}})};
            if (focused.empty())
                continue;
            return described(window, focused, deadline);
        }
        if (by_focus)
            return {std::nullopt, not_on_bus(title)};
        const std::string name = application_name({windows.front().service, ROOT_PATH}, deadline);
        ReadResult answer = nothing(name + " shows no focused field on the accessibility bus");
        answer.target.application = name;
        return {std::nullopt, answer};
    }

    static ReadResult not_on_bus(const std::string &title) {
        ReadResult answer =
            nothing((title.empty() ? std::string("the focused application") : "“" + title + "”") +
                    " is not on the accessibility bus");
        answer.target.application = title;
        return answer;
    }

    // The focus moved from `old` to another text object beside it, as from one paragraph of a
    // word processor's document to the next after Enter: found without walking the window
    // again, which takes a large application longer than a read may last.
    std::optional<Focused> focused_beside(const Focused &old, const Deadline &deadline) {
        const Reply parent =
            property(*bus_, old.object, ACCESSIBLE, QStringLiteral("Parent"), deadline);
        if (!parent.ok() || parent.values.isEmpty())
            return std::nullopt;
        const ObjectRef holder = object_of(parent.values[0]);
        const Reply children =
            call(*bus_, holder, ACCESSIBLE, QStringLiteral("GetChildren"), {}, deadline);
        if (holder.path.isEmpty() || !children.ok() || children.values.isEmpty())
            return std::nullopt;
        std::vector<ObjectRef> list = object_list(children.values[0]);
        if (list.size() > MAX_MANAGED)
            return std::nullopt;
        for (const ObjectRef &node : list) {
            if (node == old.object || !has(bits_of(node, deadline), FOCUSED))
                continue;
            if (!shows_text(node, deadline))
                return std::nullopt;
            return Focused{node, old.application, old.units};
        }
        return std::nullopt;
    }

    std::uint64_t bits_of(const ObjectRef &object, const Deadline &deadline) {
        const Reply state =
            call(*bus_, object, ACCESSIBLE, QStringLiteral("GetState"), {}, deadline);
        return state.ok() && !state.values.isEmpty() ? state_bits(state.values[0]) : 0;
    }

    // The focused object in a window's tree, depth first through what is showing. A focused
    // object that shows no text may hold the one typed into, focused too (LibreOffice's
    // document panel holds its focused paragraph): that one is looked for below it.
    ObjectRef focused_in(const ObjectRef &window, const Deadline &deadline) {
        std::vector<ObjectRef> stack{window};
        ObjectRef found;
        for (int visited = 0; !stack.empty() && visited < MAX_NODES && !deadline.passed();
             ++visited) {
            const ObjectRef node = stack.back();
            stack.pop_back();
            const std::uint64_t bits = bits_of(node, deadline);
            if (has(bits, FOCUSED)) {
                if (shows_text(node, deadline))
                    return node;
                found = node;
                stack.clear();
            } else if (!has(bits, SHOWING) && !(node == window)) {
                continue;
            }
            const Reply children =
                call(*bus_, node, ACCESSIBLE, QStringLiteral("GetChildren"), {}, deadline);
            if (!children.ok() || children.values.isEmpty())
                continue;
            std::vector<ObjectRef> list = object_list(children.values[0]);
            // A document that manages its descendants (LibreOffice's paragraphs) lists those
            // in view first; a table of thousands of cells is not walked cell by cell.
            if (has(bits, MANAGES_DESCENDANTS) && list.size() > MAX_MANAGED)
                list.resize(MAX_MANAGED);
            stack.insert(stack.end(), list.rbegin(), list.rend());
        }
        return found;
    }

    bool shows_text(const ObjectRef &object, const Deadline &deadline) {
        const Reply interfaces =
            call(*bus_, object, ACCESSIBLE, QStringLiteral("GetInterfaces"), {}, deadline);
        return interfaces.ok() && !interfaces.values.isEmpty() &&
               interfaces.values[0].toStringList().contains(TEXT);
    }

    std::string application_name(const ObjectRef &root, const Deadline &deadline) {
        const Reply name = property(*bus_, root, ACCESSIBLE, QStringLiteral("Name"), deadline);
        const QString text =
            name.ok() && !name.values.isEmpty() ? name.values[0].toString() : QString();
        return text.isEmpty() ? std::string("the focused application") : text.toStdString();
    }

    Found described(const ObjectRef &window, const ObjectRef &object, const Deadline &deadline) {
        const ObjectRef root{window.service, ROOT_PATH};
        Focused focused{object, application_name(root, deadline), OffsetUnits::code_points};
        const Reply interfaces =
            call(*bus_, object, ACCESSIBLE, QStringLiteral("GetInterfaces"), {}, deadline);
        if (!interfaces.ok() || interfaces.values.isEmpty())
            return {std::nullopt,
                    failed("the focused field's interfaces could not be read", interfaces)};
        if (!interfaces.values[0].toStringList().contains(TEXT)) {
            ReadResult answer = nothing(focused.application + "'s focused element shows no text");
            answer.target.application = focused.application;
            return {std::nullopt, answer};
        }
        const Reply toolkit =
            property(*bus_, root, APPLICATION, QStringLiteral("ToolkitName"), deadline);
        focused.units = units_by_name(toolkit.ok() && !toolkit.values.isEmpty()
                                          ? toolkit.values[0].toString().toStdString()
                                          : "",
                                      focused.application);
        return {focused, {}};
    }

    ReadResult read_text(long before, long after, const Deadline &deadline) {
        const Reply caret =
            property(*bus_, cached_->object, TEXT, QStringLiteral("CaretOffset"), deadline);
        if (!caret.ok() || caret.values.isEmpty())
            return dropped(failed("the caret could not be read", caret));
        const Reply count =
            property(*bus_, cached_->object, TEXT, QStringLiteral("CharacterCount"), deadline);
        if (!count.ok() || count.values.isEmpty())
            return dropped(failed("the field's length could not be read", count));
        const std::optional<Span> span =
            span_around(caret.values[0].toLongLong(), count.values[0].toLongLong(), before, after);
        if (!span)
            return dropped(
                {ReadResult::Kind::failed, "the field's caret lies outside its text", {}});
        const Reply got =
            call(*bus_, cached_->object, TEXT, QStringLiteral("GetText"),
                 {static_cast<int>(span->start), static_cast<int>(span->end)}, deadline);
        if (!got.ok() || got.values.isEmpty())
            return dropped(failed("the field's text could not be read", got));
        const QList<uint> ucs4 = got.values[0].toString().toUcs4();
        std::u32string text(ucs4.begin(), ucs4.end());
        if (static_cast<long>(text.size()) > span->end - span->start)
            return dropped({ReadResult::Kind::failed,
                            "the field returned more text than its offsets hold",
                            {}});
        // Typing may still be arriving: a caret that moved during the read makes it untrue.
        const Reply still =
            property(*bus_, cached_->object, TEXT, QStringLiteral("CaretOffset"), deadline);
        if (!still.ok() || still.values.isEmpty())
            return dropped(failed("the caret could not be read again", still));
        if (still.values[0].toLongLong() != caret.values[0].toLongLong())
            return {ReadResult::Kind::failed, CHANGED_WHILE_READ, {}};
        if (const std::optional<OffsetUnits> probed = units_by_probe(span->end - span->start, text))
            cached_->units = *probed;
        ReadResult result{ReadResult::Kind::text, {}, {}};
        result.target = {cached_->object.id(), cached_->application,         std::move(text),
                         span->start,          caret.values[0].toLongLong(), cached_->units};
        return result;
    }

    static inline std::atomic<int> instances_{0};
    std::function<std::string()> focused_title_;
    const QString name_;
    std::mutex mutex_; // one read at a time: the connection and the cached field
    std::optional<QDBusConnection> bus_;
    std::optional<Focused> cached_;
    std::mutex switch_mutex_;
    bool switched_on_ = false;
};

} // namespace

std::shared_ptr<ReadBack> make_atspi_read_back(std::function<std::string()> focused_title) {
    return std::make_shared<AtspiReadBack>(std::move(focused_title));
}

} // namespace quillmere::atspi
