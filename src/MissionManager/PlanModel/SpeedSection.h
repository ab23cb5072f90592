#pragma once

#include "Fact.h"
#include "FactMetaData.h"
#include "Section.h"

// The speed settings of a waypoint or of the mission start: horizontal flight
// speed and, for multirotors, climb, descent and 3D speed, each written as one
// MAV_CMD_DO_CHANGE_SPEED (178) item placed before the owning item.
//
// Only fixed-wing and multirotor plans offer the section; once available it
// stays available.
//
// GUI thread only.
class SpeedSection : public Section
{
    Q_OBJECT
    Q_PROPERTY(bool  specifyFlightSpeed  READ specifyFlightSpeed  WRITE setSpecifyFlightSpeed  NOTIFY specifyFlightSpeedChanged)
    Q_PROPERTY(bool  specifyClimbSpeed   READ specifyClimbSpeed   WRITE setSpecifyClimbSpeed   NOTIFY specifyClimbSpeedChanged)
    Q_PROPERTY(bool  specifyDescentSpeed READ specifyDescentSpeed WRITE setSpecifyDescentSpeed NOTIFY specifyDecentSpeedChanged)
    Q_PROPERTY(bool  specify3DSpeed      READ specify3DSpeed      WRITE setSpecify3DSpeed      NOTIFY specify3DSpeedChanged)
    Q_PROPERTY(Fact* flightSpeed         READ flightSpeed         CONSTANT)
    Q_PROPERTY(Fact* climbSpeed          READ climbSpeed          CONSTANT)
    Q_PROPERTY(Fact* descentSpeed        READ descentSpeed        CONSTANT)
    Q_PROPERTY(Fact* xyzSpeedFact        READ xyzSpeedFact        CONSTANT)

public:
    SpeedSection(PlanMasterController* masterController, QObject* parent = nullptr);

    static constexpr int    cmdDoChangeSpeed     = 178;
    static constexpr int    frameMission         = 2;
    static constexpr int    speedTypeAirspeed    = 0;
    static constexpr int    speedTypeGroundspeed = 1;
    static constexpr int    speedTypeClimb       = 2;
    static constexpr int    speedTypeDescent     = 3;
    static constexpr int    speedType3D          = 4;
    static constexpr double default3DSpeed       = 6.0;

    bool  specifyFlightSpeed() const  { return _specifyFlightSpeed; }
    bool  specifyClimbSpeed() const   { return _specifyClimbSpeed; }
    bool  specifyDescentSpeed() const { return _specifyDescentSpeed; }
    bool  specify3DSpeed() const      { return _specify3DSpeed; }
    void  setSpecifyFlightSpeed(bool specify);
    void  setSpecifyClimbSpeed(bool specify);
    void  setSpecifyDescentSpeed(bool specify);
    void  setSpecify3DSpeed(bool specify);
    Fact* flightSpeed()  { return &_flightSpeedFact; }
    Fact* climbSpeed()   { return &_climbSpeedFact; }
    Fact* descentSpeed() { return &_descentSpeedFact; }
    Fact* xyzSpeedFact() { return &_xyzSpeedFact; }

    // Section
    bool available() const override         { return _available; }
    // Only the flight speed counts as a setting of the section.
    bool settingsSpecified() const override { return _specifyFlightSpeed; }
    bool dirty() const override             { return _dirty; }
    // Only a change to true is taken, and only for fixed-wing and multirotor plans.
    void setAvailable(bool available) override;
    void setDirty(bool dirty) override;
    // Walks from scanIndex towards the front of the list (the speed items of a
    // waypoint stand before it); with scanIndex 1 (the mission start's items
    // follow it) it stays at position 1 while items move up. A speed type the
    // section does not take ends a scan at position 1.
    bool scanForSection(QmlObjectListModel* visualItems, int scanIndex) override;
    void appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum) override;
    int  itemCount() const override;

signals:
    void specifyFlightSpeedChanged(bool specifyFlightSpeed);
    void specifyClimbSpeedChanged(bool specifyClimbSpeed);
    void specifyDecentSpeedChanged(bool specifyDescentSpeed);
    void specify3DSpeedChanged(bool specify3DSpeed);
    void specifiedFlightSpeedChanged(double flightSpeed);

private slots:
    void _updateSpecifiedFlightSpeed();

private:
    int  _vehicleClass() const;
    void _setFlag(bool& flag, bool value, void (SpeedSection::*signal)(bool));

    bool _available           = false;
    bool _dirty               = false;
    bool _specifyFlightSpeed  = false;
    bool _specifyClimbSpeed   = false;
    bool _specifyDescentSpeed = false;
    bool _specify3DSpeed      = false;
    Fact _flightSpeedFact;
    Fact _climbSpeedFact;
    Fact _descentSpeedFact;
    Fact _xyzSpeedFact;

    static FactMetaData::NameToMetaDataMap_t _metaDataMap;
};
