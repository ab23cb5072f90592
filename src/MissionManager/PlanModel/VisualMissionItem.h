#pragma once

#include "MissionController.h"
#include "QmlObjectListModel.h"
#include "VntGeoBoundingCube.h"

#include <QGeoCoordinate>
#include <QJsonArray>
#include <QList>
#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class FlightPathSegment;
class MissionItem;
class PlanMasterController;
class Vehicle;

// Asks the terrain service for the heights at some coordinates and answers
// once with terrainDataReceived (one height, metres AMSL, per coordinate),
// then deletes itself. Plan items hold one through this seam so that the
// terrain service (and tests) supply the real thing.
class VisualItemTerrainQuery : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void requestData(const QList<QGeoCoordinate>& coordinates) = 0;

signals:
    void terrainDataReceived(bool success, QList<double> heights);
};

// An editable entry of a mission's visual item list: the mission settings
// item, a simple item, a takeoff item or a pattern item. The plan view binds
// to it directly.
//
// It keeps what every item shares: selection, wizard mode, the values the
// mission controller computes for it (leg distance, azimuth, altitude change,
// terrain collision), the gimbal yaw and VTOL mode in force when the vehicle
// reaches it, its bounding cube and the terrain height under its coordinate.
// The terrain height is NaN from every coordinate change until the answer of
// a query sent 500 ms after the last change.
//
// Setters store and signal only on change (doubles compared fuzzily, NaN equal
// to NaN), except angleToLastWayPoint and distanceToLastWayPoint, which always
// signal.
//
// A plan holds up to 65,535 items, and every connection an item is part of
// costs memory (the connection, and the sender's table of its signals, as
// long as its highest connected signal's index). So the mission controller
// follows one signal of each item, planChanged, rather than one per value it
// recalculates from; an item reacts to its own changes by calls, not by
// connections to itself; and the signals others connect to per item are
// declared first. GUI thread only.
class VisualMissionItem : public QObject
{
    Q_OBJECT

public:
    enum ReadyForSaveState {
        ReadyForSave,
        NotReadyForSaveTerrain,
        NotReadyForSaveData,
    };
    Q_ENUM(ReadyForSaveState)

    // What a change of the item asks of the mission controller holding it.
    enum PlanChange {
        PathChange,         // its coordinate, or whether it has one: the flight path
        FlightStatusChange, // what the vehicle does there (speed, gimbal, terrain, delay, VTOL mode)
        SequenceChange,     // its last sequence number: the plan is renumbered
        CommandChange,      // a simple item's command: parents, children and the path
    };
    Q_ENUM(PlanChange)

