#pragma once

// Included, not declared: these two classes are no QML types, so the
// meta-object system learns their pointer types from the properties, which it
// can do only when the classes are complete here. The other tools are QML
// types registered elsewhere and need only a declaration.
#include "ADSBVehicleManager.h"
#include "QmlUnitsConversion.h"
#include "VntTool.h"

#include <QGeoCoordinate>
#include <QList>
#include <QPointF>
#include <QStringList>

#include <functional>

class AirspaceManager;
class FactGroup;
class FirmwarePluginManager;
class LinkManager;
class MAVLinkLogManager;
class MAVLinkProtocol;
class MissionCommandTree;
class MorvikMapItemManger;
class MorvikMissionController;
class MorvikRadioController;
class MorvikTerrainController;
class MorvikUpdateManager;
class MorvikVehicleSettingController;
class UserDataManerger;
class MultiVehicleManager;
class SettingsManager;
class VideoManager;
class VntCorePlugin;
class VntMapEngineManager;
class VntPalette;
class VntPositionManager;

// The object the whole QML scene reaches as the singleton "Vantora": the
// station's long-lived services, a palette and the unit converter, build-time
// facts (firmware support, name and version), the persisted position and zoom
// of the flight map, the stacking orders of maps and overlays, the station's
// file extensions, small settings-file helpers, logging switches, a segment
// intersection test and the texts of the altitude modes. It holds no logic of
// its own; each service keeps its own behaviour. GUI thread only.
class VantoraQmlGlobal : public VntTool
{
    Q_OBJECT

public:
    enum AltitudeMode {
        AltitudeModeNone,
        AltitudeModeRelative,
        AltitudeModeAbsolute,
        AltitudeModeAboveTerrain,
        AltitudeModeTerrainFrame,
    };
    Q_ENUM(AltitudeMode)

