#pragma once

#include "CompInfo.h"
#include "FactMetaData.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QString>

#include <memory>

class FirmwarePlugin;
class Vehicle;

// The parameter metadata of one component. A lookup asks, in order: the
// firmware plugin's own metadata (autopilot only, while no component JSON was
// read), the component's JSON metadata (names, and name templates with "{n}"
// standing for an index), then metadata made from the name and kept, so a
// lookup never fails.
//
// The firmware metadata file of a PX4-type vehicle (up to the metadata size
// limit, it may come from a firmware image) is read on a worker thread of the
// global thread pool, so that the window's thread never waits for it. While
// the read runs, firmwareMetaDataPending() is true and a lookup answers with
// placeholder metadata made from the name; firmwareMetaDataLoaded() then tells
// the asker to look up again. The worker shares nothing with this object but
// a hand-over slot under a lock: when this object is destroyed first, the
// worker deletes what it read. Everything else runs on the window's thread.
class CompInfoParam : public CompInfo
{
    Q_OBJECT

public:
    CompInfoParam(uint8_t compId, Vehicle* vehicle, QObject* parent);
    ~CompInfoParam() override;

    // Starts reading the firmware plugin's metadata file when this
    // component's lookups use it (the autopilot, no JSON read). Called by the
    // first lookup too; once a file is chosen, later calls do nothing. Other
    // firmware types' files (built into the program, chosen by the firmware
    // version) are read at once.
    void loadFirmwareMetaData();

    // True from loadFirmwareMetaData() until the worker's read is taken over.
    bool firmwareMetaDataPending() const { return static_cast<bool>(_firmwareRead); }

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

signals:
    // The worker's read of the firmware metadata has ended and is in use (or
    // failed: lookups then answer as without a file). Metadata handed out
    // while it was pending are placeholders: ask again.
    void firmwareMetaDataLoaded();

private:
    struct FirmwareRead;

    FactMetaData* _indexedMetaData(const QString& name);
    void          _takeFirmwareRead();

    struct IndexedName {
        QRegularExpression pattern;
        FactMetaData*      metaData;
    };

    bool                          _noJsonMetadata = true;
    QMap<QString, FactMetaData*>  _nameToMetaDataMap;
    QList<IndexedName>            _indexedNameMetaDataList;
    QObject*                      _opaqueParameterMetaData = nullptr;
    bool                          _firmwareLoadStarted = false;
    // Shared with the worker while its read runs.
    std::shared_ptr<FirmwareRead> _firmwareRead;
    // Handed out while the read runs, by name; kept until this object goes
    // (a fact may still point at one until it is given the real metadata).
    QMap<QString, FactMetaData*>  _placeholderMetaData;
};