    Q_PROPERTY(bool             homePosition             READ homePosition                                   CONSTANT)
    Q_PROPERTY(QGeoCoordinate   coordinate               READ coordinate          WRITE setCoordinate        NOTIFY coordinateChanged)
    Q_PROPERTY(double           amslEntryAlt             READ amslEntryAlt                                   NOTIFY amslEntryAltChanged)
    Q_PROPERTY(double           terrainAltitude          READ terrainAltitude                                NOTIFY terrainAltitudeChanged)
    Q_PROPERTY(QGeoCoordinate   exitCoordinate           READ exitCoordinate                                 NOTIFY exitCoordinateChanged)
    Q_PROPERTY(double           amslExitAlt              READ amslExitAlt                                    NOTIFY amslExitAltChanged)
    Q_PROPERTY(bool             exitCoordinateSameAsEntry READ exitCoordinateSameAsEntry                     NOTIFY exitCoordinateSameAsEntryChanged)
    Q_PROPERTY(QString          commandDescription       READ commandDescription                             NOTIFY commandDescriptionChanged)
    Q_PROPERTY(QString          commandName              READ commandName                                    NOTIFY commandNameChanged)
    Q_PROPERTY(QString          abbreviation             READ abbreviation                                   NOTIFY abbreviationChanged)
    Q_PROPERTY(bool             dirty                    READ dirty               WRITE setDirty             NOTIFY dirtyChanged)
    Q_PROPERTY(bool             isCurrentItem            READ isCurrentItem       WRITE setIsCurrentItem     NOTIFY isCurrentItemChanged)
    Q_PROPERTY(bool             hasCurrentChildItem      READ hasCurrentChildItem WRITE setHasCurrentChildItem NOTIFY hasCurrentChildItemChanged)
    Q_PROPERTY(int              sequenceNumber           READ sequenceNumber      WRITE setSequenceNumber    NOTIFY sequenceNumberChanged)
    Q_PROPERTY(int              lastSequenceNumber       READ lastSequenceNumber                             NOTIFY lastSequenceNumberChanged)
    Q_PROPERTY(int              commandSequenceNumber    READ commandSequenceNumber                          NOTIFY lastSequenceNumberChanged)
    Q_PROPERTY(bool             specifiesCoordinate      READ specifiesCoordinate                            NOTIFY specifiesCoordinateChanged)
    Q_PROPERTY(bool             isStandaloneCoordinate   READ isStandaloneCoordinate                         NOTIFY isStandaloneCoordinateChanged)
    Q_PROPERTY(bool             specifiesAltitudeOnly    READ specifiesAltitudeOnly                          NOTIFY specifiesAltitudeOnlyChanged)
    Q_PROPERTY(bool             isSimpleItem             READ isSimpleItem                                   NOTIFY isSimpleItemChanged)
    Q_PROPERTY(bool             isTakeoffItem            READ isTakeoffItem                                  NOTIFY isTakeoffItemChanged)
    Q_PROPERTY(bool             isLandCommand            READ isLandCommand                                  NOTIFY isLandCommandChanged)
    Q_PROPERTY(bool             isMissionSettingItem     READ isMissionSettingItem                           NOTIFY isMissionSettingItemChanged)
    Q_PROPERTY(QString          editorQml                MEMBER _editorQml                                   CONSTANT)
    Q_PROPERTY(QString          mapVisualQML             READ mapVisualQML                                   CONSTANT)
    Q_PROPERTY(double           specifiedFlightSpeed     READ specifiedFlightSpeed                           NOTIFY specifiedFlightSpeedChanged)
    Q_PROPERTY(double           specifiedGimbalYaw       READ specifiedGimbalYaw                             NOTIFY specifiedGimbalYawChanged)
    Q_PROPERTY(double           specifiedGimbalPitch     READ specifiedGimbalPitch                           NOTIFY specifiedGimbalPitchChanged)
    Q_PROPERTY(double           specifiedVehicleYaw      READ specifiedVehicleYaw                            NOTIFY specifiedVehicleYawChanged)
    Q_PROPERTY(double           missionGimbalYaw         READ missionGimbalYaw                               NOTIFY missionGimbalYawChanged)
    Q_PROPERTY(double           missionVehicleYaw        READ missionVehicleYaw                              NOTIFY missionVehicleYawChanged)
    Q_PROPERTY(bool             flyView                  READ flyView                                        CONSTANT)
    Q_PROPERTY(bool             wizardMode               READ wizardMode          WRITE setWizardMode        NOTIFY wizardModeChanged)
    Q_PROPERTY(int              previousVTOLMode         READ previousVTOLMode    WRITE setPreviousVTOLMode  NOTIFY previousVTOLModeChanged)
    Q_PROPERTY(PlanMasterController* masterController    READ masterController                               CONSTANT)
    Q_PROPERTY(ReadyForSaveState readyForSaveState       READ readyForSaveState                              NOTIFY readyForSaveStateChanged)
    Q_PROPERTY(VisualMissionItem* parentItem             READ parentItem          WRITE setParentItem        NOTIFY parentItemChanged)
    Q_PROPERTY(QmlObjectListModel* childItems            READ childItems                                     CONSTANT)
    Q_PROPERTY(VntGeoBoundingCube* boundingCube          READ boundingCube                                   NOTIFY boundingCubeChanged)
    Q_PROPERTY(double           altDifference            READ altDifference       WRITE setAltDifference     NOTIFY altDifferenceChanged)
    Q_PROPERTY(double           altPercent               READ altPercent          WRITE setAltPercent        NOTIFY altPercentChanged)
    Q_PROPERTY(double           terrainPercent           READ terrainPercent      WRITE setTerrainPercent    NOTIFY terrainPercentChanged)
    Q_PROPERTY(bool             terrainCollision         READ terrainCollision    WRITE setTerrainCollision  NOTIFY terrainCollisionChanged)
    Q_PROPERTY(double           azimuth                  READ azimuth             WRITE setAzimuth           NOTIFY azimuthChanged)
    Q_PROPERTY(double           distance                 READ distance            WRITE setDistance          NOTIFY distanceChanged)
    Q_PROPERTY(double           distanceFromStart        READ distanceFromStart   WRITE setDistanceFromStart NOTIFY distanceFromStartChanged)
    Q_PROPERTY(double           angleToLastWayPoint      READ angleToLastWayPoint WRITE setAngleToLastWayPoint NOTIFY wayPointAngleDistanceChanged)
    Q_PROPERTY(double           distanceToLastWayPoint   READ distanceToLastWayPoint WRITE setDistanceToLastWayPoint NOTIFY wayPointAngleDistanceChanged)

