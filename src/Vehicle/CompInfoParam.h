#pragma once

#include "CompInfo.h"
#include "FactMetaData.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QString>

class FirmwarePlugin;
class Vehicle;

// The parameter metadata of one component. A lookup asks, in order: the
// firmware plugin's own metadata (autopilot only, while no component JSON was
// read), the component's JSON metadata (names, and name templates with "{n}"
// standing for an index), then metadata made from the name and kept, so a
// lookup never fails. GUI thread only.
class CompInfoParam : public CompInfo
{
    Q_OBJECT

public:
    CompInfoParam(uint8_t compId, Vehicle* vehicle, QObject* parent);

    // Reads the component's parameter metadata JSON ("version" 1, "scope",
    // "parameters"); the translation file is not used. Entries read before a
    // bad element stay.
    void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) override;

    // True until setJson is given a metadata file.
    bool noJsonMetadata() const { return _noJsonMetadata; }

    // Never null; owned by this object (or by the firmware plugin's metadata).
    FactMetaData* metaDataForParameter(const QString& name, FactMetaData::ValueType_t type);

    // Default metadata for a name: group from the prefix before the first "_",
    // category "Component %1" off the autopilot.
    static FactMetaData* defaultMetaData(const QString& name, FactMetaData::ValueType_t type, int compId, QObject* parent);

    // The pattern a name template stands for: "{n}" is one or more digits
    // (captured), everything else is matched literally over the whole name.
    static QRegularExpression indexedNamePattern(const QString& nameTemplate);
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
    FactMetaData* _indexedMetaData(const QString& name);

    struct IndexedName {
        QRegularExpression pattern;
        FactMetaData*      metaData;
    };

    bool                          _noJsonMetadata = true;
    QMap<QString, FactMetaData*>  _nameToMetaDataMap;
    QList<IndexedName>            _indexedNameMetaDataList;
    QObject*                      _opaqueParameterMetaData = nullptr;
};
