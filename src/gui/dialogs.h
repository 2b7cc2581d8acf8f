#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace quillmere {

// Every message box and file dialog goes through here, so widget tests can answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void information(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void warning(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void error(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual bool ask_yes_no(QWidget *parent, const QString &title, const QString &text) = 0;
    // A question with the given answers, the first the default and the last the one that
    // Escape or closing the box gives. Returns the index of the answer chosen.
    virtual int choose(QWidget *parent, const QString &title, const QString &text,
                       const QStringList &answers) = 0;
    // Empty when the user cancels. Filters are Qt filter strings ("JSON Files (*.json)").
    virtual QString save_file(QWidget *parent, const QString &title, const QStringList &filters,
                              const QString &default_suffix) = 0;
    virtual QString open_file(QWidget *parent, const QString &title,
                              const QStringList &filters) = 0;
};

// Real modal dialogs.
std::shared_ptr<Dialogs> make_standard_dialogs();

// How many dialogs stand right now (each runs an event loop of its own, on the stack).
// Whoever would destroy their parent meanwhile waits for `on_none_left` instead, or a dialog
// returns into a freed window.
struct StandingDialogs {
    int count = 0;
    std::function<void()> on_none_left;
};
// Passes every call to `inner`, counting the dialogs that stand.
std::shared_ptr<Dialogs> counted_dialogs(std::shared_ptr<Dialogs> inner,
                                         std::shared_ptr<StandingDialogs> standing);

} // namespace quillmere
