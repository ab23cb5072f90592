#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// ArduPilot's own copter simulator (or, through setVehicle, another of its
// simulators) as a real peer, started on loopback in a scratch folder. It listens on TCP port 5760 + 10 × instance and boots when
// the first client connects. Stopped (its own process id only) on destruction.
class SitlPeer
{
public:
    // Where the simulators are; VNT_SITL_DIR overrides.
    static QString directory()
    {
        const QByteArray dir = qgetenv("VNT_SITL_DIR");
        return dir.isEmpty() ? QStringLiteral("/work/shared/sitl") : QString::fromLocal8Bit(dir);
    }
    static QString binary() { return directory() + QStringLiteral("/arducopter"); }
    static bool available() { return QFileInfo(binary()).isExecutable(); }

    static QString planeBinary() { return directory() + QStringLiteral("/arduplane"); }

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
        QString defaults = directory() + QLatin1Char('/') + _defaultsFile;
        if (!_extraParameters.isEmpty()) {
            QFile extra(_scratch.filePath(QStringLiteral("extra.parm")));
            if (!extra.open(QIODevice::WriteOnly | QIODevice::Text)) {
                _error = QStringLiteral("cannot write %1").arg(extra.fileName());
                return false;
            }
            for (const auto& parameter : qAsConst(_extraParameters)) {
                extra.write(QStringLiteral("%1 %2\n").arg(parameter.first, parameter.second).toUtf8());
            }
            defaults += QLatin1Char(',') + extra.fileName();
        }
        for (int instance = 40; instance < 90; instance++) {
            if (_portsFree(5760 + 10 * instance)) {
                _port = static_cast<quint16>(5760 + 10 * instance);
                _process.setWorkingDirectory(_scratch.path());
                _process.setProcessChannelMode(QProcess::MergedChannels);
                _process.start(simulator, {
                    QStringLiteral("--model"), _model,
                    QStringLiteral("--speedup"), QStringLiteral("1"),
                    QStringLiteral("--defaults"), defaults,
                    QStringLiteral("-I"), QString::number(instance),
                    QStringLiteral("--sysid"), QStringLiteral("1"),
                    QStringLiteral("-w"),
                });
                if (!_process.waitForStarted(10000)) {
                    _error = QStringLiteral("the simulator did not start: %1").arg(_process.errorString());
                    return false;
                }
                // Its TCP port opens a moment after start.
                return QTest::qWaitFor([this]() { return !_portsFree(_port, 1); }, 20000)
                    || (_error = QStringLiteral("the simulator never opened port %1").arg(_port), false);
            }
        }
        _error = QStringLiteral("no free simulator instance");
        return false;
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

    QString       _binaryName   = QStringLiteral("arducopter");
    QString       _model        = QStringLiteral("+");
    QString       _defaultsFile = QStringLiteral("copter.parm");
    QTemporaryDir _scratch;
    QList<QPair<QString, QString>> _extraParameters;
    QProcess      _process;
    quint16       _port = 0;
    QString       _error;
};
