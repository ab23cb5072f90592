/*
 * Keeps one rally point in three facts, which are its only storage: coordinate() assembles its
 * value from them on each call, and setCoordinate() spreads a new value over them. A change to a
 * fact comes back through _sendCoordinateChanged(), so views of the whole coordinate follow the
 * text fields. The fact descriptions sit in one static map that the points share, filled on first
 * use by either the constructor or defaultAltitude().
 */
#include "RallyPoint.h"

#include "PlanShapesResources.h"

FactMetaData::NameToMetaDataMap_t RallyPoint::_metaDataMap;

namespace {

const char* const longitudeFactName = "Longitude";
const char* const latitudeFactName  = "Latitude";
const char* const altitudeFactName  = "RelativeAltitude";

} // namespace

RallyPoint::RallyPoint(const QGeoCoordinate& coordinate, QObject* parent)
    : QObject(parent)
    , _longitudeFact(0, QLatin1String(longitudeFactName), FactMetaData::valueTypeDouble)
    , _latitudeFact(0, QLatin1String(latitudeFactName), FactMetaData::valueTypeDouble)
    , _altitudeFact(0, QLatin1String(altitudeFactName), FactMetaData::valueTypeDouble)
{
    // The facts start at 0, so this write is what raises the dirty flag of a new point.
    setCoordinate(coordinate);

    _loadMetaData();
    if (FactMetaData* metaData = _metaDataMap.value(QLatin1String(longitudeFactName))) {
        _longitudeFact.setMetaData(metaData);
    }
    if (FactMetaData* metaData = _metaDataMap.value(QLatin1String(latitudeFactName))) {
        _latitudeFact.setMetaData(metaData);
    }
    if (FactMetaData* metaData = _metaDataMap.value(QLatin1String(altitudeFactName))) {
        _altitudeFact.setMetaData(metaData);
    }

    // These are pointers to members, so the list must not be used after the point is gone.
    _textFieldFacts.append(QVariant::fromValue(&_longitudeFact));
    _textFieldFacts.append(QVariant::fromValue(&_latitudeFact));
    _textFieldFacts.append(QVariant::fromValue(&_altitudeFact));

    for (Fact* fact : { &_longitudeFact, &_latitudeFact, &_altitudeFact }) {
        connect(fact, &Fact::valueChanged, this, &RallyPoint::_sendCoordinateChanged);
    }
}

void RallyPoint::_loadMetaData()
{
    // A load that yields nothing leaves the map empty, and the next call tries again.
    if (_metaDataMap.isEmpty()) {
        vntInitPlanShapesResources();
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/RallyPoint.FactMetaData.json"), nullptr);
    }
}

double RallyPoint::defaultAltitude()
{
    _loadMetaData();
    FactMetaData* metaData = _metaDataMap.value(QLatin1String(altitudeFactName));
    return metaData && metaData->defaultValueAvailable() ? metaData->rawDefaultValue().toDouble() : 0;
}

QGeoCoordinate RallyPoint::coordinate() const
{
    return QGeoCoordinate(_latitudeFact.rawValue().toDouble(), _longitudeFact.rawValue().toDouble(),
                          _altitudeFact.rawValue().toDouble());
}

void RallyPoint::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != this->coordinate()) {
        // Each fact write can emit coordinateChanged by itself. Moving from (47, 8) to (48, 9)
        // writes the longitude first, so a listener can see (47, 9) before the final (48, 9).
        _longitudeFact.setRawValue(coordinate.longitude());
        _latitudeFact.setRawValue(coordinate.latitude());
        _altitudeFact.setRawValue(coordinate.altitude());
        emit coordinateChanged(coordinate);
        setDirty(true);
    }
}

void RallyPoint::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

void RallyPoint::_sendCoordinateChanged()
{
    emit coordinateChanged(coordinate());
}
