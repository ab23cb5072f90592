/*
 * Adds an inclusion flag to a map polygon and carries both through copying and JSON. A flag change
 * runs through inclusionChanged to _setDirty, so the base class's dirty state covers the flag too.
 * Saving and loading wrap the base class calls, which handle the vertices.
 */
#include "VntFencePolygon.h"

#include "JsonHelper.h"

VntFencePolygon::VntFencePolygon(bool inclusion, QObject* parent)
    : VntMapPolygon(parent)
    , _inclusion(inclusion)
{
    connect(this, &VntFencePolygon::inclusionChanged, this, &VntFencePolygon::_setDirty);
}

VntFencePolygon::VntFencePolygon(const VntFencePolygon& other, QObject* parent)
    : VntMapPolygon(parent)
    , _inclusion(other._inclusion)
{
    connect(this, &VntFencePolygon::inclusionChanged, this, &VntFencePolygon::_setDirty);
    appendVertices(other.coordinateList());
    // Must follow appendVertices, which can mark the new copy dirty.
    setDirty(false);
}

void VntFencePolygon::_setDirty()
{
    setDirty(true);
}

void VntFencePolygon::saveToJson(QJsonObject& json)
{
    json.insert(QLatin1String(JsonHelper::jsonVersionKey), jsonCurrentVersion);
    json.insert(QLatin1String(jsonInclusionKey), _inclusion);
    VntMapPolygon::saveToJson(json);
}

bool VntFencePolygon::loadFromJson(const QJsonObject& json, bool required, QString& errorString)
{
    errorString.clear();

    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { JsonHelper::jsonVersionKey, QJsonValue::Double, true },
        { jsonInclusionKey,           QJsonValue::Bool,   true },
    };
    if (!JsonHelper::validateKeys(json, keyInfoList, errorString)) {
        return false;
    }

    // toInt() gives 0 for a number that is not whole, so version 1.5 is refused just like 2. Both
    // checks come before the base load, which starts by emptying the polygon, so a refusal up to
    // here keeps the old vertices.
    if (json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() != jsonCurrentVersion) {
        errorString = tr("GeoFence Polygon only supports version %1").arg(jsonCurrentVersion);
        return false;
    }

    if (!VntMapPolygon::loadFromJson(json, required, errorString)) {
        return false;
    }

    setInclusion(json[QLatin1String(jsonInclusionKey)].toBool());
    return true;
}

void VntFencePolygon::setInclusion(bool inclusion)
{
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        emit inclusionChanged(inclusion);
    }
}