    Q_PROPERTY(MorvikRadioController*          morvikRadioController          READ morvikRadioController          CONSTANT)
    Q_PROPERTY(MorvikMissionController*        morvikMissionController        READ morvikMissionController        CONSTANT)
    Q_PROPERTY(MorvikTerrainController*        morvikTerrainController        READ morvikTerrainController        CONSTANT)
    Q_PROPERTY(MorvikVehicleSettingController* morvikVehicleSettingController READ morvikVehicleSettingController CONSTANT)
    Q_PROPERTY(MorvikUpdateManager*            morvikUpdateManager            READ morvikUpdateManager            CONSTANT)
    Q_PROPERTY(MorvikMapItemManger*            morvikMapItemManger            READ morvikMapItemManger            CONSTANT)
    Q_PROPERTY(UserDataManerger*               userDataManerger               READ userDataManerger               CONSTANT)
    Q_PROPERTY(QString                         appName                        READ appName                        CONSTANT)
    Q_PROPERTY(LinkManager*                    linkManager                    READ linkManager                    CONSTANT)
    Q_PROPERTY(MultiVehicleManager*            multiVehicleManager            READ multiVehicleManager            CONSTANT)
    Q_PROPERTY(VntMapEngineManager*            mapEngineManager               READ mapEngineManager               CONSTANT)
    Q_PROPERTY(VntPositionManager*             vntPositionManger              READ vntPositionManger              CONSTANT)
    Q_PROPERTY(VideoManager*                   videoManager                   READ videoManager                   CONSTANT)
    Q_PROPERTY(MAVLinkLogManager*              mavlinkLogManager              READ mavlinkLogManager              CONSTANT)
    Q_PROPERTY(SettingsManager*                settingsManager                READ settingsManager                CONSTANT)
    Q_PROPERTY(AirspaceManager*                airspaceManager                READ airspaceManager                CONSTANT)
    Q_PROPERTY(ADSBVehicleManager*             adsbVehicleManager             READ adsbVehicleManager             CONSTANT)
    Q_PROPERTY(VntCorePlugin*                  corePlugin                     READ corePlugin                     CONSTANT)
    Q_PROPERTY(MissionCommandTree*             missionCommandTree             READ missionCommandTree             CONSTANT)
    Q_PROPERTY(FactGroup*                      gpsRtk                         READ gpsRtk                         CONSTANT)
    Q_PROPERTY(bool                            airmapSupported                READ airmapSupported                CONSTANT)
    Q_PROPERTY(QObject*                        taisyncManager                 READ taisyncManager                 CONSTANT)
    Q_PROPERTY(bool                            taisyncSupported               READ taisyncSupported               CONSTANT)
    Q_PROPERTY(QObject*                        microhardManager               READ microhardManager               CONSTANT)
    Q_PROPERTY(bool                            microhardSupported             READ microhardSupported             CONSTANT)
    Q_PROPERTY(bool                            supportsPairing                READ supportsPairing                CONSTANT)
    Q_PROPERTY(VntPalette*                     globalPalette                  READ globalPalette                  CONSTANT)
    Q_PROPERTY(QmlUnitsConversion*             unitsConversion                READ unitsConversion                CONSTANT)
    Q_PROPERTY(bool                            singleFirmwareSupport          READ singleFirmwareSupport          CONSTANT)
    Q_PROPERTY(bool                            singleVehicleSupport           READ singleVehicleSupport           CONSTANT)
    Q_PROPERTY(bool                            px4ProFirmwareSupported        READ px4ProFirmwareSupported        CONSTANT)
    Q_PROPERTY(int                             apmFirmwareSupported           READ apmFirmwareSupported           CONSTANT)
    Q_PROPERTY(QGeoCoordinate                  flightMapPosition              READ flightMapPosition              WRITE setFlightMapPosition     NOTIFY flightMapPositionChanged)
    Q_PROPERTY(double                          flightMapZoom                  READ flightMapZoom                  WRITE setFlightMapZoom         NOTIFY flightMapZoomChanged)
    Q_PROPERTY(double                          flightMapInitialZoom           MEMBER _flightMapInitialZoom        CONSTANT)
    Q_PROPERTY(QString                         parameterFileExtension         READ parameterFileExtension         CONSTANT)
    Q_PROPERTY(QString                         missionFileExtension           READ missionFileExtension           CONSTANT)
    Q_PROPERTY(QString                         telemetryFileExtension         READ telemetryFileExtension         CONSTANT)
    Q_PROPERTY(QString                         vntVersion                     READ vntVersion                     CONSTANT)
    Q_PROPERTY(bool                            skipSetupPage                  READ skipSetupPage                  WRITE setSkipSetupPage         NOTIFY skipSetupPageChanged)
    Q_PROPERTY(double                          zOrderTopMost                  READ zOrderTopMost                  CONSTANT)
    Q_PROPERTY(double                          zOrderWidgets                  READ zOrderWidgets                  CONSTANT)
    Q_PROPERTY(double                          zOrderMapItems                 READ zOrderMapItems                 CONSTANT)
    Q_PROPERTY(double                          zOrderVehicles                 READ zOrderVehicles                 CONSTANT)
    Q_PROPERTY(double                          zOrderWaypointIndicators       READ zOrderWaypointIndicators       CONSTANT)
    Q_PROPERTY(double                          zOrderTrajectoryLines          READ zOrderTrajectoryLines          CONSTANT)
    Q_PROPERTY(double                          zOrderWaypointLines            READ zOrderWaypointLines            CONSTANT)
    Q_PROPERTY(bool                            isVersionCheckEnabled          READ isVersionCheckEnabled          WRITE setIsVersionCheckEnabled NOTIFY isVersionCheckEnabledChanged)
    Q_PROPERTY(int                             mavlinkSystemID                READ mavlinkSystemID                WRITE setMavlinkSystemID       NOTIFY mavlinkSystemIDChanged)
    Q_PROPERTY(bool                            hasAPMSupport                  READ hasAPMSupport                  CONSTANT)
    Q_PROPERTY(bool                            hasMAVLinkInspector            READ hasMAVLinkInspector            CONSTANT)

    // Reads the stored flight-map position and zoom.
    VantoraQmlGlobal(VntApplication* app, VntToolbox* toolbox);
    ~VantoraQmlGlobal() override;

    // Copies the tools it hands to QML (null before this call, and for a tool
    // the toolbox does not have) and creates the global palette.
    void setToolbox(VntToolbox* toolbox) override;

