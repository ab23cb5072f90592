#pragma once

#include "FactMetaData.h"
#include "FactPanelController.h"

class Fact;
class SettingsFact;

// The ArduPilot follow-me page: the vehicle's FOLL_* parameters through the
// base's parameter access, plus the station-side offsets the operator picks
// (angle and distance from the station, height above launch), kept in the
// settings group "APMFollow". GUI thread only.
class APMFollowComponentController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(Fact* angle         READ angle         CONSTANT)
    Q_PROPERTY(Fact* distance      READ distance      CONSTANT)
    Q_PROPERTY(Fact* height        READ height        CONSTANT)
    Q_PROPERTY(bool  roverFirmware READ roverFirmware CONSTANT)

public:
    static constexpr const char* settingsGroup = "APMFollow";

    explicit APMFollowComponentController(QObject* parent = nullptr);

    Fact* angle() const;
    Fact* distance() const;
    Fact* height() const;
    // The vehicle runs ArduRover (a rover or a boat).
    bool  roverFirmware() const;

private:
    QMap<QString, FactMetaData*> _metaDataMap;
    SettingsFact*                _angleFact    = nullptr;
    SettingsFact*                _distanceFact = nullptr;
    SettingsFact*                _heightFact   = nullptr;
};
