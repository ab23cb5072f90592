#include "ConsoleMessageHandler.h"

#include "AppLogModel.h"
#include "VntApplication.h"
#include "VntBufferedConsole.h"

#include <QMetaObject>
#include <QMutex>
#include <QSet>
#include <QThread>

namespace {
QtMessageHandler s_previousHandler = nullptr;
bool             s_installed       = false;
bool             s_buffered        = false;

// The speech plugins report a missing sound device as a critical message,
// once for every text spoken. That is no vehicle matter: such messages are
// kept once, as warnings, and never reach the critical banner.
bool isSpeechOutputCategory(const char* category)
{
    return category && qstrncmp(category, "qt.speech", 9) == 0;
}

// True the first time message is seen from the speech output.
bool firstSpeechOutputMessage(const QString& message)
{
    static QMutex        mutex;
    static QSet<QString> seen;
    QMutexLocker locker(&mutex);
    if (seen.contains(message)) {
        return false;
    }
    seen.insert(message);
    return true;
}

// Messages streamed through QDebug arrive already quoted when they are a
// single string; the line adds its own quotes, so one pair goes.
QString unquoted(const QString& message)
{
    if (message.size() >= 2 && message.startsWith(QLatin1Char('"')) && message.endsWith(QLatin1Char('"'))) {
        return message.mid(1, message.size() - 2);
    }
    return message;
}
}

QString ConsoleMessageHandler::typeLetter(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:    return QStringLiteral("D");
    case QtWarningMsg:  return QStringLiteral("E");
    case QtCriticalMsg: return QStringLiteral("!");
    case QtFatalMsg:    return QStringLiteral("X");
    case QtInfoMsg:     return QStringLiteral("I");
    }
    return QStringLiteral("?");
}

QString ConsoleMessageHandler::formatLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Release builds and outside libraries log without a source position:
    // then the line has none rather than "at :0".
    if (!context.file || !*context.file) {
        return QStringLiteral("[%1] - \"%2\"").arg(typeLetter(type), unquoted(message));
    }
    // The file's name only: the folders it was built in say nothing to the
    // operator and make every line long.
    QString file = QString::fromUtf8(context.file);
    file = file.mid(qMax(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\'))) + 1);
    return QStringLiteral("[%1] at %2:%3 - \"%4\"")
        .arg(typeLetter(type), file)
        .arg(context.line)
        .arg(unquoted(message));
}

void ConsoleMessageHandler::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (isSpeechOutputCategory(context.category) && (type == QtWarningMsg || type == QtCriticalMsg)) {
        if (!firstSpeechOutputMessage(message)) {
            return;
        }
        type = QtWarningMsg;
    }

    const QString line = formatLine(type, context, message);

    if (!context.category || qstrncmp(context.category, "qt.quick", 8) != 0) {
        AppLogModel::log(line);
    }

    if (s_buffered) {
        VntBufferedConsole::append(qFormatLogMessage(type, context, message).toLocal8Bit());
        if (type == QtFatalMsg) {
            VntBufferedConsole::flush();
        }
    } else if (s_previousHandler) {
        s_previousHandler(type, context, message);
    }

    if (type == QtCriticalMsg || type == QtFatalMsg) {
        VntApplication* app = vntApp();
        if (app) {
            // The main window may only be called from the GUI thread.
            if (QThread::currentThread() == app->thread()) {
                app->showCriticalVehicleMessage(line);
            } else {
                QMetaObject::invokeMethod(app, "showCriticalVehicleMessage", Qt::QueuedConnection, Q_ARG(QString, line));
            }
        }
    }
}

void ConsoleMessageHandler::install()
{
    const QtMessageHandler previous = qInstallMessageHandler(&ConsoleMessageHandler::handle);
    if (previous != &ConsoleMessageHandler::handle) {
        s_previousHandler = previous;
    }
    s_installed = true;
}

void ConsoleMessageHandler::installBuffered()
{
    install();
    s_buffered = true;
}

void ConsoleMessageHandler::uninstall()
{
    if (!s_installed) {
        return;
    }
    if (s_buffered) {
        VntBufferedConsole::flush();
        s_buffered = false;
    }
    qInstallMessageHandler(s_previousHandler);
    s_previousHandler = nullptr;
    s_installed = false;
}
