/*
 * Holds a centre and a radius fact, tracks whether either has changed, and reads and writes them
 * as JSON. The constructors fill in the values and then call _init(), which attaches the radius
 * metadata and connects the change signals to _setDirty. From then on, an edit through setCenter
 * or straight on the radius fact reaches the same dirty flag. The interactive and rotation setters
 * only announce their own change and leave that flag alone.
 */
#include "VntMapCircle.h"

#include "Fact.h"
#include "JsonHelper.h"
#include "PlanShapesResources.h"

namespace {

const char* const radiusFactName = "Radius";

} // namespace

VntMapCircle::VntMapCircle(QObject* parent)
    : QObject(parent)
    // A double from the start, so that a radius set before the metadata
    // arrives keeps its fraction.
    , _radius(new Fact(0, QLatin1String(radiusFactName), FactMetaData::valueTypeDouble, this))
{
    _init();
}

VntMapCircle::VntMapCircle(const QGeoCoordinate& center, double radius, QObject* parent)
    : QObject(parent)
    , _center(center)
    , _radius(new Fact(0, QLatin1String(radiusFactName), FactMetaData::valueTypeDouble, this))
{
    // Set ahead of _init(), where rawValueChanged is connected to _setDirty; the other way round a
    // new circle could start out dirty.
    _radius->setRawValue(radius);
    _init();
}

VntMapCircle::VntMapCircle(const VntMapCircle& other, QObject* parent)
    : QObject(parent)
    , _center(other._center)
    , _radius(new Fact(0, QLatin1String(radiusFactName), FactMetaData::valueTypeDouble, this))
    , _showRotation(other._showRotation)
    , _clockwiseRotation(other._clockwiseRotation)
{
    // Copies the value, not the pointer: each circle has its own radius fact as a child object, so
    // editing the copy leaves other alone.
    _radius->setRawValue(other._radius->rawValue());
    _init();
}

void VntMapCircle::_init()
{
    vntInitPlanShapesResources();
    _nameToFactMetaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/VntMapCircle.Facts.json"), this);
    // value() gives a null pointer when the map has no "Radius" entry; the fact then keeps the
    // double type it was built with.
    if (FactMetaData* metaData = _nameToFactMetaDataMap.value(QLatin1String(radiusFactName))) {
        _radius->setMetaData(metaData);
    }

    connect(this,    &VntMapCircle::centerChanged, this, &VntMapCircle::_setDirty);
    connect(_radius, &Fact::rawValueChanged,       this, &VntMapCircle::_setDirty);
}

void VntMapCircle::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

void VntMapCircle::saveToJson(QJsonObject& json)
{
    QJsonValue jsonCenter;
    JsonHelper::saveGeoCoordinate(_center, false /* writeAltitude */, jsonCenter);

    QJsonObject circleObject;
    circleObject.insert(QLatin1String(jsonCenterKey), jsonCenter);
    circleObject.insert(QLatin1String(jsonRadiusKey), _radius->rawValue().toDouble());
    json.insert(QLatin1String(jsonCircleKey), circleObject);
}

bool VntMapCircle::loadFromJson(const QJsonObject& json, QString& errorString)
{
    errorString.clear();

    const QList<JsonHelper::KeyValidateInfo> circleKeyInfo = {
        { jsonCircleKey, QJsonValue::Object, true },
    };
    if (!JsonHelper::validateKeys(json, circleKeyInfo, errorString)) {
        return false;
    }

    const QJsonObject circleObject = json[QLatin1String(jsonCircleKey)].toObject();
    const QList<JsonHelper::KeyValidateInfo> circleSubKeyInfo = {
        { jsonCenterKey, QJsonValue::Array,  true },
        { jsonRadiusKey, QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(circleObject, circleSubKeyInfo, errorString)) {
        return false;
    }

    QGeoCoordinate center;
    if (!JsonHelper::loadGeoCoordinate(circleObject[QLatin1String(jsonCenterKey)], false /* altitudeRequired */, center, errorString)) {
        return false;
    }
    // Nothing is assigned until the keys, their types and the centre have passed, which is how a
    // failed load leaves the circle as it was.
    setCenter(center);
    _radius->setRawValue(circleObject[QLatin1String(jsonRadiusKey)].toDouble());

    // A loaded circle starts out of editing, without the orbit's decoration.
    _interactive       = false;
    _showRotation      = false;
    _clockwiseRotation = true;

    return true;
}

void VntMapCircle::setCenter(QGeoCoordinate newCenter)
{
    // The comparison covers altitude as well as latitude and longitude, so a centre that differs
    // only in altitude counts as new.
    if (newCenter != _center) {
        _center = newCenter;
        // Set before the signal, so that centerChanged receivers already see a dirty circle; the
        // _setDirty call the signal triggers then finds nothing to change.
        setDirty(true);
        emit centerChanged(newCenter);
    }
}

void VntMapCircle::_setDirty()
{
    setDirty(true);
}

void VntMapCircle::setInteractive(bool interactive)
{
    if (_interactive != interactive) {
        _interactive = interactive;
        emit interactiveChanged(interactive);
    }
}

void VntMapCircle::setShowRotation(bool showRotation)
{
    if (showRotation != _showRotation) {
        _showRotation = showRotation;
        emit showRotationChanged(showRotation);
    }
}

void VntMapCircle::setClockwiseRotation(bool clockwiseRotation)
{
    if (clockwiseRotation != _clockwiseRotation) {
        _clockwiseRotation = clockwiseRotation;
        emit clockwiseRotationChanged(clockwiseRotation);
    }
}
