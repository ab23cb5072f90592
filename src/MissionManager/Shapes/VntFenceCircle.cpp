/*
 * Adds an inclusion flag to a map circle and stores both as JSON, leaving the circle's own data to
 * VntMapCircle. Every constructor connects inclusionChanged to _setDirty, so changing the flag,
 * also by loading, marks the circle dirty.
 */
#include "VntFenceCircle.h"

#include "JsonHelper.h"

VntFenceCircle::VntFenceCircle(QObject* parent)
    : VntMapCircle(parent)
    , _inclusion(true)
{
    connect(this, &VntFenceCircle::inclusionChanged, this, &VntFenceCircle::_setDirty);
}

VntFenceCircle::VntFenceCircle(const QGeoCoordinate& center, double radius, bool inclusion, QObject* parent)
    : VntMapCircle(center, radius, parent)
    , _inclusion(inclusion)
{
    connect(this, &VntFenceCircle::inclusionChanged, this, &VntFenceCircle::_setDirty);
}

VntFenceCircle::VntFenceCircle(const VntFenceCircle& other, QObject* parent)
    : VntMapCircle(other, parent)
    , _inclusion(other._inclusion)
{
    // QObject connections do not come along with a copy, so the new circle makes its own.
    connect(this, &VntFenceCircle::inclusionChanged, this, &VntFenceCircle::_setDirty);
}

void VntFenceCircle::_setDirty()
{
    setDirty(true);
}

void VntFenceCircle::saveToJson(QJsonObject& json)
{
    json.insert(QLatin1String(JsonHelper::jsonVersionKey), jsonCurrentVersion);
    json.insert(QLatin1String(jsonInclusionKey), _inclusion);
    VntMapCircle::saveToJson(json);
}

bool VntFenceCircle::loadFromJson(const QJsonObject& json, QString& errorString)
{
    errorString.clear();

    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { JsonHelper::jsonVersionKey, QJsonValue::Double, true },
        { jsonInclusionKey,           QJsonValue::Bool,   true },
    };
    // Both keys must be present with the right type before anything is read or changed.
    if (!JsonHelper::validateKeys(json, keyInfoList, errorString)) {
        return false;
    }

    if (json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() != jsonCurrentVersion) {
        errorString = tr("GeoFence Circle only supports version %1").arg(jsonCurrentVersion);
        return false;
    }

    // The flag is set last, so a load that fails at any step leaves it unchanged.
    if (!VntMapCircle::loadFromJson(json, errorString)) {
        return false;
    }

    setInclusion(json[QLatin1String(jsonInclusionKey)].toBool());
    return true;
}

void VntFenceCircle::setInclusion(bool inclusion)
{
    // Setting the same value again emits nothing and so does not mark the circle dirty.
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        emit inclusionChanged(inclusion);
    }
}
