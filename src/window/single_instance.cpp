#include "single_instance.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <optional>

#ifndef _WIN32
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

const QByteArray RAISE = "raise\n";
const QByteArray RAISED = "raised\n";
constexpr int RETRY_MS = 50; // between a later start's rounds over the socket paths

QString lock_path(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("Orlavo.lock"));
}

#ifndef _WIN32

// How long a lock that holds nothing readable may be a start that has only just created it:
// it takes its flock a moment after creating the file and writes its lines after that.
constexpr time_t FRESH_S = 2;

// What a lock file says, as QLockFile writes it: "pid\napp\nhost\nmachine id\nboot id\n", the
// last two lines absent from older files.
struct LockInfo
{
    pid_t pid = 0;
    QByteArray app;
    QString host;
    QByteArray boot;
};

std::optional<LockInfo> parse_lock(const QByteArray &content)
{
    const QList<QByteArray> lines = content.split('\n');
    if (lines.size() < 3)
        return std::nullopt;
    bool ok = false;
    const qlonglong pid = lines[0].toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT_MAX)
        return std::nullopt;
    LockInfo info;
    info.pid = pid_t(pid);
    info.app = lines[1];
    info.host = QString::fromUtf8(lines[2]);
    if (lines.size() > 4)
        info.boot = lines[4];
    return info;
}

// Whether `pid` is a live process of the program named `app`. Where that cannot be told
// (another user's process, a system without /proc), it is taken to be.
bool runs_program(pid_t pid, const QByteArray &app)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    const QByteArray proc = "/proc/" + QByteArray::number(pid) + '/';
    // A zombie has let its lock go; it only waits for its parent.
    QFile stat(QFile::decodeName(proc + "stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        if (end >= 0 && end + 2 < line.size() && (line[end + 2] == 'Z' || line[end + 2] == 'X'))
            return false;
    }
    if (app.isEmpty())
        return true;
    char target[PATH_MAX];
    const ssize_t n = ::readlink((proc + "exe").constData(), target, sizeof target);
    if (n > 0) {
        QByteArray exe(target, n);
        // A viewer whose program file an update replaced runs on.
        if (exe.endsWith(" (deleted)"))
            exe.chop(qsizetype(sizeof " (deleted)" - 1));
        return exe.mid(exe.lastIndexOf('/') + 1) == app;
    }
    // Another user's process shows its name, cut to 15 bytes, though not its program file.
    QFile comm(QFile::decodeName(proc + "comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return true;
    QByteArray name = comm.readAll();
    if (name.endsWith('\n'))
        name.chop(1);
    return name.isEmpty() || name == app.left(15);
}

bool fresh(const struct stat &st)
{
    // To the nanosecond: whole seconds on both sides would judge a lock of 1.01 s two seconds old.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const double age_s
        = double(now.tv_sec - st.st_mtim.tv_sec) + (now.tv_nsec - st.st_mtim.tv_nsec) * 1e-9;
    return age_s >= 0 && age_s < FRESH_S;
}

// Whether what `fd` holds shows no live viewer of this host behind it.
bool says_stale(int fd, const struct stat &st)
{
    QByteArray content;
    char buffer[1024];
    ssize_t n = 0;
    while (content.size() < 4096 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    const std::optional<LockInfo> info = n < 0 ? std::nullopt : parse_lock(content);
    if (!info)
        return !fresh(st); // random bytes, an empty file: a start cut short
    if (!info->host.isEmpty() && info->host != QSysInfo::machineHostName())
        return true; // another host's, or this one's under its former name
    const QByteArray boot = QSysInfo::bootUniqueId();
    if (!info->boot.isEmpty() && !boot.isEmpty() && info->boot != boot)
        return true; // written before the machine last started: its number means nothing now
    return !runs_program(info->pid, info->app);
}

// Removes the lock file at `path` when no live viewer holds it; true when it is gone.
bool take_over(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        // Unreadable: no viewer of this user's left it so. Any other failure (no descriptor
        // left) says nothing about its holder.
        if (errno != EACCES && errno != EPERM)
            return false;
        return ::unlink(native.constData()) == 0 || errno == ENOENT;
    }
    // A live holder keeps the file's flock, whatever the file says. A file system without
    // flocks leaves the decision to what it says.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return false;
    }
    struct stat held = {};
    bool gone = ::fstat(fd, &held) == 0 && says_stale(fd, held);
    if (gone) {
        // The file examined, not one another start has created in its place meanwhile: that
        // one, having removed this one, holds the flock of its own.
        struct stat named = {};
        if (::stat(native.constData(), &named) != 0)
            gone = errno == ENOENT;
        else
            gone = named.st_dev == held.st_dev && named.st_ino == held.st_ino
                && (::unlink(native.constData()) == 0 || errno == ENOENT);
    }
    ::close(fd);
    return gone;
}

// A folder only its owner, this user, can write into; the temporary folder is everyone's.
bool private_folder(const QString &dir)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Short enough to be where the socket is asked for when the other folders are not.
QString private_temp_folder()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("orlavo-%1").arg(::geteuid()));
}

