/*
 * Takes over Qt's global message handler so that a log message becomes one formatted line, goes to
 * the application log unless it comes from Qt Quick, and is passed on to the handler that was
 * active before. Critical and fatal messages are also shown to the user through the application
 * object. Installing saves the earlier handler in a file-level variable, which handling calls and
 * uninstalling puts back.
 */
#include "ConsoleMessageHandler.h"

#include "AppLogModel.h"
#include "VntApplication.h"

#include <QMetaObject>
#include <QThread>

namespace {
QtMessageHandler s_previousHandler = nullptr;
bool             s_installed       = false;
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
    // The message is inserted last, so a "%1" inside it stays as text. Without source information
    // a warning reads: [E] at :0 - "text".
    return QStringLiteral("[%1] at %2:%3 - \"%4\"")
        .arg(typeLetter(type), QString::fromUtf8(context.file ? context.file : ""))
        .arg(context.line)
        .arg(message);
}

void ConsoleMessageHandler::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = formatLine(type, context, message);

    if (!context.category || qstrncmp(context.category, "qt.quick", 8) != 0) {
        AppLogModel::log(line);
    }

    if (s_previousHandler) {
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
    // A repeated install gets this handler back as the previous one; saving it would make handle()
    // call itself without end.
    if (previous != &ConsoleMessageHandler::handle) {
        s_previousHandler = previous;
    }
    s_installed = true;
}

void ConsoleMessageHandler::uninstall()
{
    if (!s_installed) {
        return;
    }
    qInstallMessageHandler(s_previousHandler);
    s_previousHandler = nullptr;
    s_installed = false;
}
