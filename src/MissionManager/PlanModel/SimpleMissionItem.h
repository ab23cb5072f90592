#pragma once

#include "Fact.h"
#include "FactMetaData.h"
#include "MissionItem.h"
#include "QmlObjectListModel.h"
#include "VantoraQmlGlobal.h"
#include "VisualMissionItem.h"

#include <QLoggingCategory>
#include <QTextStream>

#include <memory>

class CameraSection;
class MissionCommandTree;
class MissionCommandUIInfo;
class SpeedSection;

Q_DECLARE_LOGGING_CATEGORY(SimpleMissionItemLog)

// The plan item of one MAVLink mission command. It wraps one wire-level
// MissionItem and makes it editable: editor fact lists built from the
// command's metadata, an altitude with an altitude mode kept apart from
// param7, and (for waypoints) a speed section written before the item and a
// camera section written after it.
//
// A command change applies the command's defaults and replaces both sections.
//
// A plan may hold 65,535 items, most of them never opened in the editor. An
// item therefore keeps its values only (the wire item's and the altitude);
// the facts and fact lists the editor binds to are made when first asked
// for, and the sections when first asked for or when the plan being read
// holds their items. Save, upload, the plan's statistics and the map read
// the values, so an item never shown behaves as one that was.
//
// GUI thread only.
class SimpleMissionItem : public VisualMissionItem
{
    Q_OBJECT
    Q_PROPERTY(QString             category            READ category                                  NOTIFY commandChanged)
    Q_PROPERTY(bool                friendlyEditAllowed READ friendlyEditAllowed                       NOTIFY friendlyEditAllowedChanged)
    Q_PROPERTY(bool                rawEdit             READ rawEdit             WRITE setRawEdit      NOTIFY rawEditChanged)
    Q_PROPERTY(bool                specifiesAltitude   READ specifiesAltitude                         NOTIFY commandChanged)
    Q_PROPERTY(Fact*               altitude            READ altitude                                  CONSTANT)
    Q_PROPERTY(VantoraQmlGlobal::AltitudeMode altitudeMode READ altitudeMode WRITE setAltitudeMode    NOTIFY altitudeModeChanged)
    Q_PROPERTY(Fact*               amslAltAboveTerrain READ amslAltAboveTerrain                       CONSTANT)
    Q_PROPERTY(int                 command             READ command             WRITE setCommand      NOTIFY commandChanged)
    Q_PROPERTY(bool                specifyYaw          READ specifyYaw          WRITE setSpecifyYaw   NOTIFY specifyYawChanged)
    Q_PROPERTY(Fact*               realAltitude        READ realAltitude                              CONSTANT)
    Q_PROPERTY(Fact*               realYaw             READ realYaw                                   CONSTANT)
    Q_PROPERTY(Fact*               acceptance          READ acceptance                                CONSTANT)
    Q_PROPERTY(QObject*            speedSection        READ speedSectionObject                        NOTIFY speedSectionChanged)
    Q_PROPERTY(QObject*            cameraSection       READ cameraSectionObject                       NOTIFY cameraSectionChanged)
    Q_PROPERTY(QmlObjectListModel* comboboxFacts       READ comboboxFacts                             CONSTANT)
    Q_PROPERTY(QmlObjectListModel* textFieldFacts      READ textFieldFacts                            CONSTANT)
    Q_PROPERTY(QmlObjectListModel* nanFacts            READ nanFacts                                  CONSTANT)

public:
    // A new waypoint with the defaults of command 16; with forLoad the item
    // waits for load().
    SimpleMissionItem(PlanMasterController* masterController, bool flyView, bool forLoad, QObject* parent = nullptr);
    // An item around a copy of a wire item read from a vehicle.
    SimpleMissionItem(PlanMasterController* masterController, bool flyView, const MissionItem& missionItem, QObject* parent = nullptr);
    ~SimpleMissionItem() override;

