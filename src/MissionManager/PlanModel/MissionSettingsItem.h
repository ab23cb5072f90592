/*
 * Declares the mission's head item as both a QML-facing settings object and a complex mission
 * item. QML edits the facts and sections through constant pointers, while flags and modes go
 * through setters that signal. Much of the base interface is answered with fixed values or
 * straight from the home coordinate, because the item is a single point with no length or pattern.
 * Changes to that coordinate arrive either through the delayed setCoordinate or the immediate
 * _setCoordinateWorker.
 */
#pragma once

#include "CameraSection.h"
#include "ComplexMissionItem.h"
#include "Fact.h"
#include "SpeedSection.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(MissionSettingsItemLog)

// The head of every mission: the planned home (launch) position with its
// launch altitude, and the mission-wide settings (vehicle yaw, acceptance
// radius, smart entry and return options, mission-start camera and speed
// commands). On the wire it is item 0, a waypoint at home, followed by its
// camera and then its speed commands.
//
// Coordinate changes through setCoordinate are applied 500 ms after the last
// one (a drag on the map moves it once). A terrain height under a new home
// becomes the launch altitude. In the fly view it follows the manager
// vehicle's home position.
//
// GUI thread only.
class MissionSettingsItem : public ComplexMissionItem
{
    Q_OBJECT
    Q_PROPERTY(Fact*    plannedHomePositionAltitude READ plannedHomePositionAltitude CONSTANT)
    Q_PROPERTY(QObject* cameraSection       READ cameraSectionObject CONSTANT)
    Q_PROPERTY(QObject* speedSection        READ speedSectionObject  CONSTANT)
    Q_PROPERTY(Fact*    vehicleYaw          READ vehicleYaw          CONSTANT)
    Q_PROPERTY(Fact*    acceptance          READ acceptance          CONSTANT)
    Q_PROPERTY(Fact*    extraHeightTakeoff  READ extraHeightTakeoff  CONSTANT)
    Q_PROPERTY(Fact*    extraHeightReturn   READ extraHeightReturn   CONSTANT)
    Q_PROPERTY(bool     specifyVehicleYaw   READ specifyVehicleYaw   WRITE setSpecifyVehicleYaw   NOTIFY specifiedVehicleYawChanged)
    Q_PROPERTY(bool     acceptanceChecked   READ acceptanceChecked   WRITE setAcceptanceChecked   NOTIFY acceptanceChanged)
    Q_PROPERTY(int      missionEntryMode    READ missionEntryMode    WRITE setMissionEntryMode    NOTIFY missionEntryModeChanged)
    Q_PROPERTY(int      returnToLaunchMode  READ returnToLaunchMode  WRITE setReturnToLaunchMode  NOTIFY returnToLaunchModeChanged)

public:
    // With flyView true, home is taken from the manager vehicle and follows it; otherwise the
    // vehicle's home position is ignored.
    MissionSettingsItem(PlanMasterController* masterController, bool flyView, QObject* parent = nullptr);
    ~MissionSettingsItem() override;

    // Each further setCoordinate call starts this wait anew, so a home moved more often than this
    // is not applied until the movement pauses.
    static constexpr int coordinateDelayMsecs = 500;

    // 2 when the interface speaks Chinese, else 4.
    Q_INVOKABLE int getUILanguage() const;

    // These accessors return addresses of members. The item keeps ownership, and the pointers are
    // valid for as long as it lives, which is why the properties can be CONSTANT: the values
    // change inside the facts, not the pointers.
    Fact* plannedHomePositionAltitude() { return &_plannedHomePositionAltitudeFact; }
    Fact* vehicleYaw()                  { return &_vehicleYawFact; }
    Fact* acceptance()                  { return &_acceptanceFact; }
    Fact* extraHeightTakeoff()          { return &_extraHeightTakeoffFact; }
    Fact* extraHeightReturn()           { return &_extraHeightReturnFact; }
    CameraSection* cameraSection()      { return &_cameraSection; }
    SpeedSection*  speedSection()       { return &_speedSection; }
    // The QObject versions back the QML properties; C++ code gets the typed pointers from the two
    // accessors above.
    QObject* cameraSectionObject()      { return &_cameraSection; }
    QObject* speedSectionObject()       { return &_speedSection; }

    bool specifyVehicleYaw() const { return _specifyVehicleYaw; }
    void setSpecifyVehicleYaw(bool specify);
    bool acceptanceChecked() const { return _acceptanceChecked; }
    void setAcceptanceChecked(bool checked);
    // The touched flags tell whether yaw or acceptance was changed since construction or the last
    // clearTouched. They record that a change happened, so setting the old value again leaves them
    // true.
    bool vehicleYawTouched() const { return _vehicleYawTouched; }
    bool acceptanceTouched() const { return _acceptanceTouched; }
    // Call it after loading values in code, if those writes should not count as changes: the flags
    // are set by any change of the facts, not just by the operator's.
    void clearTouched() { _vehicleYawTouched = false; _acceptanceTouched = false; }
    int  missionEntryMode() const { return _missionEntryMode; }
    void setMissionEntryMode(int mode);
    int  returnToLaunchMode() const { return _returnToLaunchMode; }
    void setReturnToLaunchMode(int mode);

    // Lets the sections take the mission-start commands that follow home at scanIndex.
    bool scanForMissionSettings(QmlObjectListModel* visualItems, int scanIndex);

