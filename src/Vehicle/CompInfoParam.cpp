#include "CompInfoParam.h"
#include "FirmwarePlugin.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(CompInfoParamLog, "CompInfoParamLog")

CompInfoParam::CompInfoParam(uint8_t compId, Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _compId(compId)
    , _vehicle(vehicle)
{
}

FactMetaData* CompInfoParam::defaultMetaData(const QString& name, FactMetaData::ValueType_t type, int compId, QObject* parent)
{
    auto* metaData = new FactMetaData(type, parent);
    metaData->setName(name);
    const int underscore = name.indexOf(QLatin1Char('_'), 1);
    if (underscore > 0) {
        metaData->setGroup(name.left(underscore));
    }
    if (compId != 1) {
        metaData->setCategory(tr("Component %1").arg(compId));
    }
    return metaData;
}

FactMetaData* CompInfoParam::metaDataForParameter(const QString& name, FactMetaData::ValueType_t type)
{
    FirmwarePlugin* plugin = _vehicle ? _vehicle->firmwarePlugin() : nullptr;
    if (plugin && _compId == 1) {
        if (!_opaqueParameterMetaData) {
            int major = -1;
            int minor = -1;
            const QString file = _parameterMetaDataFile(_vehicle, _vehicle->firmwareType(), major, minor);
            if (!file.isEmpty()) {
                qCDebug(CompInfoParamLog) << "Loading meta data the old way file" << file;
                _opaqueParameterMetaData = plugin->loadParameterMetaData(file);
            }
        }
        if (_opaqueParameterMetaData) {
            FactMetaData* metaData = plugin->_getMetaDataForFact(_opaqueParameterMetaData, name, type,
                                                                  static_cast<MAV_TYPE>(_vehicle->vehicleType()));
            if (metaData) {
                return metaData;
            }
        }
    }

    FactMetaData* metaData = _nameToMetaDataMap.value(name, nullptr);
    if (!metaData) {
        metaData = defaultMetaData(name, type, _compId, this);
        _nameToMetaDataMap[name] = metaData;
    }
    return metaData;
}
