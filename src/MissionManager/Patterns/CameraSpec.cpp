/*
 * Keeps one camera's data as settings facts and moves it to and from plan-file JSON. The
 * constructor loads the shared metadata once, then builds each fact through _createFact, so the
 * resources have to be registered before the first fact is made. Saving and loading use the same
 * key names as the metadata, and loading checks the whole object before it touches a fact.
 */
#include "CameraSpec.h"

#include "JsonHelper.h"
#include "PlanItemsResources.h"
#include "SettingsFact.h"
#include "VntLoggingCategory.h"

#include <QJsonValue>
#include <QQmlEngine>

VNT_LOGGING_CATEGORY(CameraSpecLog, "CameraSpecLog")

FactMetaData::NameToMetaDataMap_t CameraSpec::_metaDataMap;

CameraSpec::CameraSpec(const QString& settingsGroup, QObject* parent)
    : QObject(parent)
    , _settingsGroup(settingsGroup)
{
    // The object has no Qt parent when its owner holds it as a member, and the QML engine could
    // otherwise claim and delete such an object once QML gets hold of it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    initPlanItemResources();
    // The map is static, so the first instance fills it and later ones reuse it. If loading yields
    // nothing, the next instance tries again.
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CameraSpec.FactMetaData.json"), nullptr);
    }
    _sensorWidthFact        = _createFact(_metaDataMap, sensorWidthName);
    _sensorHeightFact       = _createFact(_metaDataMap, sensorHeightName);
    _imageWidthFact         = _createFact(_metaDataMap, imageWidthName);
    _imageHeightFact        = _createFact(_metaDataMap, imageHeightName);
    _focalLengthFact        = _createFact(_metaDataMap, focalLengthName);
    _landscapeFact          = _createFact(_metaDataMap, landscapeName);
    _fixedOrientationFact   = _createFact(_metaDataMap, fixedOrientationName);
    _minTriggerIntervalFact = _createFact(_metaDataMap, minTriggerIntervalName);
}

// Derived classes can pass their own metadata map here; their facts then land in the same settings
// group as the camera data.
SettingsFact* CameraSpec::_createFact(const FactMetaData::NameToMetaDataMap_t& metaDataMap, const char* name)
{
    FactMetaData* metaData = metaDataMap.value(QString::fromLatin1(name));
    if (!metaData) {
        // A resource out of step with the code: a fact with plain metadata keeps
        // the program running, the warning says what is missing.
        qCWarning(CameraSpecLog) << "Camera metadata lacks" << name;
        metaData = new FactMetaData(FactMetaData::valueTypeDouble, this);
        metaData->setName(QString::fromLatin1(name));
    }
    return new SettingsFact(_settingsGroup, metaData, this);
}

// Not virtual: CameraCalc has a save and a load of its own that hide these, so a call through a
// CameraCalc reaches them only when qualified with CameraSpec.
void CameraSpec::save(QJsonObject& json) const
{
    json[sensorWidthName]        = _sensorWidthFact->rawValue().toDouble();
    json[sensorHeightName]       = _sensorHeightFact->rawValue().toDouble();
    json[imageWidthName]         = _imageWidthFact->rawValue().toDouble();
    json[imageHeightName]        = _imageHeightFact->rawValue().toDouble();
    json[focalLengthName]        = _focalLengthFact->rawValue().toDouble();
    json[landscapeName]          = _landscapeFact->rawValue().toBool();
    json[fixedOrientationName]   = _fixedOrientationFact->rawValue().toBool();
    json[minTriggerIntervalName] = _minTriggerIntervalFact->rawValue().toDouble();
}

bool CameraSpec::load(const QJsonObject& json, QString& errorString)
{
    static const QList<JsonHelper::KeyValidateInfo> keys = {
        { sensorWidthName,        QJsonValue::Double, true },
        { sensorHeightName,       QJsonValue::Double, true },
        { imageWidthName,         QJsonValue::Double, true },
        { imageHeightName,        QJsonValue::Double, true },
        { focalLengthName,        QJsonValue::Double, true },
        { landscapeName,          QJsonValue::Bool,   true },
        { fixedOrientationName,   QJsonValue::Bool,   true },
        { minTriggerIntervalName, QJsonValue::Double, true },
    };
    // All keys are checked before the first setRawValue, which is why a rejected object changes
    // nothing.
    if (!JsonHelper::validateKeys(json, keys, errorString)) {
        return false;
    }
    _sensorWidthFact->setRawValue(json[sensorWidthName].toDouble());
    _sensorHeightFact->setRawValue(json[sensorHeightName].toDouble());
    // toInt accepts whole numbers only: 4000.0 reads as 4000, while a value with a fraction reads
    // as 0.
    _imageWidthFact->setRawValue(json[imageWidthName].toInt());
    _imageHeightFact->setRawValue(json[imageHeightName].toInt());
    _focalLengthFact->setRawValue(json[focalLengthName].toDouble());
    _landscapeFact->setRawValue(json[landscapeName].toBool());
    _fixedOrientationFact->setRawValue(json[fixedOrientationName].toBool());
    _minTriggerIntervalFact->setRawValue(json[minTriggerIntervalName].toDouble());
    return true;
}
