/*
 * Computes how much ground one photo covers and how far apart photos may be, from camera data,
 * distance to the surface, image density and overlaps. Edits of these facts arrive at
 * _recalcTriggerDistance(), while a new camera name goes through _cameraNameChanged(), which
 * copies a known camera's data and then recalculates. Both stop while _recalcGuard is set, so code
 * that writes several facts sets the guard first and clears it on each way out. Brand and model
 * are a second view of the name, and save() and load() carry results as well as inputs.
 */
#include "CameraCalc.h"

#include "CameraMetaData.h"
#include "JsonHelper.h"
#include "PlanMasterController.h"
#include "SettingsFact.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"

#include <QJsonValue>

VNT_LOGGING_CATEGORY(CameraCalcLog, "CameraCalcLog")

FactMetaData::NameToMetaDataMap_t CameraCalc::_metaDataMap;

CameraCalc::CameraCalc(PlanMasterController* masterController, const QString& settingsGroup, QObject* parent)
    : CameraSpec(settingsGroup, parent)
{
    // The map is static, so the first instance parses the file and later ones reuse it.
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CameraCalc.FactMetaData.json"), nullptr);
    }
    _cameraNameFact               = _createFact(_metaDataMap, cameraNameName);
    _valueSetIsDistanceFact       = _createFact(_metaDataMap, valueSetIsDistanceName);
    _distanceToSurfaceFact        = _createFact(_metaDataMap, distanceToSurfaceName);
    _imageDensityFact             = _createFact(_metaDataMap, imageDensityName);
    _frontalOverlapFact           = _createFact(_metaDataMap, frontalOverlapName);
    _sideOverlapFact              = _createFact(_metaDataMap, sideOverlapName);
    _adjustedFootprintSideFact    = _createFact(_metaDataMap, adjustedFootprintSideName);
    _adjustedFootprintFrontalFact = _createFact(_metaDataMap, adjustedFootprintFrontalName);

    for (Fact* fact : { _valueSetIsDistanceFact, _distanceToSurfaceFact, _imageDensityFact, _frontalOverlapFact,
                        _sideOverlapFact, _adjustedFootprintSideFact, _adjustedFootprintFrontalFact, _cameraNameFact }) {
        connect(fact, &Fact::valueChanged, this, &CameraCalc::_setDirty);
    }
    connect(this, &CameraCalc::distanceToSurfaceRelativeChanged, this, &CameraCalc::_setDirty);

    // Qt runs direct connections in the order they were made, so a known camera's data is in place
    // before listeners hear isManualCameraChanged or isCustomCameraChanged.
    connect(_cameraNameFact, &Fact::valueChanged, this, &CameraCalc::_cameraNameChanged);
    connect(_cameraNameFact, &Fact::valueChanged, this, &CameraCalc::isManualCameraChanged);
    connect(_cameraNameFact, &Fact::valueChanged, this, &CameraCalc::isCustomCameraChanged);

    for (Fact* fact : { static_cast<Fact*>(_distanceToSurfaceFact), static_cast<Fact*>(_imageDensityFact),
                        static_cast<Fact*>(_frontalOverlapFact), static_cast<Fact*>(_sideOverlapFact),
                        sensorWidth(), sensorHeight(), imageWidth(), imageHeight(), focalLength(), landscape() }) {
        // The valueSetIsDistance fact is left out: it just picks which of distance and density is
        // the input when one of these facts changes.
        connect(fact, &Fact::rawValueChanged, this, &CameraCalc::_recalcTriggerDistance);
    }

    Vehicle* vehicle = masterController ? masterController->controllerVehicle() : nullptr;
    if (vehicle) {
        _knownCameras = vehicle->staticCameraList();
    }

    _cameraBrandList << xlatManualCameraName() << xlatCustomCameraName();
    for (const QVariant& var : qAsConst(_knownCameras)) {
        auto* camera = var.value<CameraMetaData*>();
        // Several cameras can share a brand; brands A, B, A add A and B once, after the two
        // special entries.
        if (camera && !_cameraBrandList.contains(camera->brand())) {
            _cameraBrandList << camera->brand();
        }
    }

    // The name fact got its value before its signal was connected, so the camera it names has to
    // be applied by hand.
    _cameraNameChanged();
    // Reads the fact again, because the call before replaces an unknown name with the custom
    // camera's.
    _updateBrandModelFromName(_cameraNameFact->rawValue().toString());
    // The set-up above can raise the dirty flag through the connections already made, though
    // nothing has been edited yet.
    setDirty(false);
}

