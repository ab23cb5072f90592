#include "MorvikAirframeType.h"

#include <QQmlEngine>

MorvikAirframeType::MorvikAirframeType(int airframeID, int motorCount, const QString& name, QObject* parent)
    : QObject(parent)
    , _airframeID(airframeID)
    , _motorCount(motorCount)
    , _name(name)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<MorvikAirframeType>("Vantora.MorvikAirframeType", 1, 0, "MorvikAirframeType", QStringLiteral("Reference only"));
}
