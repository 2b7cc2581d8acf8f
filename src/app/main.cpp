#include "app/bus_focus.h"
#include "app/first_frame.h"
#include "app/quit_signals.h"
#include "app/services.h"
#include "app/single_instance.h"
#include "gui/dialogs.h"
#include "gui/overlay.h"
#include "gui/quillmere.h"
#include "gui/run_options.h"
#include "gui/service_settings.h"
#include "platform/backends.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The backend the window opened, for the worker's reads: its focus watch answers only once it
// is open, and where it is the bus's own the reader knows nothing more from it.
class FrontWindow {
public:
    void set(std::shared_ptr<quillmere::InputBackend> backend) {
        const std::lock_guard lock(mutex_);
        backend_ = std::move(backend);
    }
    std::string title() {
        std::shared_ptr<quillmere::InputBackend> backend;
        {
            const std::lock_guard lock(mutex_);
            backend = backend_;
        }
        const std::shared_ptr<quillmere::FocusWatch> watch =
            backend ? backend->focus_watch() : nullptr;
        return watch ? watch->focused().title : std::string();
    }

private:
    std::mutex mutex_;
    std::shared_ptr<quillmere::InputBackend> backend_;
};

// The real ones: modal dialogs, the monotonic clock, the input backend that fits the session, the
// token vault and the HTTPS streams (on Linux the keychain and curl, from the services module at
// their first use), the home folder.
quillmere::QuillmereDeps standard_deps(QWidget *root) {
    using namespace quillmere;
    QuillmereDeps deps;
    deps.dialogs = make_standard_dialogs();
    deps.clock = make_system_clock();
    deps.random = make_random();
    // Reading the keyboard mapping and grabbing the hotkeys wait for the first frame; Start
    // says it is still getting ready until the backend has answered.
    // The focus watch of the backend chosen, which tells the reader the window in front where
    // the window system knows it better than the bus does.
    auto front = std::make_shared<FrontWindow>();
    deps.open_backend = [root, front](std::function<void(BackendChoice)> done) {
        after_first_frame(root, [done = std::move(done), front]() mutable {
            const SessionFacts facts = session_facts_from_process();
            open_input_backend(input_backends(), facts,
                               [done = std::move(done), front, facts](BackendChoice choice) {
                                   choice = with_bus_focus_watch(std::move(choice), facts);
                                   front->set(choice.backend);
                                   done(std::move(choice));
                               });
        });
    };
    deps.home_dir = QDir::homePath();
    deps.service_settings = ServiceSettings::make_default(token_vault());
    deps.make_stream = https_streams();
    deps.run_options = RunOptions::make_default();
    deps.read_back = make_read_back([front] { return front->title(); });
    deps.after_first_frame = [root](std::function<void()> work) {
        after_first_frame(root, std::move(work));
    };
    return deps;
}

// The icon at the sizes the window manager was handed when it came from the SVG, as PNGs:
// reading the SVG loaded QtSvg at start-up. Read as PNG without looking at the contents, which
// would load every image format plugin (QtSvg among them) to ask each.
QIcon window_icon() {
    QIcon icon;
    for (const int size : {16, 32, 64, 128}) {
        QImageReader reader(QStringLiteral(":/icons/quillmere-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

// The overlay floats above every window where the compositor has a layer shell; elsewhere on
// Wayland it stays a popup of the main window, and the terminal hears why.
void use_overlay_surface(quillmere::StatusOverlay *overlay) {
    const std::shared_ptr<quillmere::OverlaySurface> surface =
        quillmere::make_overlay_surface(quillmere::session_facts_from_process());
    if (!surface)
        return;
    if (!surface->available()) {
        std::fprintf(stderr, "Quillmere: %s\n", surface->problem().c_str());
        return;
    }
    overlay->use_surface(surface);
}

} // namespace

int main(int argc, char *argv[]) {
    // A control option, or a second start, ends here before anything opens.
    if (const std::optional<int> status = quillmere::forward_command_line(argc, argv))
        return *status;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(window_icon());
    // Lets desktops match the windows to the menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillmere.Quillmere"));
    auto *root = new QWidget;
    auto *quillmere = new quillmere::Quillmere(root, standard_deps(root));
    if (!quillmere::serve_control_commands(quillmere)) {
        delete root; // one that started at the same moment is the instance
        std::_Exit(0);
    }
    QObject::connect(root, &QObject::destroyed, &app, &QCoreApplication::quit);
    quillmere::close_on_quit_signals(root);
    quillmere::after_first_frame(root, [overlay = QPointer(quillmere->overlay)] {
        if (overlay)
            use_overlay_surface(overlay);
    });
    quillmere->show();
    const int rc = QApplication::exec();
    // The window has stopped its run and waited for the worker (which gave back the keys it
    // remapped). One that did not end in time is left: ending at once means nothing it can
    // reach is torn down under it.
    std::_Exit(rc);
}
