#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// ArduPilot's own copter simulator (or, through setVehicle, another of its
// simulators) as a real peer, started on loopback in a scratch folder. It listens on TCP port 5760 + 10 × instance and boots when
// the first client connects. Stopped (its own process id only) on destruction.
//
// Test programs run side by side, each with simulators of its own: an
// instance is taken by a lock file shared by every test program (lockFolder())
// and kept, across kill() and restart(), until the peer is destroyed. Free
// ports alone would not do: two programs probing at once both find them free,
// and the ports of a killed simulator are free until its restart.
class SitlPeer
{
public:
    // Where the simulators are: the folder named by the environment variable
    // VNT_SITL_DIR, or else shared/sitl beside the source tree
    // (<source>/../shared/sitl), where a checkout or CI's clone finds them.
    // Defined in SitlPeer.cpp, the one source built with the source tree's path.
    static QString directory();
    static QString binary() { return directory() + QStringLiteral("/arducopter"); }
    static bool available() { return QFileInfo(binary()).isExecutable(); }

    static QString planeBinary() { return directory() + QStringLiteral("/arduplane"); }

    // Where the instances' lock files are: the same for every test program,
    // whatever its own temporary folder.
    static QString lockFolder() { return QStringLiteral("/tmp/vnt-sitl-instances"); }

    ~SitlPeer() { stop(); }

    // Another simulator than the copter: its binary and defaults file (in
    // directory()) and its model; set before start().
    void setVehicle(const QString& binaryName, const QString& model, const QString& defaultsFile)
    {
        _binaryName = binaryName;
        _model = model;
        _defaultsFile = defaultsFile;
    }

    // Parameters given on top of the copter's defaults (name, value), as a
    // further defaults file; set before start().
    void setExtraParameters(const QList<QPair<QString, QString>>& parameters) { _extraParameters = parameters; }

    // Talk over UDP instead: the simulator sends to the station's UDP port on
    // loopback (its serial 0 as a UDP client) and boots at once; set before start().
    void setUdpClient(quint16 stationPort) { _udpStationPort = stationPort; }

    // An instance number (40-99) of the caller's own, tried first by start().
    void setPreferredInstance(int instance) { _preferredInstance = instance; }

    // The vehicle's MAVLink system id (1 unless set); set before start().
    void setSystemId(int systemId) { _systemId = systemId; }

    // Starts the copter on the first instance whose ports are free; false
    // (with the reason in error()) when it could not.
    bool start()
    {
        const QString simulator = directory() + QLatin1Char('/') + _binaryName;
        if (!QFileInfo(simulator).isExecutable()) {
            _error = QStringLiteral("no ArduPilot simulator at %1").arg(simulator);
            return false;
        }
        if (!_scratch.isValid()) {
            _error = QStringLiteral("no scratch folder");
            return false;
        }
        _defaults = directory() + QLatin1Char('/') + _defaultsFile;
        if (!_extraParameters.isEmpty()) {
            QFile extra(_scratch.filePath(QStringLiteral("extra.parm")));
            if (!extra.open(QIODevice::WriteOnly | QIODevice::Text)) {
                _error = QStringLiteral("cannot write %1").arg(extra.fileName());
                return false;
            }
            for (const auto& parameter : qAsConst(_extraParameters)) {
                extra.write(QStringLiteral("%1 %2\n").arg(parameter.first, parameter.second).toUtf8());
            }
            _defaults += QLatin1Char(',') + extra.fileName();
        }
        QList<int> instances;
        if (_preferredInstance >= 0) {
            instances.append(_preferredInstance);
        }
        for (int instance = 40; instance < 90; instance++) {
            instances.append(instance);
        }
        if (!QDir().mkpath(lockFolder())) {
            _error = QStringLiteral("cannot make %1").arg(lockFolder());
            return false;
        }
        for (int instance : qAsConst(instances)) {
            auto lock = std::make_unique<QLockFile>(QStringLiteral("%1/instance-%2.lock").arg(lockFolder()).arg(instance));
            // Held as long as its program runs: only a dead holder's lock is stale.
            lock->setStaleLockTime(0);
            if (!lock->tryLock(0)) {
                continue;
            }
            if (_portsFree(5760 + 10 * instance)) {
                _instanceLock = std::move(lock);
                _instance = instance;
                _port = static_cast<quint16>(5760 + 10 * instance);
                return _launch(true);
            }
        }
        _error = QStringLiteral("no free simulator instance");
        return false;
    }

