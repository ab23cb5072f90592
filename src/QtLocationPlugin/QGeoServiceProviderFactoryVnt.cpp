#include "QGeoServiceProviderFactoryVnt.h"

namespace {

void reportNotAvailable(QGeoServiceProvider::Error* error, QString* errorString, const QString& text)
{
    if (error) {
        *error = QGeoServiceProvider::NotSupportedError;
    }
    if (errorString) {
        *errorString = text;
    }
}

} // namespace

QGeoCodingManagerEngine* QGeoServiceProviderFactoryVnt::createGeocodingManagerEngine(
    const QVariantMap& parameters, QGeoServiceProvider::Error* error, QString* errorString) const
{
    reportNotAvailable(error, errorString, tr("The geocoding engine is not available yet"));
    return nullptr;
}

QGeoMappingManagerEngine* QGeoServiceProviderFactoryVnt::createMappingManagerEngine(
    const QVariantMap& parameters, QGeoServiceProvider::Error* error, QString* errorString) const
{
    reportNotAvailable(error, errorString, tr("The map engine is not available yet"));
    return nullptr;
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