    VisualMissionItem(PlanMasterController* masterController, bool flyView, QObject* parent = nullptr);
    ~VisualMissionItem() override;

    // How items ask the terrain service: a factory of one-shot queries. Without
    // one (no terrain service) no query is sent and terrain heights stay NaN.
    using TerrainQueryFactory = std::function<VisualItemTerrainQuery*()>;
    static void setTerrainQueryFactory(TerrainQueryFactory factory);
    static bool hasTerrainQueryFactory();

    // Delay between the last coordinate change and the terrain query.
    static constexpr int terrainQueryDelayMsecs = 500;

    bool     homePosition() const         { return _homePosition; }
    double   terrainAltitude() const      { return _terrainAltitude; }
    bool     isCurrentItem() const        { return _isCurrentItem; }
    bool     hasCurrentChildItem() const  { return _hasCurrentChildItem; }
    bool     flyView() const              { return _flyView; }
    bool     wizardMode() const           { return _wizardMode; }
    int      previousVTOLMode() const     { return _previousVTOLMode; }
    double   missionGimbalYaw() const     { return _missionGimbalYaw; }
    double   missionVehicleYaw() const    { return _missionVehicleYaw; }
    double   altDifference() const        { return _altDifference; }
    double   altPercent() const           { return _altPercent; }
    double   terrainPercent() const       { return _terrainPercent; }
    bool     terrainCollision() const     { return _terrainCollision; }
    double   azimuth() const              { return _azimuth; }
    double   distance() const             { return _distance; }
    double   distanceFromStart() const    { return _distanceFromStart; }
    double   angleToLastWayPoint() const  { return _angleToLastWayPoint; }
    double   distanceToLastWayPoint() const { return _distanceToLastWayPoint; }
    QString  editorQml() const            { return _editorQml; }
    PlanMasterController* masterController() const { return _masterController; }
    MissionController*    missionController() const { return _missionController; }
    Vehicle*              controllerVehicle() const { return _controllerVehicle; }
    VisualMissionItem*    parentItem() const        { return _parentItem; }
    // The items that belong to this one on the map (commands without a
    // coordinate after it); the list is made when first asked for.
    QmlObjectListModel*   childItems();
    // Replaces the child items, making the list only for a non-empty one.
    void                  setChildItems(const QList<QObject*>& children);
    FlightPathSegment*    simpleFlightPathSegment() const { return _simpleFlightPathSegment; }
    void                  setSimpleFlightPathSegment(FlightPathSegment* segment) { _simpleFlightPathSegment = segment; }

    void setIsCurrentItem(bool isCurrentItem);
    void setHasCurrentChildItem(bool hasCurrentChildItem);
    void setWizardMode(bool wizardMode);
    void setPreviousVTOLMode(int previousVTOLMode);
    void setMissionVehicleYaw(double missionVehicleYaw);
    void setAltDifference(double altDifference);
    void setAltPercent(double altPercent);
    void setTerrainPercent(double terrainPercent);
    void setTerrainCollision(bool terrainCollision);
    void setAzimuth(double azimuth);
    void setDistance(double distance);
    void setDistanceFromStart(double distanceFromStart);
    void setAngleToLastWayPoint(double angle);
    void setDistanceToLastWayPoint(double distance);
    void setParentItem(VisualMissionItem* parentItem);
    // Copies the corners when either differs, then signals.
    void setBoundingCube(const VntGeoBoundingCube& cube);