    // ComplexMissionItem
    QString patternName() const override { return QString(); }
    bool    terrainCollision() const override { return false; }
    // NaN as long as the home coordinate has no altitude, and so are the maximum, entry and exit
    // altitudes.
    double  minAMSLAltitude() const override { return _plannedHomePositionCoordinate.altitude(); }
    double  maxAMSLAltitude() const override { return _plannedHomePositionCoordinate.altitude(); }
    // Home is a point, so it adds no distance and no delay to the mission totals.
    double  complexDistance() const override { return 0; }
    // Reads nothing and reports success, leaving the error string alone. save writes no settings
    // object of its own, just the section commands as ordinary mission items.
    bool    load(const QJsonObject&, int, QString&) override { return true; }
    bool    isSingleItem() const override { return true; }
    double  greatestDistanceTo(const QGeoCoordinate&) const override { return 0; }

    // VisualMissionItem
    bool           dirty() const override { return _dirty; }
    bool           isSimpleItem() const override { return false; }
    bool           isMissionSettingItem() const override { return true; }
    bool           isStandaloneCoordinate() const override { return false; }
    // Home has a position of its own, and as exit and entry are the same coordinate, the leg to
    // the next item starts from it.
    bool           specifiesCoordinate() const override { return true; }
    bool           specifiesAltitudeOnly() const override { return false; }
    QString        commandDescription() const override { return tr("Mission Setup"); }
    QString        commandName() const override { return tr("Mission Setup"); }
    QString        abbreviation() const override;
    QGeoCoordinate coordinate() const override { return _plannedHomePositionCoordinate; }
    QGeoCoordinate exitCoordinate() const override { return _plannedHomePositionCoordinate; }
    double         amslEntryAlt() const override { return _plannedHomePositionCoordinate.altitude(); }
    double         amslExitAlt() const override { return _plannedHomePositionCoordinate.altitude(); }
    int            sequenceNumber() const override { return _sequenceNumber; }
    double         specifiedFlightSpeed() override;
    double         specifiedClimbSpeed() override;
    double         specifiedDescentSpeed() override;
    double         specified3DSpeed() override;
    double         specifiedGimbalYaw() override;
    double         specifiedGimbalPitch() override;
    double         specifiedVehicleYaw() override;
    bool           exitCoordinateSameAsEntry() const override { return true; }
    void           setDirty(bool dirty) override;
    void           setCoordinate(const QGeoCoordinate& coordinate) override;
    void           setSequenceNumber(int sequenceNumber) override;
    int            lastSequenceNumber() const override;
    void           save(QJsonArray& missionItems) override;
    QString        mapVisualQML() const override { return QString(); }
    void           appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) override;
    // Deliberately empty: an altitude applied across the mission's items must not move the launch
    // altitude.
    void           applyNewAltitude(double) override {}
    double         additionalTimeDelay() const override { return 0; }

public slots:
    // Moves home at once (downloads and loaders), not through the 500 ms delay.
    void _setCoordinateWorker(const QGeoCoordinate& coordinate);

signals:
    // Announces a switch of the specify flag, on which specifiedVehicleYaw depends: it returns the
    // yaw when the flag is set and NaN when it is not.
    void specifiedVehicleYawChanged();
    void acceptanceChanged();
    void missionEntryModeChanged();
    void returnToLaunchModeChanged();

private slots:
    void _setDirtyAndUpdateLastSequenceNumber();
    void _setDirty();
    void _sectionDirtyChanged(bool dirty);
    void _updateAltitudeInCoordinate(QVariant value);
    void _setHomeAltFromTerrain(double terrainAltitude);
    void _updateHomePosition(const QGeoCoordinate& homePosition);
    void _setCoordinateWorkerByTimer();

private:
    // Set at construction and reset to null by QPointer if the vehicle is destroyed first.
    QPointer<Vehicle> _managerVehicle;
    // Invalid until a first home is applied. An altitude may be written into it before that, which
    // does not make it valid, since latitude and longitude are still missing.
    QGeoCoordinate    _plannedHomePositionCoordinate;
    // Source of the altitude in item 0, and of the altitude for a home position that comes without
    // one.
    Fact              _plannedHomePositionAltitudeFact;
    Fact              _vehicleYawFact;
    Fact              _acceptanceFact;
    // The two extra heights are held for the editor and other readers; appendMissionItems does not
    // put them into the mission items.
    Fact              _extraHeightTakeoffFact;
    Fact              _extraHeightReturnFact;
    // Number of the home item itself; the section commands take the numbers that follow.
    int               _sequenceNumber     = 0;
    bool              _specifyVehicleYaw  = false;
    bool              _vehicleYawTouched  = false;
    bool              _acceptanceChecked  = false;
    bool              _acceptanceTouched  = false;
    // Both modes are plain integers passed through unchecked, and neither is written by
    // appendMissionItems.
    int               _missionEntryMode   = 0;
    int               _returnToLaunchMode = 0;
    // The position last given to setCoordinate, waiting for the timer. It has no meaning before
    // the first call, and coordinate() does not show it.
    QGeoCoordinate    _pendingCoordinate;
    QTimer            _coordinateDelayTimer;
    CameraSection     _cameraSection;
    SpeedSection      _speedSection;

    // Shared by all items of this class and filled by the first one constructed, so metadata
    // changed through one item's fact would show in the others.
    static FactMetaData::NameToMetaDataMap_t _metaDataMap;
};