    // Ends the simulator at once (SIGKILL to its own process id), as a
    // vehicle that loses power.
    void kill()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    // Starts it again in the same folder with what it stored (parameters,
    // mission, fence and rally points): a reboot.
    bool restart()
    {
        kill();
        return _instance >= 0 && _launch(false);
    }

    // Kills the simulator and starts another one (binary, model, defaults as
    // for setVehicle) on the same instance and port, from empty storage: a
    // vehicle swapped for another under the same id.
    bool swap(const QString& binaryName, const QString& model, const QString& defaultsFile)
    {
        kill();
        setVehicle(binaryName, model, defaultsFile);
        _defaults = directory() + QLatin1Char('/') + _defaultsFile;
        QDir(_scratch.path()).removeRecursively();
        QDir().mkpath(_scratch.path());
        return _instance >= 0 && _launch(true);
    }

    void stop()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(5000)) {
                _process.kill();
                _process.waitForFinished(5000);
            }
        }
    }

    quint16 port() const    { return _port; }
    // The simulator's working folder (eeprom.bin, logs/, terrain/).
    QString folder() const  { return _scratch.path(); }
    QString error() const   { return _error; }
    QByteArray output()     { return _process.readAll(); }

private:
    static bool _portsFree(int first, int count = 4)
    {
        for (int port = first; port < first + count; port++) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
                return false;
            }
        }
        return true;
    }

    // True when some process listens on the TCP port (IPv4 or IPv6).
    static bool _listening(quint16 port)
    {
        const QByteArray local = QByteArray(":") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + ' ';
        for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
            QFile file(QString::fromLatin1(table));
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (const QByteArray& line : lines) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                // sl local_address rem_address st ...; state 0A is LISTEN.
                if (fields.size() > 3 && (fields[1] + ' ').endsWith(local) && fields[3] == "0A") {
                    return true;
                }
            }
        }
        return false;
    }

    bool _launch(bool wipe)
    {
        const QString simulator = directory() + QLatin1Char('/') + _binaryName;
        QStringList arguments = {
            QStringLiteral("--model"), _model,
            QStringLiteral("--speedup"), QStringLiteral("1"),
            QStringLiteral("--defaults"), _defaults,
            QStringLiteral("-I"), QString::number(_instance),
            QStringLiteral("--sysid"), QString::number(_systemId),
        };
        if (_udpStationPort != 0) {
            arguments << QStringLiteral("--serial0") << QStringLiteral("udpclient:127.0.0.1:%1").arg(_udpStationPort);
        }
        if (wipe) {
            arguments << QStringLiteral("-w");
        }
        _process.setWorkingDirectory(_scratch.path());
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(simulator, arguments);
        if (!_process.waitForStarted(10000)) {
            _error = QStringLiteral("the simulator did not start: %1").arg(_process.errorString());
            return false;
        }
        if (_udpStationPort != 0) {
            return true;
        }
        // Its TCP port opens a moment after start. Looked up in the kernel's
        // socket table: probing by listening on the port could take it from
        // the simulator at the moment it binds.
        return QTest::qWaitFor([this]() { return _listening(_port); }, 60000)
            || (_error = QStringLiteral("the simulator never opened port %1").arg(_port), false);
    }

    QString       _binaryName   = QStringLiteral("arducopter");
    QString       _model        = QStringLiteral("+");
    QString       _defaultsFile = QStringLiteral("copter.parm");
    QTemporaryDir _scratch;
    QList<QPair<QString, QString>> _extraParameters;
    QProcess      _process;
    quint16       _port = 0;
    int           _instance = -1;
    int           _preferredInstance = -1;
    int           _systemId = 1;
    quint16       _udpStationPort = 0;
    QString       _defaults;
    QString       _error;
    // Released when the peer is destroyed, after its destructor stopped the simulator.
    std::unique_ptr<QLockFile> _instanceLock;
};
