#include "QGeoServiceProviderFactoryVnt.h"

#include "QGeoCodingManagerEngineVnt.h"
#include "QGeoTiledMappingManagerEngineVnt.h"

QGeoCodingManagerEngine* QGeoServiceProviderFactoryVnt::createGeocodingManagerEngine(
    const QVariantMap& parameters, QGeoServiceProvider::Error* error, QString* errorString) const
{
    return new QGeoCodingManagerEngineVnt(parameters, error, errorString);
}

QGeoMappingManagerEngine* QGeoServiceProviderFactoryVnt::createMappingManagerEngine(
    const QVariantMap& parameters, QGeoServiceProvider::Error* error, QString* errorString) const
{
    return new QGeoTiledMappingManagerEngineVnt(parameters, error, errorString);
}

QGeoRoutingManagerEngine* QGeoServiceProviderFactoryVnt::createRoutingManagerEngine(
    const QVariantMap& parameters, QGeoServiceProvider::Error* error, QString* errorString) const
{
    return nullptr;
}

QPlaceManagerEngine* QGeoServiceProviderFactoryVnt::createPlaceManagerEngine(
    const QVariantMap& parameters, QGeoServiceProvider::Error* error, QString* errorString) const
{
    return nullptr;
}

// Compiled here rather than with the library's other meta-object code, so that
// the plugin entry points and the plugin description live in this object file:
// main() referencing them pulls in exactly this unit from the static library.
#include "moc_QGeoServiceProviderFactoryVnt.cpp"