QString CameraCalc::xlatCustomCameraName() const
{
    return tr("Custom Camera");
}

QString CameraCalc::xlatManualCameraName() const
{
    return tr("Manual (no camera specs)");
}

bool CameraCalc::isManualCamera() const
{
    // Compares with the name kept in plans, not with the tr() text, so the answer does not depend
    // on the user's language.
    return _cameraNameFact->rawValue().toString() == manualCameraName();
}

bool CameraCalc::isCustomCamera() const
{
    return _cameraNameFact->rawValue().toString() == customCameraName();
}

void CameraCalc::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

void CameraCalc::_setDirty()
{
    setDirty(true);
}

void CameraCalc::setDistanceToSurfaceRelative(bool distanceToSurfaceRelative)
{
    if (_distanceToSurfaceRelative != distanceToSurfaceRelative) {
        _distanceToSurfaceRelative = distanceToSurfaceRelative;
        emit distanceToSurfaceRelativeChanged(_distanceToSurfaceRelative);
    }
}

CameraMetaData* CameraCalc::_knownCamera(const QString& canonicalName) const
{
    for (const QVariant& var : _knownCameras) {
        auto* camera = var.value<CameraMetaData*>();
        if (camera && camera->canonicalName() == canonicalName) {
            return camera;
        }
    }
    return nullptr;
}

void CameraCalc::_recalcTriggerDistance()
{
    // The writes below change facts that are connected to this method; without the guard it would
    // call itself. A manual camera has no usable sensor data, so its adjusted footprints stay as
    // they were entered.
    if (_recalcGuard || isManualCamera()) {
        return;
    }
    _recalcGuard = true;

    const double focal        = focalLength()->rawValue().toDouble();
    const double sensorW      = sensorWidth()->rawValue().toDouble();
    const double sensorH      = sensorHeight()->rawValue().toDouble();
    const double imageW       = imageWidth()->rawValue().toDouble();
    const double imageH       = imageHeight()->rawValue().toDouble();
    double       imageDensity = _imageDensityFact->rawValue().toDouble();

    // Focal length, sensor width and image width are divisors below. Clear the guard before
    // leaving, or later recalculations and camera switches would be ignored.
    if (focal <= 0 || sensorW <= 0 || sensorH <= 0 || imageW <= 0 || imageH <= 0 || imageDensity <= 0) {
        _recalcGuard = false;
        return;
    }

    // Distance in m, sensor and focal length in mm, image size in px, density in cm/px.
    if (_valueSetIsDistanceFact->rawValue().toBool()) {
        // With a 10 mm sensor width, 10 mm focal length and 5000 px image width, 50 m gives 50 *
        // 10 * 100 / (5000 * 10) = 1 cm/px.
        imageDensity = _distanceToSurfaceFact->rawValue().toDouble() * sensorW * 100.0 / (imageW * focal);
        _imageDensityFact->setRawValue(imageDensity);
    } else {
        // The same formula solved for distance: with that camera, 2 cm/px gives 2 * 5000 * 10 /
        // (10 * 100) = 100 m.
        _distanceToSurfaceFact->setRawValue(imageDensity * imageW * focal / (sensorW * 100.0));
    }
    // The fact may have rounded nothing, but read it back so both paths use the value in force.
    imageDensity = _imageDensityFact->rawValue().toDouble();

    // Turning the camera swaps which image edge lies to the side. At 1 cm/px a 5000 x 4000 image
    // covers 50 m sideways and 40 m frontally in landscape, and the reverse otherwise.
    if (landscape()->rawValue().toBool()) {
        _imageFootprintSide    = imageW * imageDensity / 100.0;
        _imageFootprintFrontal = imageH * imageDensity / 100.0;
    } else {
        _imageFootprintSide    = imageH * imageDensity / 100.0;
        _imageFootprintFrontal = imageW * imageDensity / 100.0;
    }
    // Overlap is a percentage of the footprint, and what remains is the spacing: 70 % of a 50 m
    // side leaves 30 / 100 * 50 = 15 m. An overlap of 100 gives a spacing of 0.
    _adjustedFootprintSideFact->setRawValue((100.0 - _sideOverlapFact->rawValue().toDouble()) / 100.0 * _imageFootprintSide);
    _adjustedFootprintFrontalFact->setRawValue((100.0 - _frontalOverlapFact->rawValue().toDouble()) / 100.0 * _imageFootprintFrontal);

    emit imageFootprintSideChanged(_imageFootprintSide);
    emit imageFootprintFrontalChanged(_imageFootprintFrontal);

    _recalcGuard = false;
}

