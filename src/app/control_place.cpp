/*
 * Picks the path of the control socket on Unix by trying folders in turn and taking the first that
 * belongs to the user and that nobody else may write in. The runtime directory is taken as it
 * stands, while the fallback folders are made when missing and closed to other users. Each refusal
 * leaves its reason behind, and the reasons are reported together only when no place is left.
 */
#include "app/control_place_unix.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

namespace {

QString system_error(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes `folder` owner-only when it is missing (its parent must exist) and mends an own folder
// that others may enter; nothing when it can hold the socket, else why not.
std::optional<QString> own_folder(const QString &folder, uid_t uid) {
    const QByteArray path = QFile::encodeName(folder);
    // A folder that is already there is no failure yet, whoever made it: the check that follows
    // decides whether it will do.
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return QStringLiteral("cannot make %1: %2").arg(folder, system_error(errno));
    if (const std::optional<QString> why = not_private_folder(folder, uid))
        return why;
    struct stat st {};
    // Folders that others may write in were refused above, so this only takes away reading and
    // entering: 0755 becomes 0700, while 0775 never gets here. chmod follows links, so it has to
    // come after the check that turns links away.
    if (::lstat(path.constData(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        ::chmod(path.constData(), S_IRWXU) != 0)
        return QStringLiteral("cannot make %1 owner-only: %2").arg(folder, system_error(errno));
    return std::nullopt;
}

} // namespace

std::optional<QString> not_private_folder(const QString &folder, uid_t uid) {
    struct stat st {};
    // lstat looks at a link itself, so a link to a good folder fails the S_ISDIR test below
    // instead of passing on its target's merits.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("cannot look at %1: %2").arg(folder, system_error(errno));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is no folder").arg(folder);
    if (st.st_uid != uid)
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(folder).arg(st.st_uid);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("others may write in %1").arg(folder);
    return std::nullopt;
}

ControlPlace control_socket_place(const QString &runtime_dir, const QString &temp_dir,
                                  const QString &home_dir, uid_t uid) {
    // Holds a reason for each place that was tried and refused; an empty or relative directory is
    // skipped without one.
    QStringList tried;
    // A relative runtime directory is no directory the session set up; it is ignored.
    if (!runtime_dir.isEmpty() && QDir::isAbsolutePath(runtime_dir)) {
        const std::optional<QString> why = not_private_folder(QDir::cleanPath(runtime_dir), uid);
        if (!why)
            return {QDir::cleanPath(runtime_dir + QStringLiteral("/quillmere-control")), {}};
        tried << *why;
    }
    const auto in_own_folder = [&](const QString &folder) -> std::optional<ControlPlace> {
        if (const std::optional<QString> why = own_folder(folder, uid)) {
            tried << *why;
            return std::nullopt;
        }
        return ControlPlace{folder + QStringLiteral("/control"), {}};
    };
    // With /tmp and uid 1000 this gives /tmp/quillmere-1000/control.
    if (QDir::isAbsolutePath(temp_dir))
        if (auto place =
                in_own_folder(QDir::cleanPath(temp_dir + QStringLiteral("/quillmere-%1").arg(uid))))
            return *place;
    if (QDir::isAbsolutePath(home_dir)) {
        const QString cache = QDir::cleanPath(home_dir + QStringLiteral("/.cache"));
        // own_folder makes one level only, so .cache has to exist before the folder inside it can
        // be made.
        if (::mkdir(QFile::encodeName(cache).constData(), S_IRWXU) != 0 && errno != EEXIST)
            tried << QStringLiteral("cannot make %1: %2").arg(cache, system_error(errno));
        else if (auto place = in_own_folder(cache + QStringLiteral("/quillmere")))
            return *place;
    }
    return {{},
            QStringLiteral("there is no folder of this user's own for the control socket (%1)")
                .arg(tried.join(QStringLiteral("; ")))};
}

ControlPlace control_socket_place() {
    // mkdir gives a new folder to the effective user, so ownership is compared with that uid and
    // not the real one.
    return control_socket_place(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(),
                                QDir::homePath(), ::geteuid());
}

} // namespace quillmere