    static constexpr int cmdNavWaypoint        = 16;
    static constexpr int cmdNavLand            = 21;
    static constexpr int cmdNavTakeoff         = 22;
    static constexpr int cmdNavVtolTakeoff     = 84;
    static constexpr int cmdNavVtolLand        = 85;
    static constexpr int cmdNavDelay           = 93;
    static constexpr int cmdConditionDelay     = 112;
    static constexpr int cmdDoSetRoiLocation   = 195;
    static constexpr int cmdDoSetRoi           = 201;
    static constexpr int cmdDoVtolTransition   = 3000;
    static constexpr int frameGlobal           = 0;
    static constexpr int frameMission          = 2;
    static constexpr int frameGlobalRelativeAlt = 3;
    static constexpr int frameGlobalTerrainAlt = 10;

    Q_INVOKABLE void   setMapCenterHintForCommandChange(const QGeoCoordinate& mapCenter) { _mapCenterHint = mapCenter; }
    Q_INVOKABLE double getRealAltitude() const { return _missionItem.param7(); }

    QString category() const;
    bool    friendlyEditAllowed() const;
    bool    rawEdit() const;
    void    setRawEdit(bool rawEdit);
    bool    specifiesAltitude() const { return specifiesCoordinate() || specifiesAltitudeOnly(); }
    Fact*   altitude();
    Fact*   amslAltAboveTerrain();
    VantoraQmlGlobal::AltitudeMode altitudeMode() const { return _altitudeMode; }
    void    setAltitudeMode(VantoraQmlGlobal::AltitudeMode altitudeMode);
    int     command() const { return _missionItem.command(); }
    void    setCommand(int command);
    bool    specifyYaw() const { return _specifyYaw; }
    void    setSpecifyYaw(bool specifyYaw);
    bool    specifyAcceptance() const { return _specifyAcceptance; }
    void    setSpecifyAcceptance(bool specifyAcceptance);
    Fact*   realAltitude();
    Fact*   realYaw();
    Fact*   acceptance();
    // The sections, made on the first request.
    SpeedSection*  speedSection() const;
    CameraSection* cameraSection() const;
    QObject* speedSectionObject() const;
    QObject* cameraSectionObject() const;
    QmlObjectListModel* comboboxFacts();
    QmlObjectListModel* textFieldFacts();
    QmlObjectListModel* nanFacts();
    // Whether the editor's facts were made (tests: an item never shown has none).
    bool    editorFactsMade() const { return static_cast<bool>(_editor); }
    // The altitude as entered (relative, absolute or above terrain by altitudeMode).
    double  altitudeValue() const { return _altitude; }

    // Takes the speed item before the item (at scanIndex - 1) and the camera
    // items after it into the sections, as a plan read from a file or a
    // vehicle holds them; makes a section only where such items are.
    // Returns how many items before scanIndex were taken.
    int     scanForSections(QmlObjectListModel* visualItems, int scanIndex);

    // Announces the coordinate as a change even when it is unchanged, so what
    // hangs on it (the path, its legs, the terrain height) is made again.
    void announceCoordinate() { _sendCoordinateChanged(); }

    MissionItem&       missionItem()       { return _missionItem; }
    const MissionItem& missionItem() const { return _missionItem; }

    // One object of a plan file's item array; false, with errorString, on failure.
    virtual bool load(const QJsonObject& json, int sequenceNumber, QString& errorString);
    // One line of a waypoint text file.
    virtual bool load(QTextStream& loadStream);

    // VisualMissionItem
    bool           dirty() const override { return _dirty; }
    bool           isSimpleItem() const override { return true; }
    bool           isLandCommand() const override;
    bool           isStandaloneCoordinate() const override;
    bool           specifiesCoordinate() const override;
    bool           specifiesAltitudeOnly() const override;
    QString        commandDescription() const override;
    QString        commandName() const override;
    QString        abbreviation() const override;
    QGeoCoordinate coordinate() const override;
    QGeoCoordinate exitCoordinate() const override { return coordinate(); }
    double         amslEntryAlt() const override;
    double         amslExitAlt() const override { return amslEntryAlt(); }
    int            sequenceNumber() const override { return _missionItem.sequenceNumber(); }
    double         specifiedFlightSpeed() override;
    double         specifiedClimbSpeed() override;
    double         specifiedDescentSpeed() override;
    double         specified3DSpeed() override;
    double         specifiedGimbalYaw() override;
    double         specifiedGimbalPitch() override;
    double         specifiedVehicleYaw() override;
    void           setMissionFlightStatus(MissionController::MissionFlightStatus_t& status) override;
    bool           exitCoordinateSameAsEntry() const override { return true; }
    void           setDirty(bool dirty) override;
    void           setCoordinate(const QGeoCoordinate& coordinate) override;
    void           setSequenceNumber(int sequenceNumber) override;
    int            lastSequenceNumber() const override;
    // After the speed section's items, which come first.
    int            commandSequenceNumber() const override;
    ReadyForSaveState readyForSaveState() const override;
    void           save(QJsonArray& missionItems) override;
    QString        mapVisualQML() const override { return QStringLiteral("SimpleItemMapVisual.qml"); }
    void           appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) override;
    void           applyNewAltitude(double newAltitude) override;
    double         additionalTimeDelay() const override;

