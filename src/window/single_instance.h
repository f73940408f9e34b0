#pragma once

#include <QList>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;

// One viewer per settings file: two would overwrite each other's choices when they close and
// fight over the same capture card. The first start holds a lock file in the settings folder
// and listens on a local socket named after that folder; a later start finds the lock held,
// asks the running viewer through the socket to bring its window forward, and leaves.
//
// A lock that no live viewer holds is taken over: one that names a process that is gone, a
// process of another program or another host (a host renamed), one that cannot be read or
// parsed (a power cut as it was written). On Unix a live holder also holds the file's flock,
// and a lock whose flock is held is never taken over, whatever it says.
//
// Used by main only, on the GUI thread; the request arrives through the event loop. `claim`
// runs a local event loop while it waits for a running viewer's answer.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // What a start is to do after `claim`.
    enum class Claim {
        Viewer, // be the viewer (also when no lock can be had at all: nothing is guarded)
        Forwarded, // a viewer runs and said it comes forward: leave
        Unanswered, // a viewer runs and listens but did not answer: tell the user, leave
        Unreachable, // a viewer runs but listens nowhere, so it cannot be asked: tell, leave
    };
    Q_ENUM(Claim)

    struct Limits
    {
        // How long a connection may stay open without its request before it is dropped.
        int request_ms = 1000;
        // Connections served at once; a new one beyond them drops the oldest.
        int connections = 8;
        // How long a later start waits for a viewer to listen and to answer.
        int ask_ms = 3000;
    };

    // `folder`: the settings file's folder.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    SingleInstance(const QString &folder, Limits limits, QObject *parent = nullptr);

    // Takes the lock and listens, or asks the viewer that holds it to come forward.
    Claim claim();

    // The socket paths for `folder`, per user and per settings folder, in the order a viewer
    // tries to listen on them and a later start tries to reach it: the user's runtime folder,
    // a private folder of the user's in the temporary folder, the settings folder. A path too
    // long for a Unix socket, or in a folder that others could write, is left out.
    static QStringList server_names(const QString &folder);

    // Where this viewer listens; empty when it could listen nowhere.
    QString listening_name() const;

    // What main tells the user when a start gives way to a viewer that does not come forward
    // (French, for a dialog); empty when there is nothing to say.
    static QString message(Claim claim);

signals:
    // A later start asked for the window.
    void raise_requested();

private:
    void _listen();
    Claim _ask_running();
    void _on_connection();

    QString _folder;
    Limits _limits;
    QLockFile _lock;
    // Declared before the server, whose sockets leave this list as they are destroyed.
    QList<QLocalSocket *> _open;
    QLocalServer _server;
};
