#pragma once

#include "ComplexMissionItem.h"
#include "Fact.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QLoggingCategory>

class MissionItem;
class PlanMasterController;
class QmlObjectListModel;

Q_DECLARE_LOGGING_CATEGORY(LandingComplexItemLog)

// The common part of the landing patterns, the last item of a mission: a
// landing point on the ground, a final approach point (the centre of a loiter
// circle at the approach altitude, or a plain waypoint) and the loiter tangent
// point where the straight final approach leaves the circle.
//
// The operator places the landing point and then edits either the approach
// point or the heading and distance; the other values follow:
//     tangent  = landing moved <distance> on <heading> + 180
//     approach = tangent moved <radius> across the approach line
// The approach lies on the side the loiter direction asks for. A radius
// larger than the landing-approach distance puts the tangent point on the
// approach point.
//
// On the wire the pattern is: land start (189), optionally the stop-photo pair
// and the stop-video item, the approach (31 loiter to altitude, or 16), and
// the subclass's land item: 3 to 6 items. _scanForItem recognises such a
// sequence at the end of a downloaded mission and folds it back into one
// pattern item.
//
// The facts are made by the subclasses from their own metadata; geometry
// recomputations are guarded so that the item's own changes to facts and
// coordinates do not trigger the opposite recomputation. GUI thread only.
class LandingComplexItem : public ComplexMissionItem
{
    Q_OBJECT
    Q_PROPERTY(Fact* finalApproachAltitude READ finalApproachAltitude CONSTANT)
    Q_PROPERTY(Fact* loiterRadius          READ loiterRadius          CONSTANT)
    Q_PROPERTY(Fact* landingAltitude       READ landingAltitude       CONSTANT)
    Q_PROPERTY(Fact* landingHeading        READ landingHeading        CONSTANT)
    Q_PROPERTY(Fact* landingDistance       READ landingDistance       CONSTANT)
    Q_PROPERTY(Fact* loiterClockwise       READ loiterClockwise       CONSTANT)
    Q_PROPERTY(Fact* useLoiterToAlt        READ useLoiterToAlt        CONSTANT)
    Q_PROPERTY(Fact* stopTakingPhotos      READ stopTakingPhotos      CONSTANT)
    Q_PROPERTY(Fact* stopTakingVideo       READ stopTakingVideo       CONSTANT)
    Q_PROPERTY(QGeoCoordinate finalApproachCoordinate READ finalApproachCoordinate WRITE setFinalApproachCoordinate NOTIFY finalApproachCoordinateChanged)
    Q_PROPERTY(QGeoCoordinate loiterTangentCoordinate READ loiterTangentCoordinate                                   NOTIFY loiterTangentCoordinateChanged)
    Q_PROPERTY(QGeoCoordinate landingCoordinate       READ landingCoordinate       WRITE setLandingCoordinate       NOTIFY landingCoordinateChanged)
    Q_PROPERTY(bool           altitudesAreRelative    READ altitudesAreRelative    WRITE setAltitudesAreRelative    NOTIFY altitudesAreRelativeChanged)
    Q_PROPERTY(bool           landingCoordSet         READ landingCoordSet                                          NOTIFY landingCoordSetChanged)

public:
    LandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent = nullptr);

    // A subclass's test of the last item of a downloaded mission, and its factory.
    using IsLandItemFunc = bool (*)(const MissionItem& missionItem);
    using CreateItemFunc = LandingComplexItem* (*)(PlanMasterController* masterController, bool flyView, QObject* parent);

    // Replaces a landing sequence at the end of visualItems by one pattern item
    // made by createItemFunc. Checks everything before it changes anything:
    // false leaves the list untouched. For ArduPilot vehicles it also accepts
    // the forms ArduPilot stores the sequence in (land start in frame 0,
    // loiter param1 0, land param4 1).
    static bool _scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController,
                             IsLandItemFunc isLandItemFunc, CreateItemFunc createItemFunc);

    // Turns the approach so that the landing runs in the takeoff item's direction.
    Q_INVOKABLE void setLandingHeadingToTakeoffHeading();

    Fact* finalApproachAltitude() const { return _finalApproachAltitudeFact; }
    Fact* loiterRadius() const          { return _loiterRadiusFact; }
    Fact* loiterClockwise() const       { return _loiterClockwiseFact; }
    Fact* landingAltitude() const       { return _landingAltitudeFact; }
    Fact* landingDistance() const       { return _landingDistanceFact; }
    Fact* landingHeading() const        { return _landingHeadingFact; }
    Fact* useLoiterToAlt() const        { return _useLoiterToAltFact; }
    Fact* stopTakingPhotos() const      { return _stopTakingPhotosFact; }
    Fact* stopTakingVideo() const       { return _stopTakingVideoFact; }

    QGeoCoordinate finalApproachCoordinate() const { return _finalApproachCoordinate; }
    QGeoCoordinate loiterTangentCoordinate() const { return _loiterTangentCoordinate; }
    QGeoCoordinate landingCoordinate() const       { return _landingCoordinate; }
    bool           altitudesAreRelative() const    { return _altitudesAreRelative; }
    bool           landingCoordSet() const         { return _landingCoordSet; }

    void setFinalApproachCoordinate(const QGeoCoordinate& coordinate);
    // The first placement lays the approach out behind the landing point from
    // the heading and distance; later placements keep the approach point.
    void setLandingCoordinate(const QGeoCoordinate& coordinate);
    void setAltitudesAreRelative(bool altitudesAreRelative);

    // Wire numbers the pattern writes and recognises.
    static constexpr int cmdNavWaypoint     = 16;
    static constexpr int cmdNavLand         = 21;
    static constexpr int cmdNavLoiterToAlt  = 31;
    static constexpr int cmdNavVtolLand     = 85;
    static constexpr int cmdDoLandStart     = 189;
    static constexpr int frameGlobal        = 0;
    static constexpr int frameMission       = 2;
    static constexpr int frameGlobalRelAlt  = 3;

    // Plan-file keys shared by both patterns.
    static constexpr const char* jsonLandingApproachCoordinateKey = "landingApproachCoordinate";
    static constexpr const char* jsonLoiterCoordinateKey          = "loiterCoordinate";
    static constexpr const char* jsonLandCoordinateKey            = "landCoordinate";
    static constexpr const char* jsonLoiterRadiusKey              = "loiterRadius";
    static constexpr const char* jsonLoiterClockwiseKey           = "loiterClockwise";
    static constexpr const char* jsonStopTakingPhotosKey          = "stopTakingPhotos";
    static constexpr const char* jsonStopTakingVideoKey           = "stopVideoPhotos";
    static constexpr const char* jsonUseLoiterToAltKey            = "useLoiterToAlt";
    static constexpr const char* jsonAltitudesAreRelativeKey      = "altitudesAreRelative";
    static constexpr const char* jsonLoiterAltitudeRelativeKey    = "loiterAltitudeRelative";
    static constexpr const char* jsonLandAltitudeRelativeKey      = "landAltitudeRelative";

    // ComplexMissionItem
    double minAMSLAltitude() const override { return amslExitAlt(); }
    double maxAMSLAltitude() const override { return amslEntryAlt(); }
    double complexDistance() const override;
    double greatestDistanceTo(const QGeoCoordinate& other) const override;

    // VisualMissionItem
    bool           dirty() const override { return _dirty; }
    bool           isSimpleItem() const override { return false; }
    bool           isMissionSettingItem() const override { return false; }
    bool           isTakeoffItem() const override { return false; }
    bool           isLandCommand() const override { return false; }
    bool           isStandaloneCoordinate() const override { return false; }
    bool           specifiesCoordinate() const override { return true; }
    bool           specifiesAltitudeOnly() const override { return false; }
    QString        commandDescription() const override { return QStringLiteral("Landing Pattern"); }
    QString        commandName() const override { return QStringLiteral("Landing Pattern"); }
    QString        abbreviation() const override { return QStringLiteral("L"); }
    QGeoCoordinate coordinate() const override { return _finalApproachCoordinate; }
    QGeoCoordinate exitCoordinate() const override { return _landingCoordinate; }
    double         amslEntryAlt() const override;
    double         amslExitAlt() const override;
    int            sequenceNumber() const override { return _sequenceNumber; }
    double         specifiedFlightSpeed() override  { return qQNaN(); }
    double         specifiedClimbSpeed() override   { return qQNaN(); }
    double         specifiedDescentSpeed() override { return qQNaN(); }
    double         specified3DSpeed() override      { return qQNaN(); }
    double         specifiedGimbalYaw() override    { return qQNaN(); }
    double         specifiedGimbalPitch() override  { return qQNaN(); }
    double         specifiedVehicleYaw() override   { return qQNaN(); }
    bool           exitCoordinateSameAsEntry() const override { return false; }
    void           setDirty(bool dirty) override;
    void           setCoordinate(const QGeoCoordinate& coordinate) override { setFinalApproachCoordinate(coordinate); }
    void           setSequenceNumber(int sequenceNumber) override;
    int            lastSequenceNumber() const override;
    ReadyForSaveState readyForSaveState() const override;
    void           appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) override;
    void           applyNewAltitude(double newAltitude) override;
    double         additionalTimeDelay() const override { return 0; }
    void           save(QJsonArray& missionItems) override;

