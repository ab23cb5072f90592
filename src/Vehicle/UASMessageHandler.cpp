#include "UASMessageHandler.h"

#include "VntApplication.h"

#include <QMutexLocker>
#include <QTime>

#include <utility>

namespace {
constexpr int lastErrorSeverity   = 3;    // MAV_SEVERITY_ERROR
constexpr int lastWarningSeverity = 5;    // MAV_SEVERITY_NOTICE

bool isError(int severity)   { return severity >= 0 && severity <= lastErrorSeverity; }
bool isWarning(int severity) { return severity > lastErrorSeverity && severity <= lastWarningSeverity; }

QString severityLabel(int severity)
{
    switch (severity) {
    case 0: return UASMessageHandler::tr(" EMERGENCY:");
    case 1: return UASMessageHandler::tr(" ALERT:");
    case 2: return UASMessageHandler::tr(" Critical:");
    case 3: return UASMessageHandler::tr(" Error:");
    case 4: return UASMessageHandler::tr(" Warning:");
    case 5: return UASMessageHandler::tr(" Notice:");
    case 6: return UASMessageHandler::tr(" Info:");
    case 7: return UASMessageHandler::tr(" Debug:");
    default: return QString();
    }
}
} // namespace

UASMessageHandler::UASMessageHandler(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

QString UASMessageHandler::formatMessage(const QString& time, int componentId, bool multipleComponents,
                                         int severity, const QString& text)
{
    const QString tag = isError(severity) ? QStringLiteral("<#E>")
                      : isWarning(severity) ? QStringLiteral("<#I>")
                      : QStringLiteral("<#N>");
    const QString compText = multipleComponents ? QStringLiteral(" COMP:%1").arg(componentId) : QString();
    // One multi-argument arg(): a "%1" inside the text is shown as it is.
    return QStringLiteral("<font style=\"%1\">[%2%3]%4 %5</font><br/>")
        .arg(tag, time, compText, severityLabel(severity), text.toHtmlEscaped());
}

void UASMessageHandler::handleTextMessage(int vehicleId, int componentId, int severity, const QString& text)
{
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    {
        QMutexLocker lock(&_messagesMutex);
        if (_firstComponentId == -1) {
            _firstComponentId = componentId;
        } else if (componentId != _firstComponentId) {
            _multipleComponents = true;
        }
        if (isError(severity)) {
            _errorCount++;
            _latestError = severityLabel(severity) + QLatin1Char(' ') + text;
        } else if (isWarning(severity)) {
            _warningCount++;
        } else {
            _normalCount++;
        }
        if (_messages.count() >= maxMessages) {
            _messages.removeFirst();
        }
        _messages.append({ componentId, severity, text,
                           formatMessage(time, componentId, _multipleComponents, severity, text) });
    }

    emit textMessageReceived(vehicleId, componentId, severity, text);

    if (_showErrorsInToolbar && severity >= 0 && severity <= lastErrorSeverity && _app) {
        _app->showCriticalVehicleMessage(text);
    }
}

int UASMessageHandler::takeErrorCount()
{
    QMutexLocker lock(&_messagesMutex);
    return std::exchange(_errorCount, 0);
}

int UASMessageHandler::takeWarningCount()
{
    QMutexLocker lock(&_messagesMutex);
    return std::exchange(_warningCount, 0);
}

int UASMessageHandler::takeNormalCount()
{
    QMutexLocker lock(&_messagesMutex);
    return std::exchange(_normalCount, 0);
}

QString UASMessageHandler::latestError() const
{
    QMutexLocker lock(&_messagesMutex);
    return _latestError;
}

QList<UASMessage> UASMessageHandler::messages() const
{
    QMutexLocker lock(&_messagesMutex);
    return _messages;
}

int UASMessageHandler::messageCount() const
{
    QMutexLocker lock(&_messagesMutex);
    return _messages.count();
}
