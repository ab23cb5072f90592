#pragma once

#include "FactMetaData.h"

#include <QMap>
#include <QObject>
#include <QString>

class FirmwarePlugin;
class Vehicle;

// The parameter metadata of one component: the firmware plugin's own metadata
// for the autopilot, otherwise metadata made from the name and kept, so a
// lookup never fails. GUI thread only.
class CompInfoParam : public QObject
{
    Q_OBJECT

public:
    CompInfoParam(uint8_t compId, Vehicle* vehicle, QObject* parent);

    uint8_t compId() const { return _compId; }

    // Never null; owned by this object (or by the firmware plugin's metadata).
    FactMetaData* metaDataForParameter(const QString& name, FactMetaData::ValueType_t type);

    // Default metadata for a name: group from the prefix before the first "_",
    // category "Component %1" off the autopilot.
    static FactMetaData* defaultMetaData(const QString& name, FactMetaData::ValueType_t type, int compId, QObject* parent);

    // The parameter metadata file for a vehicle of firmwareType (vehicle may be
    // null): for the PX4 type a newer cached "ParameterFactMetaData.12.1.xml"
    // beside the settings file wins over the built-in file; major and minor
    // are set to the chosen file's version (PX4 type only).
    static QString _parameterMetaDataFile(Vehicle* vehicle, int firmwareType, int& majorVersion, int& minorVersion);
    // Keeps metaDataFile (taken from a firmware image) as the cached PX4 metadata
    // unless the cache already holds a newer edition.
    static void _cachePX4MetaDataFile(const QString& metaDataFile);
    // The plugin the plugin manager gives for firmwareType with its first vehicle class.
    static FirmwarePlugin* anyVehicleTypeFirmwarePlugin(int firmwareType);
    static QString _cachedMetaDataFilePath(int firmwareType, int majorVersion);

private:
    uint8_t                       _compId;
    Vehicle*                      _vehicle;
    QMap<QString, FactMetaData*>  _nameToMetaDataMap;
    QObject*                      _opaqueParameterMetaData = nullptr;
};