#else

// The lock file of a live viewer is held open without sharing its removal.
bool take_over(const QString &path)
{
    return QFile::remove(path) || !QFile::exists(path);
}

#endif

// Runs the event loop, user input aside, until `done` holds or `deadline` passes: a viewer on
// this same thread (as in tests) answers only from it.
template<class Done> bool wait_until(const QDeadlineTimer &deadline, QObject *watched, Done done)
{
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer step;
        step.setSingleShot(true);
        QObject::connect(&step, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (auto *socket = qobject_cast<QLocalSocket *>(watched)) {
            QObject::connect(socket, &QLocalSocket::stateChanged, &loop, &QEventLoop::quit);
            QObject::connect(socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
        }
        step.start(int(std::clamp<qint64>(deadline.remainingTime(), 0, RETRY_MS)));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

enum class Asked { Absent, Silent, Answered };

// Asks the viewer listening on `name`, if any, to come forward.
Asked ask(const QString &name, const QDeadlineTimer &deadline)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    wait_until(deadline, &socket, [&] { return socket.state() != QLocalSocket::ConnectingState; });
    if (socket.state() != QLocalSocket::ConnectedState) {
        socket.abort();
        return Asked::Absent;
    }
    socket.write(RAISE);
    wait_until(deadline, &socket, [&] {
        return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState;
    });
    const bool answered = socket.canReadLine() && socket.readLine(RAISED.size() + 1) == RAISED;
    socket.abort();
    return answered ? Asked::Answered : Asked::Silent;
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : SingleInstance(folder, Limits {}, parent)
{ }

SingleInstance::SingleInstance(const QString &folder, Limits limits, QObject *parent)
    : QObject(parent)
    , _folder(QDir(folder).absolutePath())
    , _limits(limits)
    , _lock(lock_path(_folder))
{
    // Only a holder that is gone makes a lock stale, never its age: a viewer runs for hours.
    _lock.setStaleLockTime(0);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::_on_connection);
}

QStringList SingleInstance::server_names(const QString &folder)
{
    const QByteArray key
        = QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256)
              .toHex()
              .left(16);
    const QString name = QStringLiteral("orlavo-") + QString::fromLatin1(key);
#ifdef _WIN32
    return {name};
#else
    QStringList names;
    const auto add = [&](const QString &dir) {
        const QString path = QDir(dir).filePath(name);
        if (size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path))
            names << path;
    };
    // The user's own runtime folder, which nobody else can enter, rather than the shared /tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && private_folder(runtime))
        add(runtime);
    // Where it is missing, read-only or too deep for a socket's path: a folder of the user's
    // own, made by the viewer under the temporary folder.
    if (private_folder(private_temp_folder()))
        add(private_temp_folder());
    // The settings folder is the user's too.
    add(QDir(folder).absolutePath());
    return names;
#endif
}

