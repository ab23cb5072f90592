/*
 * Holds one coordinate and converts it to and from latitude/longitude, UTM and MGRS facts.
 * initValues() carries the coordinate into the facts; the setFrom operations go the other way and
 * announce the result with coordinateChanged. A successful setFrom does not refresh the facts of
 * the other forms: that takes another initValues() call.
 */
#include "EditPositionDialogController.h"

#include "Fact.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

VNT_LOGGING_CATEGORY(EditPositionDialogControllerLog, "EditPositionDialogControllerLog")

QMap<QString, FactMetaData*> EditPositionDialogController::_metaDataMap;

EditPositionDialogController::EditPositionDialogController(QObject* parent)
    : QObject(parent)
{
    if (_metaDataMap.isEmpty()) {
        // Registers the compiled-in resource, which has to happen before the JSON file is read
        // from it.
        Q_INIT_RESOURCE(EditPositionDialog);
        // Parented to the application: the map outlives every controller.
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/EditPositionDialog.FactMetaData.json"),
                                                           QCoreApplication::instance());
    }
    _latitudeFact   = _makeFact(QStringLiteral("Latitude"),   FactMetaData::valueTypeDouble);
    _longitudeFact  = _makeFact(QStringLiteral("Longitude"),  FactMetaData::valueTypeDouble);
    _zoneFact       = _makeFact(QStringLiteral("Zone"),       FactMetaData::valueTypeUint8);
    _hemisphereFact = _makeFact(QStringLiteral("Hemisphere"), FactMetaData::valueTypeUint8);
    _eastingFact    = _makeFact(QStringLiteral("Easting"),    FactMetaData::valueTypeDouble);
    _northingFact   = _makeFact(QStringLiteral("Northing"),   FactMetaData::valueTypeDouble);
    _mgrsFact       = _makeFact(QStringLiteral("MGRS"),       FactMetaData::valueTypeString);
}

EditPositionDialogController::~EditPositionDialogController() = default;

// The name is both the fact's name and the key into the metadata map, so it must match the JSON
// entry exactly. A name without an entry gives a fact without this metadata. The controller is the
// fact's parent and deletes it.
Fact* EditPositionDialogController::_makeFact(const QString& name, FactMetaData::ValueType_t type)
{
    auto* fact = new Fact(0, name, type, this);
    if (FactMetaData* metaData = _metaDataMap.value(name)) {
        fact->setMetaData(metaData, false /* setDefaultFromMetaData */);
    }
    return fact;
}

void EditPositionDialogController::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _coordinate) {
        _coordinate = coordinate;
        emit coordinateChanged(_coordinate);
    }
}

void EditPositionDialogController::initValues()
{
    _latitudeFact->setRawValue(_coordinate.latitude());
    _longitudeFact->setRawValue(_coordinate.longitude());

    double easting = 0;
    double northing = 0;
    const int zone = convertGeoToUTM(_coordinate, easting, northing);
    // UTM zones run from 1 to 60. For any other result the four UTM facts keep their previous
    // values.
    if (zone >= 1 && zone <= 60) {
        _zoneFact->setRawValue(zone);
        // 1 is south and 0 is north, as setFromUTM() reads it back: latitude -33.9 gives 1, the
        // equator gives 0.
        _hemisphereFact->setRawValue(_coordinate.latitude() < 0 ? 1 : 0);
        _eastingFact->setRawValue(easting);
        _northingFact->setRawValue(northing);
    }

    const QString mgrs = convertGeoToMGRS(_coordinate);
    if (!mgrs.isEmpty()) {
        _mgrsFact->setRawValue(mgrs);
    }
}

void EditPositionDialogController::setFromGeo()
{
    // Changes the two components in place, so an altitude in the coordinate survives.
    _coordinate.setLatitude(_latitudeFact->rawValue().toDouble());
    _coordinate.setLongitude(_longitudeFact->rawValue().toDouble());
    emit coordinateChanged(_coordinate);
}

void EditPositionDialogController::setFromUTM()
{
    const double easting  = _eastingFact->rawValue().toDouble();
    const double northing = _northingFact->rawValue().toDouble();
    const int    zone     = _zoneFact->rawValue().toInt();
    const bool   south    = _hemisphereFact->rawValue().toInt() == 1;
    qCDebug(EditPositionDialogControllerLog) << "setFromUTM" << easting << northing << zone << south;
    // Converts into a copy, so a failed conversion cannot leave a half-changed _coordinate behind.
    QGeoCoordinate converted = _coordinate;
    if (convertUTMToGeo(easting, northing, zone, south, converted)) {
        _coordinate = converted;
        qCDebug(EditPositionDialogControllerLog) << "setFromUTM" << easting << northing << zone << south << _coordinate;
        emit coordinateChanged(_coordinate);
    } else {
        initValues();
    }
}

void EditPositionDialogController::setFromMGRS()
{
    QGeoCoordinate converted = _coordinate;
    if (convertMGRSToGeo(_mgrsFact->rawValue().toString(), converted)) {
        _coordinate = converted;
        emit coordinateChanged(_coordinate);
    } else {
        // _coordinate is still the old one here, so this replaces the rejected text when the old
        // coordinate has an MGRS form.
        initValues();
    }
}

void EditPositionDialogController::setFromVehicle()
{
    Vehicle* vehicle = vntApp()->toolbox()->multiVehicleManager()->activeVehicle();
    if (!vehicle) {
        return;
    }
    // Takes the vehicle's coordinate whole, altitude included, unlike setFromGeo().
    _coordinate = vehicle->coordinate();
    emit coordinateChanged(_coordinate);
}