    // The interface every kind of item implements.
    virtual bool           dirty() const = 0;
    virtual bool           isSimpleItem() const = 0;
    virtual bool           isMissionSettingItem() const { return false; }
    virtual bool           isTakeoffItem() const { return false; }
    virtual bool           isLandCommand() const { return false; }
    // The coordinate is not part of the flight path (a region of interest).
    virtual bool           isStandaloneCoordinate() const = 0;
    virtual bool           specifiesCoordinate() const = 0;
    virtual bool           specifiesAltitudeOnly() const = 0;
    virtual QString        commandDescription() const = 0;
    virtual QString        commandName() const = 0;
    // Short label drawn on the map.
    virtual QString        abbreviation() const = 0;
    virtual QGeoCoordinate coordinate() const = 0;
    virtual QGeoCoordinate exitCoordinate() const = 0;
    virtual double         amslEntryAlt() const = 0;
    virtual double         amslExitAlt() const = 0;
    virtual int            sequenceNumber() const = 0;
    // NaN: the item does not change that value.
    virtual double         specifiedFlightSpeed() = 0;
    virtual double         specifiedClimbSpeed() = 0;
    virtual double         specifiedDescentSpeed() = 0;
    virtual double         specified3DSpeed() = 0;
    virtual double         specifiedGimbalYaw() = 0;
    virtual double         specifiedGimbalPitch() = 0;
    virtual double         specifiedVehicleYaw() { return qQNaN(); }
    // Made (reset: an inverted box) when first asked for or set.
    virtual VntGeoBoundingCube* boundingCube();
    // Takes the state the vehicle is in when it reaches the item. Overrides
    // call this first.
    virtual void           setMissionFlightStatus(MissionController::MissionFlightStatus_t& status);
    virtual bool           exitCoordinateSameAsEntry() const = 0;
    virtual void           setDirty(bool dirty) = 0;
    virtual void           setCoordinate(const QGeoCoordinate& coordinate) = 0;
    virtual void           setSequenceNumber(int sequenceNumber) = 0;
    // Sequence number of the item's last mission item.
    virtual int            lastSequenceNumber() const = 0;
    // Sequence number of the item's own command (a waypoint's NAV_WAYPOINT
    // after the speed items written before it): the number the vehicle
    // gives it and reports while flying to it, and the one the map and the
    // item list label it with.
    virtual int            commandSequenceNumber() const { return sequenceNumber(); }
    virtual ReadyForSaveState readyForSaveState() const { return ReadyForSave; }
    // Appends the item's plan-file object(s).
    virtual void           save(QJsonArray& missionItems) = 0;
    virtual QString        mapVisualQML() const = 0;
    // Appends the item's wire-level items, new objects parented to missionItemParent.
    virtual void           appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) = 0;
    // A plan-wide altitude change.
    virtual void           applyNewAltitude(double newAltitude) = 0;
    // Extra seconds the vehicle spends at the item.
    virtual double         additionalTimeDelay() const = 0;

