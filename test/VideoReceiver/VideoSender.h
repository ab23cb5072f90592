#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QUdpSocket>

#include <signal.h>
#include <sys/types.h>

// Debian's ffmpeg as a loopback video sender (test peer). Its test pattern is
// encoded in real time; the sender is stopped by its process id.
class VideoSender
{
public:
    static QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

    // For a skip's reason: which of the tools (of the Debian package ffmpeg:
    // "ffmpeg", "ffprobe") are not installed, as "ffprobe is not installed
    // (Debian package ffmpeg)"; empty when all are.
    static QString notInstalled(const QStringList& tools)
    {
        QStringList missing;
        for (const QString& tool : tools) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                missing << tool;
            }
        }
        if (missing.isEmpty()) {
            return QString();
        }
        return QStringLiteral("%1 %2 not installed (Debian package ffmpeg)")
            .arg(missing.join(QStringLiteral(" and ")), missing.size() > 1 ? QStringLiteral("are") : QStringLiteral("is"));
    }

    static quint16 freeUdpPort()
    {
        QUdpSocket socket;
        socket.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
        return socket.localPort();
    }
    static quint16 freeTcpPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    // The test pattern of size at 25 pictures per second, encoded by encoder
    // arguments and sent to output (last arguments: format and address).
    static QStringList pattern(const QString& size, int seconds = 0)
    {
        QStringList args{ QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=%1:rate=25").arg(size) };
        if (seconds > 0) {
            args << QStringLiteral("-t") << QString::number(seconds);
        }
        return args;
    }
    static QStringList h264(const QString& pixelFormat = QStringLiteral("yuv420p"))
    {
        return { QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                 QStringLiteral("-tune"), QStringLiteral("zerolatency"), QStringLiteral("-g"), QStringLiteral("25"),
                 QStringLiteral("-pix_fmt"), pixelFormat };
    }

    bool start(const QStringList& arguments)
    {
        _process.setProgram(ffmpeg());
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        return _process.waitForStarted(30000);
    }
    // True when the process ends by itself within msecs.
    bool waitForExit(int msecs) { return _process.waitForFinished(msecs); }

    // Holds the sender (SIGSTOP) or lets it go on (SIGCONT): a gap in the stream.
    void pause() { ::kill(static_cast<pid_t>(_process.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(_process.processId()), SIGCONT); }

    void kill()
    {
        if (_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(_process.processId()), SIGCONT);
            ::kill(static_cast<pid_t>(_process.processId()), SIGKILL);
            _process.waitForFinished(30000);
        }
    }
    ~VideoSender() { kill(); }

private:
    QProcess _process;
};
