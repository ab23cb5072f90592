#include "UASMessageHandler.h"

#include "VntApplication.h"

#include <QMutexLocker>

namespace {
constexpr int lastErrorSeverity = 3;    // MAV_SEVERITY_ERROR
}

UASMessageHandler::UASMessageHandler(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void UASMessageHandler::handleTextMessage(int vehicleId, int componentId, int severity, const QString& text)
{
    {
        QMutexLocker lock(&_messagesMutex);
        if (_messages.count() >= maxMessages) {
            _messages.removeFirst();
        }
        _messages.append({ componentId, severity, text });
    }

    emit textMessageReceived(vehicleId, componentId, severity, text);

    if (_showErrorsInToolbar && severity >= 0 && severity <= lastErrorSeverity && _app) {
        _app->showCriticalVehicleMessage(text);
    }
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
