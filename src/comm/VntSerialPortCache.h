#pragma once

#include "VntSerialPortEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

// The serial ports for a once-a-second poll, enumerated through the platform
// only when the set of ports may have changed.
//
// A full enumeration is costly (on Linux it walks every tty device in sysfs,
// thousands of file opens), while listing the device-node directory is one
// read of /dev. So the ports are enumerated again only when the fingerprint of
// the serial device nodes (their names and inode numbers: a node made again
// for a replugged device, or for a board leaving its bootloader, has a new
// inode) differs from the last one, and on the few polls after such a change,
// because udev fills in a new device's USB identity shortly after its node
// appears. Where no fingerprint can be taken (no /dev), every poll enumerates.
//
// Where the device-node directory can be watched (inotify on Linux), even the
// fingerprint is taken only after the directory changed: an idle station
// reads nothing. Where it cannot, every poll takes the fingerprint.
//
// The sources can be replaced (tests). Not thread-safe: one thread polls, and
// the directory's change events must reach that thread's event loop.
class VntSerialPortCache
{
public:
    using Enumerator    = std::function<QList<VntSerialPortEntry>()>;
    // No value: the device set cannot be observed.
    using Fingerprinter = std::function<std::optional<QByteArray>()>;

    // Polls after a change that still enumerate.
    static constexpr int settlePolls = 3;

    VntSerialPortCache();
    ~VntSerialPortCache();

    // watchedDirectory: where the fingerprint's nodes live, watched for
    // changes from the next poll on; empty: nothing watched, every poll
    // takes the fingerprint.
    void setSources(Enumerator enumerator, Fingerprinter fingerprinter, const QString& watchedDirectory = QString());

    // The ports present now (from the cache while the device set is unchanged).
    QList<VntSerialPortEntry> ports();

    // How often ports() enumerated through the enumerator.
    int enumerationCount() const { return _enumerationCount; }
    // Whether the device-node directory is watched now (set up by the first poll).
    bool watching() const { return _watcher != nullptr; }

    // The platform's ports, without system ports and second ports of one
    // device (VntSerialPortInfo::availablePorts).
    static QList<VntSerialPortEntry> platformPorts();

    // Names and inode numbers of the serial device nodes in directory, sorted;
    // no value where the directory cannot be read or the platform has none.
    static std::optional<QByteArray> deviceNodeFingerprint(const QString& directory = QStringLiteral("/dev"));

private:
    void _watch();

    Enumerator                _enumerator;
    Fingerprinter             _fingerprinter;
    QString                   _watchedDirectory;
    std::unique_ptr<QFileSystemWatcher> _watcher;
    bool                      _watchTried    = false;
    bool                      _directoryChanged = true;
    std::optional<QByteArray> _lastFingerprint;
    bool                      _havePorts     = false;
    int                       _pollsToSettle = 0;
    int                       _enumerationCount = 0;
    QList<VntSerialPortEntry> _ports;
};
