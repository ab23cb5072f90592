#pragma once

#include "QmlObjectListModel.h"
#include "VisualMissionItem.h"

#include <QJsonObject>
#include <QStringList>

#include "FlightPathSegment.h"

class KMLPlanExportDocument;
class SettingsManager;

// A plan item that stands for a whole pattern of mission items (and, here,
// for the mission settings item): pattern name, flown distance, altitude
// bounds, an incomplete flag until the pattern is first built, the legs of its
// flight path with a count of those that collide with terrain, and named
// presets kept in the settings file.
//
// Presets live in the settings group of the pattern, sub-group "_presets",
// one key per preset (the name the operator typed) holding the pattern's JSON
// in Qt's binary JSON form. Names that are empty or hold "/" or "\" are
// refused with a message: they would address other keys or groups.
//
// GUI thread only.
class ComplexMissionItem : public VisualMissionItem
{
    Q_OBJECT
    Q_PROPERTY(QString             patternName        READ patternName        CONSTANT)
    Q_PROPERTY(double              complexDistance    READ complexDistance    NOTIFY complexDistanceChanged)
    Q_PROPERTY(bool                presetsSupported   READ presetsSupported   CONSTANT)
    Q_PROPERTY(QStringList         presetNames        READ presetNames        NOTIFY presetNamesChanged)
    Q_PROPERTY(bool                isIncomplete       READ isIncomplete       NOTIFY isIncompleteChanged)
    Q_PROPERTY(double              minAMSLAltitude    READ minAMSLAltitude    NOTIFY minAMSLAltitudeChanged)
    Q_PROPERTY(double              maxAMSLAltitude    READ maxAMSLAltitude    NOTIFY maxAMSLAltitudeChanged)
    Q_PROPERTY(bool                isSingleItem       READ isSingleItem       CONSTANT)
    Q_PROPERTY(QmlObjectListModel* flightPathSegments READ flightPathSegments CONSTANT)

public:
    ComplexMissionItem(PlanMasterController* masterController, bool flyView, QObject* parent = nullptr);
    ~ComplexMissionItem() override;

    Q_INVOKABLE void loadPreset(const QString& name);
    Q_INVOKABLE void savePreset(const QString& name);
    Q_INVOKABLE void deletePreset(const QString& name);

    bool                presetsSupported() const { return !_presetSettingsGroup().isEmpty(); }
    bool                isIncomplete() const     { return _isIncomplete; }
    QmlObjectListModel* flightPathSegments()     { return &_flightPathSegments; }

    virtual QString     patternName() const = 0;
    // Some leg of the pattern runs into terrain.
    virtual bool        terrainCollision() const { return _cTerrainCollisionSegments != 0; }
    virtual double      minAMSLAltitude() const = 0;
    virtual double      maxAMSLAltitude() const = 0;
    virtual double      complexDistance() const = 0;
    virtual bool        load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) = 0;
    virtual bool        isSingleItem() const { return false; }
    virtual void        loadPresetWorker(const QString& name);
    virtual void        savePresetWorker(const QString& name);
    virtual double      greatestDistanceTo(const QGeoCoordinate& other) const = 0;
    virtual QStringList presetNames();
    virtual void        addKMLVisuals(KMLPlanExportDocument& domDocument);

    // The settings sub-group presets are kept under.
    static constexpr const char* presetsGroup = "_presets";
    // Whether an operator-typed name may be used as a preset key.
    static bool presetNameValid(const QString& name);

signals:
    void complexDistanceChanged();
    void greatestDistanceToChanged();
    void presetNamesChanged();
    void isIncompleteChanged();
    void minAMSLAltitudeChanged();
    void maxAMSLAltitudeChanged();
    void terrainDataArrived();

protected slots:
    virtual void _segmentTerrainCollisionChanged(bool terrainCollision);

protected:
    // Empty: the item type keeps no presets.
    virtual QString _presetSettingsGroup() const { return QString(); }
    // Store and read one preset of this item type; both refuse invalid names
    // with a message. A missing preset reads as an empty object.
    bool        _savePresetJson(const QString& name, const QJsonObject& presetObject);
    QJsonObject _loadPresetJson(const QString& name);
    void        _addFlightPathSegment(FlightPathSegment::SegmentType segmentType,
                                      const QGeoCoordinate& coord1, double amslAlt1,
                                      const QGeoCoordinate& coord2, double amslAlt2);
    void        _setIsIncomplete(bool isIncomplete);

    bool               _isIncomplete              = true;
    int                _cTerrainCollisionSegments = 0;
    QmlObjectListModel _flightPathSegments;
    SettingsManager*   _settingsManager           = nullptr;
};
