#pragma once

#include "capture/capture_thread.h"

#include <QStringList>

#include <mutex>

// Status texts straight from the worker thread.
class Statuses
{
public:
    explicit Statuses(CaptureThread &w)
    {
        QObject::connect(
            &w, &CaptureThread::status, &w,
            [this](const QString &s) {
                std::lock_guard g(_m);
                _all << s;
            },
            Qt::DirectConnection);
    }
    // A list of its own, made under the lock: a copy sharing the worker's list would be detached
    // (read) by the caller while the worker, no longer seeing it shared, grows it in place.
    QStringList all() const
    {
        std::lock_guard g(_m);
        QStringList copy;
        copy.reserve(_all.size());
        for (const QString &s : _all)
            copy.append(s);
        return copy;
    }
    int count(const QString &s) const { return int(all().count(s)); }
    int starting_with(const QString &s) const
    {
        int n = 0;
        for (const QString &t : all())
            n += t.startsWith(s) ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex _m;
    QStringList _all;
};
