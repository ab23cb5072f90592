#include "UASMessageHandler.h"

#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include <QHash>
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
// A vehicle repeats a text while it stays in a state (ArduPilot's "Auto
// mission changed, restarted command" for each item of a replaced mission):
// the same text again (sender, severity and words) does not make a new line;
// the newest line takes the newer time and the count, "text (×N)". The
// count of the newest line's run, per handler (a tool: one per program),
// kept under the handler's message lock.
QHash<const UASMessageHandler*, int>& repeatRuns()
{
    static QHash<const UASMessageHandler*, int> runs;
    return runs;
}

QString withRepeats(const QString& text, int repeats)
{
    return repeats > 1 ? UASMessageHandler::tr("%1 (\u00d7%2)").arg(text, QString::number(repeats)) : text;
}
} // namespace

UASMessageHandler::UASMessageHandler(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    qRegisterMetaType<UASMessage>("UASMessage");
}

void UASMessageHandler::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    _multiVehicleManager = toolbox ? toolbox->multiVehicleManager() : nullptr;
    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this, &UASMessageHandler::_activeVehicleChanged);
    }
    emit textMessageReceived(UASMessage());
    emit textMessageCountChanged(0);
}

void UASMessageHandler::_activeVehicleChanged(Vehicle* vehicle)
{
    if (_activeVehicle) {
        disconnect(_activeVehicle, &Vehicle::textMessageReceived, this, &UASMessageHandler::handleTextMessage);
        _activeVehicle = nullptr;
        _activeVehicleIsPx4.storeRelease(0);
        clearMessages();
        emit textMessageReceived(UASMessage());
    }
    if (!vehicle) {
        return;
    }
    clearMessages();
    _activeVehicle = vehicle;
    _activeVehicleIsPx4.storeRelease(vehicle->firmwareType() == px4FirmwareType ? 1 : 0);
    connect(vehicle, &Vehicle::textMessageReceived, this, &UASMessageHandler::handleTextMessage);
}

void UASMessageHandler::clearMessages()
{
    {
        QMutexLocker lock(&_messagesMutex);
        _messages.clear();
        repeatRuns().remove(this);
        _errorCount   = 0;
        _warningCount = 0;
        _normalCount  = 0;
    }
    emit textMessageCountChanged(0);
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

void UASMessageHandler::handleTextMessage(int vehicleId, int componentId, int severity, const QString& receivedText)
{
    Q_UNUSED(vehicleId)

    const QString text = receivedText.size() > maxTextLength
        ? receivedText.left(maxTextLength - 1) + QChar(0x2026)
        : receivedText;

    // Calibration progress is shown by the calibration pages, not listed.
    if (_activeVehicleIsPx4.loadAcquire() && text.startsWith(QLatin1String("[cal] "))) {
        return;
    }

    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    UASMessage message;
    int        count   = 0;
    int        repeats = 1;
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
        // The same text again: one line with the count (see repeatRuns).
        const bool repeat = !_messages.isEmpty() && _messages.last().componentId == componentId
                         && _messages.last().severity == severity && _messages.last().text == text;
        repeats = repeat ? repeatRuns().value(this, 1) + 1 : 1;
        repeatRuns().insert(this, repeats);
        if (!repeat && _messages.count() >= maxMessages) {
            _messages.removeFirst();
        }
        message = { componentId, severity, text,
                    formatMessage(time, componentId, _multipleComponents, severity, withRepeats(text, repeats)) };
        if (repeat) {
            _messages.last() = message;
        } else {
            _messages.append(message);
        }
        count = _messages.count();
    }

    emit textMessageReceived(message);
    emit textMessageCountChanged(count);

    // The application queues the banner to its own thread when called from another.
    if (_showErrorsInToolbar && isError(severity) && _app) {
        _app->showCriticalVehicleMessage(withRepeats(text, repeats));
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