void CameraCalc::_cameraNameChanged()
{
    // With the guard set, the name is being written by load() or setCameraNameWithoutSwitch(), and
    // the camera data must not be replaced to match it.
    if (_recalcGuard) {
        return;
    }
    const QString name = _cameraNameFact->rawValue().toString();
    if (isManualCamera() || isCustomCamera()) {
        // These two limits belong to the camera chosen before; the sensor, image and lens values
        // are kept.
        fixedOrientation()->setRawValue(false);
        minTriggerInterval()->setRawValue(0);
        // A manual camera skips the recalculation, so a density could not determine the distance;
        // the distance has to be the input.
        if (isManualCamera() && !_valueSetIsDistanceFact->rawValue().toBool()) {
            _valueSetIsDistanceFact->setRawValue(true);
        }
    } else {
        CameraMetaData* camera = _knownCamera(name);
        if (!camera) {
            // Re-enters as the custom camera, which keeps the data as it stands.
            _cameraNameFact->setRawValue(customCameraName());
            return;
        }
        // Each of these writes would otherwise recalculate from a mix of the old and the new
        // camera. The call after this block does it once with the full set.
        _recalcGuard = true;
        sensorWidth()->setRawValue(camera->sensorWidth());
        sensorHeight()->setRawValue(camera->sensorHeight());
        imageWidth()->setRawValue(camera->imageWidth());
        imageHeight()->setRawValue(camera->imageHeight());
        focalLength()->setRawValue(camera->focalLength());
        landscape()->setRawValue(camera->landscape());
        fixedOrientation()->setRawValue(camera->fixedOrientation());
        minTriggerInterval()->setRawValue(camera->minTriggerInterval());
        _recalcGuard = false;
    }
    _recalcTriggerDistance();
    _adjustDistanceToSurfaceRelative();
}

void CameraCalc::_adjustDistanceToSurfaceRelative()
{
    // Choosing a camera with specs forces the relative setting, while a manual camera keeps the
    // user's choice. load() does not come through here, so a stored false survives loading.
    if (!isManualCamera()) {
        setDistanceToSurfaceRelative(true);
    }
}

void CameraCalc::setCameraBrand(const QString& cameraBrand)
{
    if (cameraBrand == _cameraBrand) {
        return;
    }
    _cameraBrand = cameraBrand;
    _cameraModel.clear();

    QString newCameraName = cameraBrand;
    if (cameraBrand != xlatManualCameraName() && cameraBrand != xlatCustomCameraName()) {
        for (const QVariant& var : qAsConst(_knownCameras)) {
            auto* camera = var.value<CameraMetaData*>();
            if (camera && camera->brand() == cameraBrand) {
                // The first known camera of the brand becomes the selection, until
                // setCameraModel() picks another.
                newCameraName = camera->canonicalName();
                _cameraModel  = camera->model();
                break;
            }
        }
        // A brand no known camera has (the chooser never offers one) becomes
        // the custom camera through the camera switch, keeping the data.
    }
    // The camera switch does not touch brand or model, so they are set and announced here, before
    // the name changes; listeners to the name then find them and the model list up to date.
    emit cameraBrandChanged();
    emit cameraModelChanged();
    _rebuildModelList();
    _cameraNameFact->setRawValue(newCameraName);
}

