#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Makes sure only one copy of the station runs for the logged-in user.
//
// Presence is a small named shared-memory segment that the owning process
// creates; a named system semaphore serialises every attach, detach and create
// on it between processes. The segment holds the owner's process id: a segment
// whose owner no longer runs (the owner was killed) is stale, and a new
// instance takes it over instead of refusing to start.
class RunGuard
{
public:
    explicit RunGuard(const QString& key);
    ~RunGuard();

    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    // True when another process owns the guard.
    bool otherInstanceRunning();
    // True when this process now owns the guard.
    bool claim();
    void release();

    // Lower-case hex SHA-1 of the UTF-8 bytes of key followed by those of salt.
    static QString hashedKey(const QString& key, const QString& salt);

private:
    const QString    _key;
    const QString    _memLockKey;
    const QString    _sharedmemKey;
    QSharedMemory    _segment;
    QSystemSemaphore _lock;
};

// Tells the user that another copy of appName runs (a critical box with one OK
// button). Needs a running QApplication; returns when the box is closed.
void showOtherInstanceRunningMessage(const QString& appName);