    MorvikRadioController*          morvikRadioController() const          { return _morvikRadioController; }
    MorvikMissionController*        morvikMissionController() const        { return _morvikMissionController; }
    MorvikTerrainController*        morvikTerrainController() const        { return _morvikTerrainController; }
    MorvikVehicleSettingController* morvikVehicleSettingController() const { return _morvikVehicleSettingController; }
    MorvikUpdateManager*            morvikUpdateManager() const            { return _morvikUpdateManager; }
    MorvikMapItemManger*            morvikMapItemManger() const            { return _morvikMapItemManger; }
    // The station has no user-account manager yet: null.
    UserDataManerger*               userDataManerger() const               { return _userDataManerger; }
    QString                         appName() const;
    LinkManager*                    linkManager() const                    { return _linkManager; }
    MultiVehicleManager*            multiVehicleManager() const            { return _multiVehicleManager; }
    VntMapEngineManager*            mapEngineManager() const               { return _mapEngineManager; }
    VntPositionManager*             vntPositionManger() const              { return _positionManager; }
    VideoManager*                   videoManager() const                   { return _videoManager; }
    MAVLinkLogManager*              mavlinkLogManager() const              { return _mavlinkLogManager; }
    SettingsManager*                settingsManager() const                { return _settingsManager; }
    AirspaceManager*                airspaceManager() const                { return _airspaceManager; }
    ADSBVehicleManager*             adsbVehicleManager() const             { return _adsbVehicleManager; }
    VntCorePlugin*                  corePlugin() const                     { return _corePlugin; }
    MissionCommandTree*             missionCommandTree() const             { return _missionCommandTree; }
    FactGroup*                      gpsRtk() const                         { return _gpsRtk; }
    bool                            airmapSupported() const                { return false; }
    // This station has no Taisync or Microhard radio managers: always null.
    QObject*                        taisyncManager() const                 { return nullptr; }
    bool                            taisyncSupported() const               { return false; }
    QObject*                        microhardManager() const               { return nullptr; }
    bool                            microhardSupported() const             { return false; }
    bool                            supportsPairing() const                { return false; }
    VntPalette*                     globalPalette() const                  { return _globalPalette; }
    QmlUnitsConversion*             unitsConversion()                      { return &_unitsConversion; }

    // From the firmware plugin manager's list of firmware classes, at every read.
    bool singleFirmwareSupport() const;
    bool singleVehicleSupport() const;
    bool px4ProFirmwareSupported() const;
    int  apmFirmwareSupported() const;

    // The rules behind the four flags above, for a list of firmware classes
    // (MAV_AUTOPILOT values) and the vehicle classes of one firmware class.
    struct FirmwareSupport {
        bool singleFirmware = false;
        bool singleVehicle  = false;
        bool px4Pro         = false;
        int  apm            = 0;
    };
    static FirmwareSupport firmwareSupport(const QList<int>& firmwareClasses,
                                           const std::function<QList<int>(int)>& vehicleClasses);

    QGeoCoordinate flightMapPosition() const { return _flightMapPosition; }
    double         flightMapZoom() const     { return _flightMapZoom; }
    // Only latitude and longitude are kept and written to the settings file;
    // an equal coordinate changes nothing.
    void setFlightMapPosition(const QGeoCoordinate& coordinate);
    void setFlightMapZoom(double zoom);

    QString parameterFileExtension() const { return QStringLiteral("params"); }
    QString missionFileExtension() const   { return QStringLiteral("mission"); }
    QString telemetryFileExtension() const { return QStringLiteral("tlog"); }
    QString vntVersion() const;

    bool skipSetupPage() const { return _skipSetupPage; }
    void setSkipSetupPage(bool skip);

    // Absolute stacking orders of the maps and overlays.
    double zOrderTopMost() const            { return 1000; }
    double zOrderWidgets() const            { return 100; }
    double zOrderMapItems() const           { return 50; }
    double zOrderVehicles() const           { return 49; }
    double zOrderWaypointIndicators() const { return 50; }
    double zOrderTrajectoryLines() const    { return 48; }
    double zOrderWaypointLines() const      { return 47; }

    // The protocol handler's version check and station system id; false and 0
    // while there is no protocol handler. Both setters signal on every write.
    bool isVersionCheckEnabled() const;
    int  mavlinkSystemID() const;
    void setIsVersionCheckEnabled(bool enable);
    void setMavlinkSystemID(int id);

    bool hasAPMSupport() const       { return true; }
    bool hasMAVLinkInspector() const { return true; }

    // Key-value operations on the settings group "VntQml"; each call opens
    // the settings file afresh.
    Q_INVOKABLE void    saveGlobalSetting(const QString& key, const QString& value);
    Q_INVOKABLE QString loadGlobalSetting(const QString& key, const QString& defaultValue);
    Q_INVOKABLE void    saveBoolGlobalSetting(const QString& key, bool value);
    Q_INVOKABLE bool    loadBoolGlobalSetting(const QString& key, bool defaultValue);

