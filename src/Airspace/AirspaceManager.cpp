/*
 * Gives the fixed answers of a station without airspace data, and owns the one object that its QML
 * data properties share.
 */
#include "AirspaceManager.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

AirspaceManager::AirspaceManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _placeholder(new QObject())
{
    // The object has no parent, so its owner is stated: the destructor deletes it, not the QML
    // engine.
    QQmlEngine::setObjectOwnership(_placeholder, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<AirspaceManager>("Vantora.Airspace", 1, 0, "AirspaceManager", QStringLiteral("Reference only"));
}

AirspaceManager::~AirspaceManager()
{
    delete _placeholder;
}

void AirspaceManager::setROI(const QGeoCoordinate&, const QGeoCoordinate&, bool, bool)
{
}

void AirspaceManager::setROI(const QGeoCoordinate&, const QGeoCoordinate&, bool)
{
}