signals:
    void finalApproachCoordinateChanged(QGeoCoordinate coordinate);
    void loiterTangentCoordinateChanged(QGeoCoordinate coordinate);
    void landingCoordinateChanged(QGeoCoordinate coordinate);
    void altitudesAreRelativeChanged(bool altitudesAreRelative);
    void landingCoordSetChanged(bool landingCoordSet);
    void _updateFlightPathSegmentsSignal();

protected slots:
    void _updateFlightPathSegmentsDontCallDirectly();

    void _recalcFromHeadingAndDistanceChange();
    void _recalcFromCoordinateChange();
    void _setDirty();
    void _recalcFromRadiusChange();
    void _signalLastSequenceNumberChanged();
    void _updateFinalApproachCoodinateAltitudeFromFact();
    void _updateLandingCoodinateAltitudeFromFact();

protected:
    virtual void         _calcGlideSlope() = 0;
    virtual MissionItem* _createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent) = 0;
    // The pattern's path from the approach point down to the ground, in the
    // order it is flown; the base clears the list before and tells the
    // terrain checks after.
    virtual void         _addPatternFlightPathSegments(double entryAlt, double exitAlt) = 0;
    // The plan-file identity of the pattern: "version" and "complexItemType".
    virtual int          _jsonVersion() const = 0;
    virtual const char*  _jsonComplexItemTypeValue() const = 0;
    // Fields a pattern writes beyond the common ones.
    virtual void         _saveExtraFields(QJsonObject& saveObject) { Q_UNUSED(saveObject) }

    // The land item fields both patterns check: the command, frame 3 or 0,
    // param1-3 exactly 0. param4 is each pattern's own.
    static bool  _isLandItemOf(const MissionItem& missionItem, int command);

    // A fact of the pattern's settings group, described by metaDataMap[name].
    Fact*       _createFact(const QString& settingsGroup, const FactMetaData::NameToMetaDataMap_t& metaDataMap, const char* name);
    // The facts both patterns have; the start of each subclass constructor.
    void        _createCommonFacts(const QString& settingsGroup, const FactMetaData::NameToMetaDataMap_t& metaDataMap);
    // Wiring common to both patterns; the end of each subclass constructor,
    // once its facts exist.
    void        _init();
    // Reads "version" and checks that it is one of supportedVersions; false,
    // with errorString set, otherwise.
    bool        _loadVersion(const QJsonObject& complexObject, const QList<int>& supportedVersions, int& version,
                             QString& errorString) const;
    // The fields both patterns read, after the subclass has checked the version.
    bool        _load(const QJsonObject& complexObject, int sequenceNumber, bool useDeprecatedRelAltKeys, QString& errorString);
    // The planned home's altitude, which relative altitudes are measured from
    // (0 without a mission controller).
    double      _plannedHomeAltitude() const;

    int            _sequenceNumber       = 0;
    QGeoCoordinate _finalApproachCoordinate;
    QGeoCoordinate _loiterTangentCoordinate;
    QGeoCoordinate _landingCoordinate;
    bool           _landingCoordSet      = false;
    bool           _ignoreRecalcSignals  = false;
    bool           _altitudesAreRelative = true;

    Fact* _landingDistanceFact       = nullptr;
    Fact* _finalApproachAltitudeFact = nullptr;
    Fact* _loiterRadiusFact          = nullptr;
    Fact* _loiterClockwiseFact       = nullptr;
    Fact* _landingHeadingFact        = nullptr;
    Fact* _landingAltitudeFact       = nullptr;
    Fact* _useLoiterToAltFact        = nullptr;
    Fact* _stopTakingPhotosFact      = nullptr;
    Fact* _stopTakingVideoFact       = nullptr;
};