QString SingleInstance::listening_name() const
{
    return _server.isListening() ? _server.fullServerName() : QString();
}

QString SingleInstance::message(Claim claim)
{
    switch (claim) {
    case Claim::Unanswered:
        return QStringLiteral("Orlavo est déjà ouvert, mais ne répond pas. Patientez quelques "
                              "instants ou fermez-le avant de le relancer.");
    case Claim::Unreachable:
        return QStringLiteral("Orlavo est déjà ouvert, mais sa fenêtre ne peut pas être ramenée "
                              "au premier plan. Cherchez-la parmi vos fenêtres ouvertes.");
    case Claim::Viewer:
    case Claim::Forwarded:
        break;
    }
    return QString();
}

SingleInstance::Claim SingleInstance::claim()
{
    QDir().mkpath(_folder);
    if (!_lock.tryLock(0)) {
        if (_lock.error() != QLockFile::LockFailedError)
            return Claim::Viewer;
        // Taken over once: a lock that another start takes meanwhile is that start's.
        if (!take_over(lock_path(_folder)) || !_lock.tryLock(0)) {
            if (_lock.error() != QLockFile::LockFailedError)
                return Claim::Viewer;
            return _ask_running();
        }
    }
    _listen();
    return Claim::Viewer;
}

void SingleInstance::_listen()
{
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    _server.setListenBacklogSize(_limits.connections);
#ifndef _WIN32
    ::mkdir(QFile::encodeName(private_temp_folder()).constData(), 0700);
#endif
    for (const QString &name : server_names(_folder)) {
        // Holding the lock, no viewer listens: a name left by one that died is taken.
        QLocalServer::removeServer(name);
        if (_server.listen(name))
            return;
    }
}

SingleInstance::Claim SingleInstance::_ask_running()
{
    const QDeadlineTimer deadline(_limits.ask_ms);
    // The viewer holds the lock a moment before it listens: while the lock is that young, a
    // socket may yet come. An older one with no socket belongs to a viewer that listens nowhere.
    const QDateTime written = QFileInfo(lock_path(_folder)).lastModified();
    const qint64 age_ms = written.isValid() ? written.msecsTo(QDateTime::currentDateTime()) : 0;
    const QDeadlineTimer listening(std::clamp<qint64>(_limits.ask_ms - age_ms, 0, _limits.ask_ms));
    bool heard = false; // a socket took the request, but no answer came
    while (true) {
        for (const QString &name : server_names(_folder)) {
            switch (ask(name, deadline)) {
            case Asked::Answered:
                return Claim::Forwarded;
            case Asked::Silent:
                heard = true;
                break;
            case Asked::Absent:
                break;
            }
        }
        if (deadline.hasExpired() || (!heard && listening.hasExpired()))
            return heard ? Claim::Unanswered : Claim::Unreachable;
        const QDeadlineTimer pause(RETRY_MS);
        wait_until(pause, nullptr, [] { return false; });
    }
}

void SingleInstance::_on_connection()
{
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
        // Connections that never speak would pile up, each a descriptor the event loop
        // watches: beyond the few served at once, the oldest goes.
        if (_open.size() >= _limits.connections) {
            QLocalSocket *oldest = _open.takeFirst();
            oldest->abort();
            oldest->deleteLater();
        }
        _open.append(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { _open.removeOne(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A later start writes its request as soon as it is connected.
        QTimer::singleShot(_limits.request_ms, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->state() != QLocalSocket::ConnectedState)
                return;
            if (!socket->canReadLine() && socket->bytesAvailable() < RAISE.size())
                return; // the rest is on its way
            if (socket->readLine(RAISE.size() + 1) == RAISE) {
                emit raise_requested();
                socket->write(RAISED);
            }
            socket->disconnectFromServer();
        });
    }
}
