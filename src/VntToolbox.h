/*
 * Gives the station's tools one meeting point: each accessor reads a typed pointer member that is
 * filled when its tool is created. Tools take their peers from here in a separate step after
 * construction, as LinkManager::setToolbox() does when it fetches the protocol, the vehicles, the
 * position manager, the GPS manager and the settings. The members start null, so a caller has to
 * allow for null before creation as well as during shutdown. Beside the typed members run two
 * lists in creation order, one of the tools as base pointers and one of callbacks, so that
 * teardown can walk them backwards.
 */
#pragma once

#include <QObject>

#include <functional>

// Forward declarations are enough here because the header only stores and returns pointers. A
// source file that calls a method on a tool, or converts it to VntTool*, must include that tool's
// own header.
class VntApplication;
class VntTool;
class SettingsManager;
class MorvikMapCorrection;
class VntCorePlugin;
class AudioOutput;
class FactSystem;
class FirmwarePluginManager;
class GPSManager;
class VntImageProvider;
class MorvikTerrainController;
class JoystickManager;
class LinkManager;
class MAVLinkProtocol;
class MissionCommandTree;
class MultiVehicleManager;
class VntMapEngineManager;
class UASMessageHandler;
class VntPositionManager;
class FollowMe;
class VideoManager;
class MAVLinkLogManager;
class ADSBVehicleManager;
class MorvikRadioController;
class MorvikVehicleSettingController;
class MorvikMissionController;
class MorvikRcDataManager;
class MorvikUpdateManager;
class MorvikCloudUploadManager;
class MorvikMapItemManger;
class AirspaceManager;
class UserDataManerger;

// Creates every tool of the station, in a fixed order, and hands each the
// toolbox in a second fixed order (settings first). The toolbox owns the tools
// and deletes them newest first; an accessor of a tool already deleted answers null.
class VntToolbox : public QObject
{
    Q_OBJECT

public:
    // A tool constructed early finds the accessors of later tools still null. That is why a tool
    // should keep only the toolbox pointer in its constructor and fetch its peers in setToolbox(),
    // the way LinkManager does.
    explicit VntToolbox(VntApplication* app);
    // Tools may still talk to each other while they are being destroyed: LinkManager's destructor,
    // for one, takes its NMEA device away from the position manager. A pointer fetched earlier and
    // kept raw is not reset by the toolbox, so such a holder needs its own guard.
    ~VntToolbox() override;

    // Calls setToolbox() on every tool in hand-over order. Called once by the application.
    void setChildToolboxes();

    // The accessors are plain reads without a lock and pass no ownership, so a caller must not
    // delete what it gets. LinkManager reads its application and auto-connect settings through
    // this one during hand-over, which works only if the settings are ready by then.
    SettingsManager*                settingsManager() const                { return _settingsManager; }
    MorvikMapCorrection*            morvikMapCorrection() const            { return _morvikMapCorrection; }
    VntCorePlugin*                  corePlugin() const                     { return _corePlugin; }
    AudioOutput*                    audioOutput() const                    { return _audioOutput; }
    FactSystem*                     factSystem() const                     { return _factSystem; }
    FirmwarePluginManager*          firmwarePluginManager() const          { return _firmwarePluginManager; }
    GPSManager*                     gpsManager() const                     { return _gpsManager; }
    VntImageProvider*               imageProvider() const                  { return _imageProvider; }
    MorvikTerrainController*        morvikTerrainController() const        { return _morvikTerrainController; }
    JoystickManager*                joystickManager() const                { return _joystickManager; }
    LinkManager*                    linkManager() const                    { return _linkManager; }
    MAVLinkProtocol*                mavlinkProtocol() const                { return _mavlinkProtocol; }
    MissionCommandTree*             missionCommandTree() const             { return _missionCommandTree; }
    MultiVehicleManager*            multiVehicleManager() const            { return _multiVehicleManager; }
    VntMapEngineManager*            mapEngineManager() const               { return _mapEngineManager; }
    UASMessageHandler*              uasMessageHandler() const              { return _uasMessageHandler; }
    VntPositionManager*             vntPositionManager() const             { return _vntPositionManager; }
    FollowMe*                       followMe() const                       { return _followMe; }
    VideoManager*                   videoManager() const                   { return _videoManager; }
    MAVLinkLogManager*              mavlinkLogManager() const              { return _mavlinkLogManager; }
    ADSBVehicleManager*             adsbVehicleManager() const             { return _adsbVehicleManager; }
    MorvikRadioController*          morvikRadioController() const          { return _morvikRadioController; }
    MorvikVehicleSettingController* morvikVehicleSettingController() const { return _morvikVehicleSettingController; }
    MorvikMissionController*        morvikMissionController() const        { return _morvikMissionController; }
    MorvikRcDataManager*            morvikRcDataManager() const            { return _morvikRcDataManager; }
    MorvikUpdateManager*            morvikUpdateManager() const            { return _morvikUpdateManager; }
    MorvikCloudUploadManager*       morvikCloudUploadManager() const       { return _morvikCloudUploadManager; }
    MorvikMapItemManger*            morvikMapItemManger() const            { return _morvikMapItemManger; }
    AirspaceManager*                airspaceManager() const                { return _airspaceManager; }
    // The account service: not a tool. Created after the tools, started by
    // setChildToolboxes() once the settings exist, deleted before the tools.
    UserDataManerger*               userDataManerger() const               { return _userDataManerger; }