void CameraCalc::setCameraModel(const QString& cameraModel)
{
    if (cameraModel == _cameraModel) {
        return;
    }
    _cameraModel = cameraModel;
    emit cameraModelChanged();
    for (const QVariant& var : qAsConst(_knownCameras)) {
        auto* camera = var.value<CameraMetaData*>();
        // The brand is compared too, since two brands may use the same model name.
        if (camera && camera->brand() == _cameraBrand && camera->model() == cameraModel) {
            _cameraNameFact->setRawValue(camera->canonicalName());
            break;
        }
    }
}

void CameraCalc::_rebuildModelList()
{
    _cameraModelList.clear();
    for (const QVariant& var : qAsConst(_knownCameras)) {
        auto* camera = var.value<CameraMetaData*>();
        if (camera && camera->brand() == _cameraBrand) {
            _cameraModelList << camera->model();
        }
    }
    emit cameraModelListChanged();
}

// Works in the opposite direction to setCameraBrand(): brand and model follow from the name, and
// the name fact is not written, so no camera switch starts. A name without a known camera stands
// in as the brand, with an empty model.
void CameraCalc::_updateBrandModelFromName(const QString& cameraName)
{
    _cameraBrand = cameraName;
    _cameraModel.clear();
    _cameraModelList.clear();
    if (cameraName != manualCameraName() && cameraName != customCameraName()) {
        if (CameraMetaData* camera = _knownCamera(cameraName)) {
            _cameraBrand = camera->brand();
            _cameraModel = camera->model();
        }
    }
    emit cameraBrandChanged();
    emit cameraModelChanged();
    _rebuildModelList();
}

// Changes the name but keeps the sensor data, distances and footprints, because the guard makes
// _cameraNameChanged() return at once. Brand and model are not updated either. Do not call this
// with the guard already held: it is cleared at the end regardless.
void CameraCalc::setCameraNameWithoutSwitch(const QString& cameraName)
{
    _recalcGuard = true;
    _cameraNameFact->setRawValue(cameraName);
    _recalcGuard = false;
}

QString CameraCalc::_resolveCameraName(const QString& cameraName) const
{
    if (cameraName == customCameraName() || cameraName == manualCameraName()) {
        return cameraName;
    }
    // The translated text is recognised in the current language; the same text in another language
    // matches neither test and, unless a known camera has that name, ends as the custom camera.
    if (cameraName == xlatManualCameraName()) {
        return manualCameraName();
    }
    if (cameraName == xlatCustomCameraName()) {
        return customCameraName();
    }
    for (const QVariant& var : _knownCameras) {
        auto* camera = var.value<CameraMetaData*>();
        if (camera && (camera->canonicalName() == cameraName || camera->deprecatedTranslatedName() == cameraName)) {
            return camera->canonicalName();
        }
    }
    // The fallback is needed here because load() writes the name under the guard, where
    // _cameraNameChanged() cannot apply its own.
    return customCameraName();
}

void CameraCalc::save(QJsonObject& json) const
{
    json[JsonHelper::jsonVersionKey]   = 1;
    json[adjustedFootprintSideName]    = _adjustedFootprintSideFact->rawValue().toDouble();
    json[adjustedFootprintFrontalName] = _adjustedFootprintFrontalFact->rawValue().toDouble();
    json[distanceToSurfaceName]        = _distanceToSurfaceFact->rawValue().toDouble();
    json[distanceToSurfaceRelativeName] = _distanceToSurfaceRelative;
    json[cameraNameName]               = _cameraNameFact->rawValue().toString();
    // load() demands these keys for any camera but the manual one, and stops reading before them
    // when the camera is manual, so both conditions must change together.
    if (!isManualCamera()) {
        CameraSpec::save(json);
        json[valueSetIsDistanceName] = _valueSetIsDistanceFact->rawValue().toBool();
        json[imageDensityName]       = _imageDensityFact->rawValue().toDouble();
        json[frontalOverlapName]     = _frontalOverlapFact->rawValue().toDouble();
        json[sideOverlapName]        = _sideOverlapFact->rawValue().toDouble();
    }
}

