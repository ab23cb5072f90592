#include "VntSerialPortCache.h"
#include "VntLoggingCategory.h"
#include "VntSerialPortInfo.h"

#include <QFile>
#include <QFileSystemWatcher>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

VNT_LOGGING_CATEGORY(SerialPortCacheLog, "SerialPortCacheLog")

namespace {

#ifdef Q_OS_UNIX
// Node names of the kinds the platform lists as serial ports: tty* (with
// ttyUSB, ttyACM, ttyS and the macOS tty.*), cu.* (macOS), rfcomm* and
// ircomm* (Bluetooth and infrared), tnt* (virtual null modems).
bool isSerialNodeName(const char* name)
{
    static const char* const prefixes[] = { "tty", "cu.", "rfcomm", "ircomm", "tnt" };
    for (const char* prefix : prefixes) {
        if (qstrncmp(name, prefix, qstrlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}
#endif

} // namespace

VntSerialPortCache::VntSerialPortCache()
    : _enumerator(&VntSerialPortCache::platformPorts)
    , _fingerprinter([]() { return deviceNodeFingerprint(); })
#ifdef Q_OS_LINUX
    , _watchedDirectory(QStringLiteral("/dev"))
#endif
{
}

VntSerialPortCache::~VntSerialPortCache() = default;

void VntSerialPortCache::setSources(Enumerator enumerator, Fingerprinter fingerprinter, const QString& watchedDirectory)
{
    _enumerator       = std::move(enumerator);
    _fingerprinter    = std::move(fingerprinter);
    _watchedDirectory = watchedDirectory;
    _watcher.reset();
    _watchTried       = false;
    _directoryChanged = true;
    _lastFingerprint.reset();
    _havePorts     = false;
    _pollsToSettle = 0;
    _ports.clear();
}

void VntSerialPortCache::_watch()
{
    // Made on the first poll, not in the constructor: the watcher needs the
    // polling thread's event loop.
    _watchTried = true;
    if (_watchedDirectory.isEmpty()) {
        return;
    }
    auto watcher = std::make_unique<QFileSystemWatcher>();
    if (!watcher->addPath(_watchedDirectory)) {
        // No inotify (or out of watches): the fingerprint is taken every poll.
        qCDebug(SerialPortCacheLog) << "Serial device nodes cannot be watched, listing" << _watchedDirectory << "every poll";
        return;
    }
    QObject::connect(watcher.get(), &QFileSystemWatcher::directoryChanged, watcher.get(),
                     [this](const QString&) { _directoryChanged = true; });
    _watcher = std::move(watcher);
}

QList<VntSerialPortEntry> VntSerialPortCache::ports()
{
    if (!_watchTried) {
        _watch();
    }
    if (_watcher && _havePorts && !_directoryChanged && _pollsToSettle == 0) {
        return _ports;
    }
    // Cleared before the directory is read: a change while it is read is
    // seen by the next poll.
    _directoryChanged = false;

    const std::optional<QByteArray> fingerprint = _fingerprinter ? _fingerprinter() : std::nullopt;

    bool enumerate = true;
    if (fingerprint && _havePorts && fingerprint == _lastFingerprint) {
        enumerate = _pollsToSettle > 0;
        if (enumerate) {
            _pollsToSettle--;
        }
    } else if (fingerprint) {
        _pollsToSettle = settlePolls;
    }
    _lastFingerprint = fingerprint;

    if (enumerate) {
        _ports = _enumerator ? _enumerator() : QList<VntSerialPortEntry>();
        _havePorts = true;
        _enumerationCount++;
    }
    return _ports;
}

QList<VntSerialPortEntry> VntSerialPortCache::platformPorts()
{
    QList<VntSerialPortEntry> entries;
    const QList<VntSerialPortInfo> ports = VntSerialPortInfo::availablePorts();
    for (const VntSerialPortInfo& info : ports) {
        entries.append(VntSerialPortInfo::entry(info));
    }
    return entries;
}

std::optional<QByteArray> VntSerialPortCache::deviceNodeFingerprint(const QString& directory)
{
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir) {
        return std::nullopt;
    }
    QList<QByteArray> nodes;
    while (const dirent* entry = ::readdir(dir)) {
        if (isSerialNodeName(entry->d_name)) {
            nodes.append(QByteArray(entry->d_name) + ':' + QByteArray::number(static_cast<qulonglong>(entry->d_ino)));
        }
    }
    ::closedir(dir);

    std::sort(nodes.begin(), nodes.end());
    return nodes.join('\n');
#else
    Q_UNUSED(directory)
    return std::nullopt;
#endif
}