    // All settings are cleared at the next start while the key is present.
    Q_INVOKABLE void deleteAllSettingsNextBoot();
    Q_INVOKABLE void clearDeleteAllSettingsNextBoot();

    // The station has no simulated link: accepted and ignored.
    Q_INVOKABLE void startPX4MockLink(bool sendStatusText)           { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void startGenericMockLink(bool sendStatusText)       { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void startAPMArduCopterMockLink(bool sendStatusText) { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void startAPMArduPlaneMockLink(bool sendStatusText)  { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void startAPMArduSubMockLink(bool sendStatusText)    { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void startAPMArduRoverMockLink(bool sendStatusText)  { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void stopOneMockLink() {}

    // The logging-category register, for the console page.
    Q_INVOKABLE QStringList loggingCategories() const;
    Q_INVOKABLE void        setCategoryLoggingOn(const QString& category, bool enable);
    Q_INVOKABLE bool        categoryLoggingOn(const QString& category) const;
    Q_INVOKABLE void        updateLoggingFilterRules();

    // True when segment A (xLine1 to yLine1) and segment B (xLine2 to yLine2)
    // cross within both segments at a point other than an end of A.
    Q_INVOKABLE bool linesIntersect(QPointF xLine1, QPointF yLine1, QPointF xLine2, QPointF yLine2) const;

    // The map's bounds for coordinates a vehicle or an editor hands over
    // (VntMapLimits): the coordinate at the map's edge, invalid when it is
    // on no edge; and a latitude's Mercator y (0 north to 1 south), finite
    // for the poles.
    Q_INVOKABLE QGeoCoordinate mapClamped(const QGeoCoordinate& coordinate) const;
    Q_INVOKABLE double         mercatorY(double latitude) const;

    // The mode is taken as a plain number (an AltitudeMode value): QML may pass
    // any number, and one this enum does not name gives an empty text.
    Q_INVOKABLE QString altitudeModeExtraUnits(int altMode) const;
    Q_INVOKABLE QString altitudeModeShortDescription(int altMode) const;

    static constexpr const char* flightMapPositionGroup = "FlightMapPosition";
    static constexpr const char* globalSettingsGroup    = "VntQml";

signals:
    void isVersionCheckEnabledChanged(bool enabled);
    void mavlinkSystemIDChanged(int id);
    void flightMapPositionChanged(QGeoCoordinate flightMapPosition);
    void flightMapZoomChanged(double flightMapZoom);
    void skipSetupPageChanged();

private:
    QList<int> _supportedFirmwareClasses() const;

    double _flightMapInitialZoom = 17.0;

    LinkManager*                    _linkManager                    = nullptr;
    MultiVehicleManager*            _multiVehicleManager            = nullptr;
    VntMapEngineManager*            _mapEngineManager               = nullptr;
    VntPositionManager*             _positionManager                = nullptr;
    MissionCommandTree*             _missionCommandTree             = nullptr;
    VideoManager*                   _videoManager                   = nullptr;
    MAVLinkLogManager*              _mavlinkLogManager              = nullptr;
    VntCorePlugin*                  _corePlugin                     = nullptr;
    FirmwarePluginManager*          _firmwarePluginManager          = nullptr;
    SettingsManager*                _settingsManager                = nullptr;
    FactGroup*                      _gpsRtk                         = nullptr;
    AirspaceManager*                _airspaceManager                = nullptr;
    ADSBVehicleManager*             _adsbVehicleManager             = nullptr;
    VntPalette*                     _globalPalette                  = nullptr;
    MorvikRadioController*          _morvikRadioController          = nullptr;
    MorvikVehicleSettingController* _morvikVehicleSettingController = nullptr;
    MorvikMissionController*        _morvikMissionController        = nullptr;
    MorvikTerrainController*        _morvikTerrainController        = nullptr;
    MorvikUpdateManager*            _morvikUpdateManager            = nullptr;
    MorvikMapItemManger*            _morvikMapItemManger            = nullptr;
    UserDataManerger*               _userDataManerger               = nullptr;
    MAVLinkProtocol*                _mavlinkProtocol                = nullptr;
    QmlUnitsConversion              _unitsConversion;
    bool                            _skipSetupPage                  = false;

    // Shared by every instance and kept beyond them.
    static QGeoCoordinate _flightMapPosition;
    static double         _flightMapZoom;
};
