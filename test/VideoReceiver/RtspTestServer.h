#pragma once

#include "VideoSender.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>
#include <sys/types.h>

// GStreamer's RTSP server on loopback (test peer, rtsp_server.py, whose path
// the build gives as VNT_RTSP_SERVER_SCRIPT): rtsp://127.0.0.1:<port>/test.
class RtspTestServer
{
public:
    // Debian's Python, which its GStreamer bindings belong to (another python3 may come first on the path).
    static QString python()
    {
        const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") });
        return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
    }

    // Empty when the server can serve both its streams; else what is not
    // installed (Python's GStreamer bindings, the RTSP server library or a
    // GStreamer element), as the script's check says. Without an element the
    // server would still start and only fail each client's request.
    static QString missing()
    {
        if (python().isEmpty()) {
            return QStringLiteral("python3 is not installed: no GStreamer RTSP server");
        }
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(python(), { QStringLiteral(VNT_RTSP_SERVER_SCRIPT), QStringLiteral("check") });
        if (!probe.waitForFinished(30000)) {
            probe.kill();
            probe.waitForFinished(30000);
            return QStringLiteral("the RTSP server's check did not finish: %1").arg(probe.errorString());
        }
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            return QString();
        }
        // The reason is the check's last line (GStreamer's warnings may come first).
        const QStringList lines = QString::fromLocal8Bit(probe.readAll()).trimmed().split(QLatin1Char('\n'));
        return lines.last().trimmed().isEmpty() ? QStringLiteral("the RTSP server's check failed") : lines.last().trimmed();
    }

    // Starts the server with the script's arguments after the port; true once it listens.
    bool start(const QStringList& arguments)
    {
        _port = VideoSender::freeTcpPort();
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(python(), QStringList{ QStringLiteral(VNT_RTSP_SERVER_SCRIPT), QString::number(_port) } + arguments);
        if (!_process.waitForStarted(30000)) {
            return false;
        }
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (!output.contains("ready") && _process.state() == QProcess::Running && clock.elapsed() < 30000) {
            _process.waitForReadyRead(1000);
            output += _process.readAllStandardOutput();
        }
        return output.contains("ready");
    }

    QString url() const { return QStringLiteral("rtsp://127.0.0.1:%1/test").arg(_port); }

    void kill()
    {
        if (_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(_process.processId()), SIGKILL);
            _process.waitForFinished(30000);
        }
    }
    ~RtspTestServer() { kill(); }

private:
    QProcess _process;
    quint16  _port = 0;
};
