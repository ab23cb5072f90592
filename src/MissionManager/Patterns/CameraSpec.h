#pragma once

#include "FactMetaData.h"
#include "SettingsFact.h"

#include <QJsonObject>
#include <QObject>


// The data of one camera: sensor and image size, focal length, orientation and
// the shortest time between two triggers. The values are settings facts in the
// settings group the owning pattern names ("Survey", "StructureScan", ...), so
// the camera last used by a pattern type is where the next one starts.
//
// Owned by value-like members of its pattern item (no Qt parent). GUI thread only.
class CameraSpec : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Fact* sensorWidth        READ sensorWidth        CONSTANT)
    Q_PROPERTY(Fact* sensorHeight       READ sensorHeight       CONSTANT)
    Q_PROPERTY(Fact* imageWidth         READ imageWidth         CONSTANT)
    Q_PROPERTY(Fact* imageHeight        READ imageHeight        CONSTANT)
    Q_PROPERTY(Fact* focalLength        READ focalLength        CONSTANT)
    Q_PROPERTY(Fact* landscape          READ landscape          CONSTANT)
    Q_PROPERTY(Fact* fixedOrientation   READ fixedOrientation   CONSTANT)
    Q_PROPERTY(Fact* minTriggerInterval READ minTriggerInterval CONSTANT)

public:
    CameraSpec(const QString& settingsGroup, QObject* parent = nullptr);

    Fact* sensorWidth()        { return _sensorWidthFact; }
    Fact* sensorHeight()       { return _sensorHeightFact; }
    Fact* imageWidth()         { return _imageWidthFact; }
    Fact* imageHeight()        { return _imageHeightFact; }
    Fact* focalLength()        { return _focalLengthFact; }
    Fact* landscape()          { return _landscapeFact; }
    Fact* fixedOrientation()   { return _fixedOrientationFact; }
    Fact* minTriggerInterval() { return _minTriggerIntervalFact; }

    // Writes the eight camera keys into json.
    void save(QJsonObject& json) const;
    // Reads them back; all eight are required. On failure errorString says why
    // and the facts are left as they were.
    bool load(const QJsonObject& json, QString& errorString);

    static constexpr const char* sensorWidthName        = "SensorWidth";
    static constexpr const char* sensorHeightName       = "SensorHeight";
    static constexpr const char* imageWidthName         = "ImageWidth";
    static constexpr const char* imageHeightName        = "ImageHeight";
    static constexpr const char* focalLengthName        = "FocalLength";
    static constexpr const char* landscapeName          = "Landscape";
    static constexpr const char* fixedOrientationName   = "FixedOrientation";
    static constexpr const char* minTriggerIntervalName = "MinTriggerInterval";

signals:
    // Declared for the camera editors; the camera data itself keeps no dirty state.
    void dirtyChanged(bool dirty);

protected:
    // A settings fact of the group from the metadata map; null (with a warning)
    // when the resource lacks the name.
    SettingsFact* _createFact(const FactMetaData::NameToMetaDataMap_t& metaDataMap, const char* name);

    QString _settingsGroup;

private:
    static FactMetaData::NameToMetaDataMap_t _metaDataMap;

    SettingsFact* _sensorWidthFact        = nullptr;
    SettingsFact* _sensorHeightFact       = nullptr;
    SettingsFact* _imageWidthFact         = nullptr;
    SettingsFact* _imageHeightFact        = nullptr;
    SettingsFact* _focalLengthFact        = nullptr;
    SettingsFact* _landscapeFact          = nullptr;
    SettingsFact* _fixedOrientationFact   = nullptr;
    SettingsFact* _minTriggerIntervalFact = nullptr;
};