bool CameraCalc::load(const QJsonObject& json, QString& errorString)
{
    QJsonObject object = json;

    if (!object.contains(JsonHelper::jsonVersionKey)) {
        // The form before versions: the camera kind as a number.
        static const char* cameraSpecTypeName = "CameraSpecType";
        // A missing key also reads as 0 and so gives the manual camera. Values other than 0 and 1
        // leave the name to the cameraName key, which the check below requires.
        const int specType = object[cameraSpecTypeName].toInt();
        if (specType == 1) {
            object[cameraNameName] = customCameraName();
        } else if (specType == 0) {
            object[cameraNameName] = manualCameraName();
        }
        object.remove(cameraSpecTypeName);
        object[JsonHelper::jsonVersionKey] = 1;
    }

    const int version = object[JsonHelper::jsonVersionKey].toInt();
    if (version != 1) {
        errorString = tr("CameraCalc section version %1 not supported").arg(version);
        return false;
    }

    static const QList<JsonHelper::KeyValidateInfo> keys = {
        { cameraNameName,               QJsonValue::String, true },
        { adjustedFootprintSideName,    QJsonValue::Double, true },
        { adjustedFootprintFrontalName, QJsonValue::Double, true },
        { distanceToSurfaceName,        QJsonValue::Double, true },
        { distanceToSurfaceRelativeName, QJsonValue::Bool,  true },
    };
    // Nothing has been written up to this point, so a refusal here leaves the object as it was.
    if (!JsonHelper::validateKeys(object, keys, errorString)) {
        return false;
    }

    // Held until all values are in. Otherwise the first writes would recalculate from half-loaded
    // data and overwrite the stored footprints, and the name would pull in the known camera's data
    // in place of the plan's.
    _recalcGuard = true;
    // Stored without its signal: the owner re-announces its altitudes after loading.
    _distanceToSurfaceRelative = object[distanceToSurfaceRelativeName].toBool();
    _adjustedFootprintSideFact->setRawValue(object[adjustedFootprintSideName].toDouble());
    _adjustedFootprintFrontalFact->setRawValue(object[adjustedFootprintFrontalName].toDouble());
    _distanceToSurfaceFact->setRawValue(object[distanceToSurfaceName].toDouble());
    const QString cameraName = _resolveCameraName(object[cameraNameName].toString());
    _cameraNameFact->setRawValue(cameraName);

    if (isManualCamera()) {
        _recalcGuard = false;
        _updateBrandModelFromName(cameraName);
        return true;
    }

    static const QList<JsonHelper::KeyValidateInfo> cameraKeys = {
        { valueSetIsDistanceName, QJsonValue::Bool,   true },
        { imageDensityName,       QJsonValue::Double, true },
        { frontalOverlapName,     QJsonValue::Double, true },
        { sideOverlapName,        QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(object, cameraKeys, errorString)) {
        // The guard must be released on failure too, or the object would stop reacting to edits.
        _recalcGuard = false;
        return false;
    }
    _valueSetIsDistanceFact->setRawValue(object[valueSetIsDistanceName].toBool());
    _imageDensityFact->setRawValue(object[imageDensityName].toDouble());
    _frontalOverlapFact->setRawValue(object[frontalOverlapName].toDouble());
    _sideOverlapFact->setRawValue(object[sideOverlapName].toDouble());
    if (!CameraSpec::load(object, errorString)) {
        _recalcGuard = false;
        return false;
    }
    // No recalculation follows, so the footprints from the plan stand until one of their inputs is
    // changed.
    _recalcGuard = false;
    _updateBrandModelFromName(cameraName);
    return true;
}