signals:
    // Connected per item (by the mission controller, the item lists and the
    // flight path): first, so the table of connected signals stays short.
    void planChanged(VisualMissionItem::PlanChange change);
    void dirtyChanged(bool dirty);
    void coordinateChanged(const QGeoCoordinate& coordinate);
    void exitCoordinateChanged(const QGeoCoordinate& exitCoordinate);
    void amslEntryAltChanged(double alt);
    void amslExitAltChanged(double alt);

    void altDifferenceChanged(double altDifference);
    void altPercentChanged(double altPercent);
    void terrainPercentChanged(double terrainPercent);
    void terrainCollisionChanged(bool terrainCollision);
    void azimuthChanged(double azimuth);
    void commandDescriptionChanged();
    void commandNameChanged();
    void abbreviationChanged();
    void distanceChanged(double distance);
    void distanceFromStartChanged(double distanceFromStart);
    void isCurrentItemChanged(bool isCurrentItem);
    void hasCurrentChildItemChanged(bool hasCurrentChildItem);
    void sequenceNumberChanged(int sequenceNumber);
    void isSimpleItemChanged(bool isSimpleItem);
    void isTakeoffItemChanged(bool isTakeoffItem);
    void isMissionSettingItemChanged(bool isMissionSettingItem);
    void isLandCommandChanged();
    void specifiesCoordinateChanged();
    void isStandaloneCoordinateChanged();
    void specifiesAltitudeOnlyChanged();
    void specifiedFlightSpeedChanged();
    void specifiedGimbalYawChanged();
    void specifiedGimbalPitchChanged();
    void specifiedVehicleYawChanged();
    void lastSequenceNumberChanged(int sequenceNumber);
    void missionGimbalYawChanged(double missionGimbalYaw);
    void missionVehicleYawChanged(double missionVehicleYaw);
    void terrainAltitudeChanged(double terrainAltitude);
    void additionalTimeDelayChanged();
    void boundingCubeChanged();
    void readyForSaveStateChanged();
    void wizardModeChanged(bool wizardMode);
    void parentItemChanged(VisualMissionItem* parentItem);
    void previousVTOLModeChanged();
    void currentVTOLModeChanged();
    void exitCoordinateSameAsEntryChanged(bool exitCoordinateSameAsEntry);
    void wayPointAngleDistanceChanged();

protected slots:
    void _amslEntryAltChanged();
    void _amslExitAltChanged();

private slots:
    void _updateTerrainAltitude();
    void _reallyUpdateTerrainAltitude();
    void _terrainDataReceived(bool success, QList<double> heights);

private:
    void _announceTerrainAltitude();

protected:
    // The end of every subclass constructor: decides whether the item follows
    // its coordinate for terrain heights (never for submarines and surface
    // boats) and, unless the subclass calls _coordinateMoved() itself on every
    // coordinate change, follows coordinateChanged for it.
    enum class CoordinateFollowing { BySignal, ByCall };
    void _commonInit(CoordinateFollowing following = CoordinateFollowing::BySignal);
    // A changed coordinate, for items following it by call: the terrain height.
    void _coordinateMoved();
    // Forwards the base's per-value signals into planChanged (terrain height
    // changes the base announces itself), for item types that emit them from
    // many places and are few in a plan.
    void _forwardChangesToPlan();
    // Reactions of a subclass to the base's own changes, called right after
    // their signal.
    virtual void _terrainAltitudeUpdated() {}
    virtual void _wizardModeUpdated() {}
    virtual void _previousVTOLModeUpdated() {}
    void timerEvent(QTimerEvent* event) override;

    PlanMasterController* _masterController;
    MissionController*    _missionController;
    Vehicle*              _controllerVehicle;
    bool                  _flyView;
    bool                  _isCurrentItem          = false;
    bool                  _hasCurrentChildItem    = false;
    bool                  _homePosition           = false;
    bool                  _wizardMode             = false;
    double                _terrainAltitude;
    double                _altDifference          = 0;
    double                _altPercent             = 0;
    double                _terrainPercent;
    bool                  _terrainCollision       = false;
    double                _azimuth                = 0;
    double                _distance               = 0;
    double                _distanceFromStart      = 0;
    double                _angleToLastWayPoint    = 0;
    double                _distanceToLastWayPoint = 0;
    QString               _editorQml;
    double                _missionGimbalYaw;
    double                _missionVehicleYaw;
    int                   _previousVTOLMode       = 0;
    VisualMissionItem*    _parentItem             = nullptr;
    FlightPathSegment*    _simpleFlightPathSegment = nullptr;
    // Storage of dirty() for the items that do not keep their own.
    bool                  _dirty                  = false;
    VntGeoBoundingCube*   _boundingCube           = nullptr;   // a child object, made when first needed
    QmlObjectListModel*   _childItems             = nullptr;   // a child object, made when first needed

private:
    // A plain timer (no QObject, no connection): one per item of plans of
    // up to 65,535 items.
    QBasicTimer                      _updateTerrainTimer;
    QPointer<VisualItemTerrainQuery> _currentTerrainAtCoordinateQuery;
    double                           _lastLatTerrainQuery = 0;
    double                           _lastLonTerrainQuery = 0;
    bool                             _followsTerrain      = false;
};
