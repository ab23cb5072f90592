#include "SummaryComponentController.h"

#include <QtQml/qqml.h>

namespace {
bool typesRegistered = false;
}

SummaryComponentController::SummaryComponentController(QObject* parent)
    : QObject(parent)
{
    if (!typesRegistered) {
        typesRegistered = true;
        qmlRegisterUncreatableType<PosSensorType>("Vantora.Controllers", 1, 0, "PosSensorType", QStringLiteral("Can only reference PosSensorType"));
    }
}
