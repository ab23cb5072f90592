#include "AirframeComponentController.h"

#include <QtQml/qqml.h>

namespace {
bool typesRegistered = false;
}

AirframeComponentController::AirframeComponentController(QObject* parent)
    : QObject(parent)
{
    if (!typesRegistered) {
        typesRegistered = true;
        // The QML pages spell the names this way.
        qmlRegisterUncreatableType<AirframeType>("Vantora.Controllers", 1, 0, "AiframeType", QStringLiteral("Can only reference AirframeType"));
        qmlRegisterUncreatableType<Airframe>("Vantora.Controllers", 1, 0, "Aiframe", QStringLiteral("Can only reference Airframe"));
    }
}
