#include "VntToolbox.h"

#include "ADSBVehicleManager.h"
#include "AirspaceManager.h"
#include "AudioOutput.h"
#include "FactSystem.h"
#include "FirmwarePluginManager.h"
#include "FollowMe.h"
#include "GPSManager.h"
#include "JoystickManager.h"
#include "LinkManager.h"
#include "MAVLinkLogManager.h"
#include "MAVLinkProtocol.h"
#include "MissionCommandTree.h"
#include "MorvikCloudUploadManager.h"
#include "MorvikMapCorrection.h"
#include "MorvikMapItemManger.h"
#include "MorvikMissionController.h"
#include "MorvikRadioController.h"
#include "MorvikRcDataManager.h"
#include "MorvikTerrainController.h"
#include "MorvikUpdateManager.h"
#include "MorvikVehicleSettingController.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "UASMessageHandler.h"
#include "UserDataManerger.h"
#include "VideoManager.h"
#include "VntCorePlugin.h"
#include "VntImageProvider.h"
#include "VntMapEngineManager.h"
#include "VntPositionManager.h"

template<class T>
T* VntToolbox::_create(VntApplication* app, T*& slot)
{
    slot = new T(app, this);
    _creationOrder.append(slot);
    _clearSlots.append([&slot]() { slot = nullptr; });
    return slot;
}

VntToolbox::VntToolbox(VntApplication* app)
    : QObject(nullptr)
{
    // Constructors do local work only: no tool may use another before setChildToolboxes().
    _create(app, _settingsManager);
    _create(app, _morvikMapCorrection);
    _create(app, _corePlugin);
    _create(app, _audioOutput);
    _create(app, _factSystem);
    _create(app, _firmwarePluginManager);
    _create(app, _gpsManager);
    _create(app, _imageProvider);
    _create(app, _morvikTerrainController);
    _create(app, _joystickManager);
    _create(app, _linkManager);
    _create(app, _mavlinkProtocol);
    _create(app, _missionCommandTree);
    _create(app, _multiVehicleManager);
    _create(app, _mapEngineManager);
    _create(app, _uasMessageHandler);
    _create(app, _vntPositionManager);
    _create(app, _followMe);
    _create(app, _videoManager);
    _create(app, _mavlinkLogManager);
    _create(app, _adsbVehicleManager);
    _create(app, _morvikRadioController);
    _create(app, _morvikVehicleSettingController);
    _create(app, _morvikMissionController);
    _create(app, _morvikRcDataManager);
    _create(app, _morvikUpdateManager);
    _create(app, _morvikCloudUploadManager);
    _create(app, _morvikMapItemManger);
    _create(app, _airspaceManager);

    _userDataManerger = new UserDataManerger(this);
}

VntToolbox::~VntToolbox()
{
    // Tools are deleted newest first, so a tool's destructor may still use the
    // tools created before it. A tool already deleted reads as null through its
    // accessor, so a destructor that asks for a later tool finds none.
    // The account service reads the settings until it stops: it goes first.
    delete _userDataManerger;
    _userDataManerger = nullptr;
    for (int i = _creationOrder.count() - 1; i >= 0; i--) {
        VntTool* tool = _creationOrder[i];
        _clearSlots[i]();
        delete tool;
    }
}

QList<VntTool*> VntToolbox::toolsInHandOverOrder() const
{
    // The image provider gets no setToolbox(): it keeps the toolbox of its constructor.
    return {
        _settingsManager,
        _morvikMapCorrection,
        _corePlugin,
        _audioOutput,
        _factSystem,
        _firmwarePluginManager,
        _gpsManager,
        _joystickManager,
        _linkManager,
        _mavlinkProtocol,
        _missionCommandTree,
        _multiVehicleManager,
        _mapEngineManager,
        _uasMessageHandler,
        _followMe,
        _vntPositionManager,
        _videoManager,
        _mavlinkLogManager,
        _airspaceManager,
        _adsbVehicleManager,
        _morvikRadioController,
        _morvikVehicleSettingController,
        _morvikMissionController,
        _morvikTerrainController,
        _morvikRcDataManager,
        _morvikUpdateManager,
        _morvikCloudUploadManager,
        _morvikMapItemManger,
    };
}

void VntToolbox::setChildToolboxes()
{
    const QList<VntTool*> tools = toolsInHandOverOrder();
    for (VntTool* tool : tools) {
        tool->setToolbox(this);
    }
    _userDataManerger->startService(_settingsManager->morvikAccountSettings());
}
