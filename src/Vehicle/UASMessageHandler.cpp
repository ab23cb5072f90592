/*
 * Collects the active vehicle's text messages in a bounded list, counts them by severity and
 * announces them. handleTextMessage() shortens the text and drops calibration progress, then
 * counts it, merges repeats and appends the line under _messagesMutex. That mutex guards the list,
 * the counters, the latest error and the clock. Signals and the banner come after it is released,
 * so a directly connected slot can call a getter without meeting the held lock. A change of
 * vehicle starts an empty list.
 */
#include "UASMessageHandler.h"

#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTime>

#include <memory>
#include <utility>

namespace {
constexpr int lastErrorSeverity   = 3;    // MAV_SEVERITY_ERROR
constexpr int lastWarningSeverity = 5;    // MAV_SEVERITY_NOTICE

// Lower numbers are graver: 0 to 3 are errors, 4 and 5 warnings, and the rest, negative values
// included, counts as normal.
bool isError(int severity)   { return severity >= 0 && severity <= lastErrorSeverity; }
bool isWarning(int severity) { return severity > lastErrorSeverity && severity <= lastWarningSeverity; }

QString severityLabel(int severity)
{
    // The leading space parts the label from the closing bracket in formatMessage(); an unknown
    // severity adds no label.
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
QString withRepeats(const QString& text, int repeats)
{
    // Both values go in with one arg() call, so a "%2" inside the text is not replaced by the
    // count.
    return repeats > 1 ? UASMessageHandler::tr("%1 (\u00d7%2)").arg(text, QString::number(repeats)) : text;
}
} // namespace

UASMessageHandler::UASMessageHandler(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    // Queued connections need the type registered before they can carry a UASMessage between
    // threads.
    qRegisterMetaType<UASMessage>("UASMessage");
    setClock(Clock());
}

void UASMessageHandler::setClock(Clock clock)
{
    // An empty Clock selects the built-in timer. The lambda shares ownership of it, so the timer
    // lives as long as a copy of the clock does.
    if (!clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        clock = [started]() { return started->elapsed(); };
    }
    QMutexLocker lock(&_messagesMutex);
    _clock = std::move(clock);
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
        // Disconnected before the list is cleared, so later texts of the old vehicle do not land
        // in the new list.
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
    // Atomic because handleTextMessage() reads it without the mutex. It is set before the connect,
    // so the vehicle's first text is already filtered by the right firmware.
    _activeVehicleIsPx4.storeRelease(vehicle->firmwareType() == px4FirmwareType ? 1 : 0);
    connect(vehicle, &Vehicle::textMessageReceived, this, &UASMessageHandler::handleTextMessage);
}

void UASMessageHandler::clearMessages()
{
    {
        QMutexLocker lock(&_messagesMutex);
        _messages.clear();
        _errorCount   = 0;
        _warningCount = 0;
        _normalCount  = 0;
    }
    emit textMessageCountChanged(0);
}

// With several components, an error from component 1 reads "[10:15:30.250 COMP:1] Error: Motor
// failure" inside the font element. The text is escaped, so a "<" in it is shown and not read as
// markup.
QString UASMessageHandler::formatMessage(const QString& time, int componentId, bool multipleComponents,
                                         int severity, const QString& text, int repeats)
{
    const QString tag = isError(severity) ? QStringLiteral("<#E>")
                      : isWarning(severity) ? QStringLiteral("<#I>")
                      : QStringLiteral("<#N>");
    const QString compText = multipleComponents ? QStringLiteral(" COMP:%1").arg(componentId) : QString();
    // One multi-argument arg(): a "%1" inside the text is shown as it is.
    return QStringLiteral("<font style=\"%1\">[%2%3]%4 %5</font><br/>")
        .arg(tag, time, compText, severityLabel(severity), withRepeats(text, repeats).toHtmlEscaped());
}

// Returns the index of the line a new copy joins, or -1. The caller must hold _messagesMutex,
// since the list is read here without locking.
int UASMessageHandler::_repeatedLine(int componentId, int severity, const QString& text, qint64 nowMs) const
{
    // The list is in the order of the newest copies: the walk back ends at
    // the first line older than the window.
    for (int i = _messages.count() - 1; i >= 0; i--) {
        const UASMessage& line = _messages.at(i);
        // receivedMs is the time of the newest copy, so each repeat extends the window. A line
        // exactly repeatWindowMs old still matches.
        if (nowMs - line.receivedMs > repeatWindowMs) {
            break;
        }
        if (line.componentId == componentId && line.severity == severity && line.text == text) {
            return i;
        }
    }
    return -1;
}

// A text over maxTextLength keeps maxTextLength - 1 characters and an ellipsis, so it ends up
// exactly at the limit. It is cut before the comparison with earlier lines, which hold cut texts
// too.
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
    int        count = 0;
    {
        QMutexLocker lock(&_messagesMutex);
        // Read under the lock, so that lines from several threads are appended in the order of
        // their times, as _repeatedLine() needs.
        const qint64 nowMs = _clock();
        // -1 means no component has been heard yet. A second id makes new lines name their
        // component; lines already listed keep their form.
        if (_firstComponentId == -1) {
            _firstComponentId = componentId;
        } else if (componentId != _firstComponentId) {
            _multipleComponents = true;
        }
        // Every copy counts, also one that joins an earlier line.
        if (isError(severity)) {
            _errorCount++;
            _latestError = severityLabel(severity) + QLatin1Char(' ') + text;
        } else if (isWarning(severity)) {
            _warningCount++;
        } else {
            _normalCount++;
        }
        const int earlier = _repeatedLine(componentId, severity, text, nowMs);
        int repeats = 1;
        // A repeat moves to the end with its count raised: A (2 copies), B becomes B, A (3
        // copies). This keeps the list ordered by receivedMs. The list does not grow then, so only
        // a new text pushes out the oldest line at maxMessages.
        if (earlier >= 0) {
            repeats = _messages.at(earlier).repeats + 1;
            _messages.removeAt(earlier);
        } else if (_messages.count() >= maxMessages) {
            _messages.removeFirst();
        }
        message.componentId   = componentId;
        message.severity      = severity;
        message.text          = text;
        message.repeats       = repeats;
        message.receivedMs    = nowMs;
        message.formattedText = formatMessage(time, componentId, _multipleComponents, severity, text, repeats);
        _messages.append(message);
        // Taken while still locked, so the count signalled below belongs to the list as this
        // message left it.
        count = _messages.count();
    }

    emit textMessageReceived(message);
    emit textMessageCountChanged(count);

    // The plain text: the window gathers the copies of its banner itself.
    // The application queues the banner to its own thread when called from another.
    if (_showErrorsInToolbar && isError(severity) && _app) {
        _app->showCriticalVehicleMessage(text);
    }
}

int UASMessageHandler::takeErrorCount()
{
    QMutexLocker lock(&_messagesMutex);
    // Reading and zeroing in one locked step means a message counted by another thread is neither
    // lost nor reported twice; the next two methods work alike.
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
    // Taking the error count leaves this text in place, so it can still be read afterwards.
    return _latestError;
}

QList<UASMessage> UASMessageHandler::messages() const
{
    QMutexLocker lock(&_messagesMutex);
    // The caller gets its own implicitly shared copy, which later messages do not change.
    return _messages;
}

int UASMessageHandler::messageCount() const
{
    QMutexLocker lock(&_messagesMutex);
    return _messages.count();
}