signals:
    void commandChanged(int command);
    void friendlyEditAllowedChanged(bool friendlyEditAllowed);
    void rawEditChanged(bool rawEdit);
    void cameraSectionChanged(QObject* cameraSection);
    void speedSectionChanged(QObject* cameraSection);
    void altitudeModeChanged();
    void specifyYawChanged();
    void specifyAcceptanceChanged();

private slots:
    void _setDirty();
    void _sectionDirtyChanged(bool dirty);
    void _missionItemChanged(MissionItem::Field field);
    void _sendCommandChanged();
    void _sendCoordinateChanged();
    void _amslAltsChanged();
    void _terrainAltitudeFollowed();
    void _sendFriendlyEditAllowedChanged();
    void _altitudeChanged();
    void _altitudeModeChanged();
    void _terrainAltChanged();
    void _updateLastSequenceNumber();
    void _rebuildFacts();
    void _rebuildTextFieldFacts();
    // In the raw editor, after a frame change: Lat/X and Lon/Y take the
    // latitude and longitude limits while the frame is a global one.
    void _applyRawCoordinateMetaData();
    void _possibleAdditionalTimeDelayChanged();
    void _setDefaultsForCommand();
    void _possibleVehicleYawChanged();
    void _signalIfVTOLTransitionCommand();

protected:
    // Whether defaults treat the item as a takeoff (its altitude stays relative).
    virtual bool _defaultsAsTakeoff() const { return isTakeoffItem(); }
    // VisualMissionItem
    void _terrainAltitudeUpdated() override;
    void _wizardModeUpdated() override;
    void _previousVTOLModeUpdated() override;
    MissionCommandUIInfo* _uiInfo() const;

private:
    struct Editor;

    Editor* _editorState();
    void _setAltitude(double altitude);
    void _loadAltitudes(double altitude, double amslAltAboveTerrain);
    void _followFlightStatus(const MissionController::MissionFlightStatus_t& status);
    void _setAmslAltAboveTerrain(double altitude);
    void _emitAltitudeModeChanged();
    void _makeSections() const;
    void _setupMetaData();
    void _connectSignals();
    void _updateSections();
    void _rebuildNaNFacts();
    void _rebuildComboBoxFacts();
    Fact* _paramFact(int index);
    void _applyParamInfo(Fact* fact, int index, const class MissionCmdParamInfo* info, bool withEnums);
    bool _rawMode() const { return _rawEdit || !friendlyEditAllowed(); }

    // A section that was never made writes no items and changes nothing.
    mutable bool         _sectionsMade             = false;
    MissionItem          _missionItem;
    bool                 _rawEdit                  = false;
    bool                 _dirty                    = false;
    bool                 _ignoreDirtyChangeSignals = false;
    QGeoCoordinate       _mapCenterHint;
    mutable SpeedSection*  _speedSection           = nullptr;
    mutable CameraSection* _cameraSection          = nullptr;
    MissionCommandTree*  _commandTree              = nullptr;
    bool                 _specifyYaw               = false;
    bool                 _specifyAcceptance        = false;
    bool                 _signalsConnected         = false;
    VantoraQmlGlobal::AltitudeMode _altitudeMode   = VantoraQmlGlobal::AltitudeModeRelative;
    double               _altitude;
    double               _amslAltAboveTerrain;
    // Flight status last given (setMissionFlightStatus), for sections made later.
    double               _statusSpeeds[4];
    double               _statusGimbal[2];
    std::unique_ptr<Editor> _editor;
};