    // Every tool, in creation order (for tests and for ordered shutdown).
    QList<VntTool*> toolsInCreationOrder() const { return _creationOrder; }
    // Every tool that receives setToolbox(), in hand-over order.
    QList<VntTool*> toolsInHandOverOrder() const;

private:
    // The slot is passed by reference so that the helper can fill the member itself instead of
    // leaving that to each caller. Only the declaration stands here, so it can be instantiated
    // only where the template's body is visible.
    template<class T> T* _create(VntApplication* app, T*& slot);

    // Each slot needs its null initialiser: the accessors return the member as it is, and callers
    // such as LinkManager test the result against null. An uninitialised slot would pass that test
    // with a garbage address.
    SettingsManager*                _settingsManager                = nullptr;
    MorvikMapCorrection*            _morvikMapCorrection            = nullptr;
    VntCorePlugin*                  _corePlugin                     = nullptr;
    AudioOutput*                    _audioOutput                    = nullptr;
    FactSystem*                     _factSystem                     = nullptr;
    FirmwarePluginManager*          _firmwarePluginManager          = nullptr;
    GPSManager*                     _gpsManager                     = nullptr;
    VntImageProvider*               _imageProvider                  = nullptr;
    MorvikTerrainController*        _morvikTerrainController        = nullptr;
    JoystickManager*                _joystickManager                = nullptr;
    LinkManager*                    _linkManager                    = nullptr;
    MAVLinkProtocol*                _mavlinkProtocol                = nullptr;
    MissionCommandTree*             _missionCommandTree             = nullptr;
    MultiVehicleManager*            _multiVehicleManager            = nullptr;
    VntMapEngineManager*            _mapEngineManager               = nullptr;
    UASMessageHandler*              _uasMessageHandler              = nullptr;
    VntPositionManager*             _vntPositionManager             = nullptr;
    FollowMe*                       _followMe                       = nullptr;
    VideoManager*                   _videoManager                   = nullptr;
    MAVLinkLogManager*              _mavlinkLogManager              = nullptr;
    ADSBVehicleManager*             _adsbVehicleManager             = nullptr;
    MorvikRadioController*          _morvikRadioController          = nullptr;
    MorvikVehicleSettingController* _morvikVehicleSettingController = nullptr;
    MorvikMissionController*        _morvikMissionController        = nullptr;
    MorvikRcDataManager*            _morvikRcDataManager            = nullptr;
    MorvikUpdateManager*            _morvikUpdateManager            = nullptr;
    MorvikCloudUploadManager*       _morvikCloudUploadManager       = nullptr;
    MorvikMapItemManger*            _morvikMapItemManger            = nullptr;
    AirspaceManager*                _airspaceManager                = nullptr;
    // Has no entry in _creationOrder, whose elements are VntTool pointers, so walking that list
    // does not reach it and its lifetime has to be handled separately.
    UserDataManerger*               _userDataManerger               = nullptr;

    // Holds the tools as base pointers, which is what allows one loop over unrelated types.
    // toolsInCreationOrder() returns a copy of the list, but the copy still points at the same
    // objects and does not keep them alive.
    QList<VntTool*>               _creationOrder;
    // A VntTool pointer can't tell which typed member refers to it, so each callback remembers
    // that for one tool. Entry i here belongs to entry i of _creationOrder: adding to or removing
    // from one list without the other would clear the wrong slot.
    QList<std::function<void()>>  _clearSlots;      // one per tool, in creation order
};
