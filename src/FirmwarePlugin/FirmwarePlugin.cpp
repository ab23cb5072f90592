/*
 * Provides the default behaviour that concrete firmware plugins inherit and override, along with
 * helpers they share. Guided actions default to telling the operator that they are not supported,
 * and most lookups return fixed resources or neutral values. The release check runs from download
 * through text matching to versionCompare, which reads the vehicle's version by property name. The
 * arming and mode helpers block their caller while still running the event loop, so they guard
 * against the vehicle being deleted meanwhile. Indicator lists are cached per plugin, but the
 * camera list is shared by the whole process.
 */
#include "FirmwarePlugin.h"

#include "CameraMetaData.h"
#include "GCSMotionReport.h"
#include "GenericAutoPilotPlugin.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntCameraControl.h"
#include "VntCameraManager.h"
#include "VntFileDownload.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"
#include "VntMavlink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <tuple>

VNT_LOGGING_CATEGORY(FirmwarePluginLog, "FirmwarePluginLog")

namespace {

// The vehicle publishes its firmware version and flight mode as properties.
// Reading them by name keeps this interface free of the vehicle's internals;
// a property the vehicle does not offer reads as 0 (or empty).
QVariant vehicleProperty(const Vehicle* vehicle, const char* name)
{
    // The null test has to come first, as the property lookup goes through the vehicle's meta
    // object.
    if (!vehicle || vehicle->metaObject()->indexOfProperty(name) < 0) {
        return QVariant();
    }
    return vehicle->property(name);
}

int vehicleInt(const Vehicle* vehicle, const char* name)
{
    // An invalid QVariant converts to 0, so a vehicle without version properties is compared as
    // version 0.0.0.
    return vehicleProperty(vehicle, name).toInt();
}

// Process-wide data shared by every plugin.
QVariantList& builtInCameraList()
{
    static QVariantList list;
    return list;
}

} // namespace

FirmwarePlugin::FirmwarePlugin(QObject* parent)
    : QObject(parent)
{
}

QString FirmwarePlugin::guidedModeNotSupportedText()
{
    return tr("Guided mode not supported by Vehicle.");
}

AutoPilotPlugin* FirmwarePlugin::autoPilotPlugin(Vehicle* vehicle)
{
    return new GenericAutoPilotPlugin(vehicle, vehicle);
}

// Turns a heartbeat's mode fields into text, with the checks in order of precedence. A zero base
// mode is "PreFlight" whatever the custom mode is. The custom flag then wins over the other flags:
// custom_mode 16 gives "Custom:0x10". Otherwise the names of the set flags are joined by spaces,
// and a base mode with none of the listed flags gives an empty string.
QString FirmwarePlugin::flightMode(uint8_t base_mode, uint32_t custom_mode) const
{
    if (base_mode == 0) {
        return QStringLiteral("PreFlight");
    }
    if (base_mode & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED) {
        return QStringLiteral("Custom:0x%1").arg(custom_mode, 0, 16);
    }

    // The table order fixes the word order: manual input and stabilize together read "Manual
    // Stabilize", however the bits are numbered.
    static const struct {
        uint8_t     flag;
        const char* name;
    } flagNames[] = {
        { MAV_MODE_FLAG_MANUAL_INPUT_ENABLED, "Manual" },
        { MAV_MODE_FLAG_STABILIZE_ENABLED,    "Stabilize" },
        { MAV_MODE_FLAG_GUIDED_ENABLED,       "Guided" },
        { MAV_MODE_FLAG_AUTO_ENABLED,         "Auto" },
        { MAV_MODE_FLAG_TEST_ENABLED,         "Test" },
    };
    QStringList names;
    for (const auto& entry : flagNames) {
        if (base_mode & entry.flag) {
            names.append(QString::fromLatin1(entry.name));
        }
    }
    return names.join(QLatin1Char(' '));
}

// Both outputs are left untouched, so a caller must look at the false result before using them.
bool FirmwarePlugin::setFlightMode(const QString& flightMode, uint8_t* base_mode, uint32_t* custom_mode)
{
    Q_UNUSED(flightMode)
    Q_UNUSED(base_mode)
    Q_UNUSED(custom_mode)
    qCWarning(FirmwarePluginLog) << "FirmwarePlugin::setFlightMode called on base class, not supported";
    return false;
}

// Shared by the guided action defaults below. Without an application object there is nowhere to
// show the text, and the call does nothing.
void FirmwarePlugin::_notSupported()
{
    if (VntApplication* app = vntApp()) {
        app->showAppMessage(guidedModeNotSupportedText());
    }
}

// These defaults send nothing to the vehicle and return no failure; the message is the only sign
// that the action did not happen.
void FirmwarePlugin::setGuidedMode(Vehicle*, bool)                            { _notSupported(); }
void FirmwarePlugin::pauseVehicle(Vehicle*)                                   { _notSupported(); }
void FirmwarePlugin::guidedModeRTL(Vehicle*, bool)                            { _notSupported(); }
void FirmwarePlugin::guidedModeLand(Vehicle*)                                 { _notSupported(); }
void FirmwarePlugin::guidedModeTakeoff(Vehicle*, double)                      { _notSupported(); }
void FirmwarePlugin::startMission(Vehicle*)                                   { _notSupported(); }
void FirmwarePlugin::guidedModeGotoLocation(Vehicle*, const QGeoCoordinate&)  { _notSupported(); }
void FirmwarePlugin::guidedModeChangeAltitude(Vehicle*, double, bool)         { _notSupported(); }

void FirmwarePlugin::parameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    Q_UNUSED(metaDataFile)
    majorVersion = -1;
    minorVersion = -1;
}

// Takes a vehicle class, not just any MAV_TYPE: a hexarotor's own type is not among the cases, so
// it would only log a warning and return a null string. It has to be reduced to its class, the
// quadrotor, beforehand.
QString FirmwarePlugin::missionCommandOverrides(VehicleClass_t vehicleClass) const
{
    // Vehicle classes are the MAV_TYPE values that stand for a class.
    switch (vehicleClass) {
    case MAV_TYPE_GENERIC:       return QStringLiteral(":/json/MavCmdInfoCommon.json");
    case MAV_TYPE_FIXED_WING:    return QStringLiteral(":/json/MavCmdInfoFixedWing.json");
    case MAV_TYPE_QUADROTOR:     return QStringLiteral(":/json/MavCmdInfoMultiRotor.json");
    case MAV_TYPE_GROUND_ROVER:  return QStringLiteral(":/json/MavCmdInfoRover.json");
    case MAV_TYPE_SUBMARINE:     return QStringLiteral(":/json/MavCmdInfoSub.json");
    case MAV_TYPE_VTOL_QUADROTOR: return QStringLiteral(":/json/MavCmdInfoVTOL.json");
    default:
        qCWarning(FirmwarePluginLog) << "FirmwarePlugin::missionCommandOverrides called with bad VehicleClass_t:" << vehicleClass;
        return QString();
    }
}

const FirmwarePlugin::remapParamNameMajorVersionMap_t& FirmwarePlugin::paramNameRemapMajorVersionMap() const
{
    // Static because the method returns a reference, which would dangle if the map were a plain
    // local.
    static const remapParamNameMajorVersionMap_t empty;
    return empty;
}

QString FirmwarePlugin::vehicleImageOpaque(const Vehicle*) const
{
    return QStringLiteral("/qmlimages/vehicleArrowOpaque.svg");
}

QString FirmwarePlugin::vehicleImageOutline(const Vehicle*) const
{
    return QStringLiteral("/qmlimages/vehicleArrowOutline.svg");
}

QString FirmwarePlugin::vehicleImageCompass(const Vehicle*) const
{
    return QStringLiteral("/qmlimages/compassInstrumentArrow.svg");
}

const QVariantList& FirmwarePlugin::toolIndicators(const Vehicle*)
{
    // Filled once per plugin and then reused. The vehicle is ignored, so a subclass whose list
    // depends on the vehicle needs its own override.
    if (_toolIndicatorList.isEmpty()) {
        static const char* const indicators[] = {
            "qrc:/toolbar/MessageIndicator.qml",
            "qrc:/toolbar/GPSIndicator.qml",
            "qrc:/toolbar/GPSIndicator2.qml",
            "qrc:/toolbar/TelemetryRSSIIndicator.qml",
            "qrc:/toolbar/BatteryIndicator.qml",
            "qrc:/toolbar/PhotoControl.qml",
        };
        for (const char* indicator : indicators) {
            _toolIndicatorList.append(QVariant::fromValue(QUrl::fromUserInput(QString::fromLatin1(indicator))));
        }
    }
    return _toolIndicatorList;
}

const QVariantList& FirmwarePlugin::modeIndicators(const Vehicle*)
{
    if (_modeIndicatorList.isEmpty()) {
        _modeIndicatorList.append(QVariant::fromValue(QUrl::fromUserInput(QStringLiteral("qrc:/toolbar/MultiVehicleSelector.qml"))));
    }
    return _modeIndicatorList;
}

const QVariantList& FirmwarePlugin::cameraList(const Vehicle*)
{
    QVariantList& list = builtInCameraList();
    // The first plugin to ask creates the cameras and becomes their parent; later callers, other
    // plugins included, get the same list without owning anything in it.
    if (list.isEmpty()) {
        const QList<CameraMetaData*> cameras = CameraMetaData::builtInCameras(this);
        for (CameraMetaData* camera : cameras) {
            list.append(QVariant::fromValue(camera));
        }
        // The cameras are this plugin's children. Should it go before the
        // process does (the manager deletes its generic plugin), the list
        // must not keep pointing at them: it is emptied and built again by
        // the next caller.
        connect(this, &QObject::destroyed, []() { builtInCameraList().clear(); });
    }
    return list;
}

VntCameraManager* FirmwarePlugin::createCameraManager(Vehicle* vehicle)
{
    return new VntCameraManager(vehicle);
}

VntCameraControl* FirmwarePlugin::createCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle,
                                                      int compID, QObject* parent)
{
    return new VntCameraControl(info, vehicle, compID, parent);
}

void FirmwarePlugin::batteryData(Vehicle*, int& capacity, double& hoverCurrent, double& cruiseCurrent)
{
    // Writes each output, so callers read zeros rather than whatever their variables held before.
    capacity      = 0;
    hoverCurrent  = 0;
    cruiseCurrent = 0;
}

bool FirmwarePlugin::hasGimbal(Vehicle*, bool& rollSupported, bool& pitchSupported, bool& yawSupported)
{
    // The three outputs are cleared along with the false result, so reading them without checking
    // the result still gives no supported axis.
    rollSupported  = false;
    pitchSupported = false;
    yawSupported   = false;
    return false;
}

//-----------------------------------------------------------------------------
// Latest stable firmware

void FirmwarePlugin::checkIfIsLatestStable(Vehicle* vehicle)
{
    // The address comes from the vehicle's firmware; an empty one ends the check before a
    // downloader is created.
    const QString url = _getLatestVersionFileUrl(vehicle);
    qCDebug(FirmwarePluginLog) << "Downloading" << url;
    if (url.isEmpty()) {
        // A firmware without a release file: nothing to look up.
        return;
    }

    // Parented to the plugin, so a download still running when the plugin is destroyed goes with
    // it.
    auto* downloader = new VntFileDownload(this);
    // The vehicle may be deleted before the file arrives; the guarded pointer
    // turns null then and the late answer is dropped.
    const QPointer<Vehicle> guardedVehicle(vehicle);
    // The plugin is the context object, so the connection ends with it and the captured this
    // cannot be used afterwards. The strings are taken by value, which gives the handler
    // modifiable copies to pass on by reference.
    connect(downloader, &VntFileDownload::downloadComplete, this,
            [this, downloader, guardedVehicle](QString remoteFile, QString localFile, QString errorMsg) {
                if (!errorMsg.isEmpty()) {
                    qCDebug(FirmwarePluginLog) << "Failed to download the latest fw version file. Error: " << errorMsg;
                } else if (guardedVehicle.isNull()) {
                    qCDebug(FirmwarePluginLog) << "Latest version file arrived after its vehicle was removed";
                } else {
                    _versionFileDownloadFinished(remoteFile, localFile, guardedVehicle.data());
                }
                // Deferred because this runs inside the downloader's own signal; deleting it here
                // directly would destroy the sender while it is still emitting.
                downloader->deleteLater();
            });
    if (!downloader->download(url)) {
        // No completion will ever come: do not keep the downloader until the plugin goes.
        downloader->deleteLater();
    }
}

void FirmwarePlugin::_versionFileDownloadFinished(QString& remoteFile, QString& localFile, Vehicle* vehicle)
{
    qCDebug(FirmwarePluginLog) << "Download complete" << remoteFile << localFile;

    QFile versionFile(localFile);
    if (!versionFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(FirmwarePluginLog) << "Error opening downloaded version file.";
        return;
    }
    QTextStream stream(&versionFile);
    const QString versionText = stream.readAll();

    // The pattern comes from versionRegex(), so each firmware decides how its file is read. It
    // must have a capture group around the version, since group 1 is used below.
    const QRegularExpression regex(versionRegex());
    const QRegularExpressionMatch match = regex.match(versionText);
    qCDebug(FirmwarePluginLog) << "Looking for version number...";
    if (!match.hasMatch()) {
        qCWarning(FirmwarePluginLog) << "Unable to parse version info from file" << remoteFile;
        return;
    }

    // Group 1 is the bare version; versionCompare needs it in three parts, such as "4.1.0".
    const QString latestVersion = match.captured(1);
    qCDebug(FirmwarePluginLog) << "Latest stable version = " << latestVersion;

    // The result only reaches the log; nothing is shown to the user.
    if (vehicleInt(vehicle, "firmwareVersionType") == FIRMWARE_VERSION_TYPE_OFFICIAL
            && versionCompare(vehicle, latestVersion) < 0) {
        // Reached for official builds only. A vehicle on 4.0.3 with 4.1.0 as the latest compares
        // as -1 and is logged here; one on 4.1.0 gives 0 and is not.
        qCDebug(FirmwarePluginLog) << "Vehicle runs an older release than" << latestVersion;
    }
}

//-----------------------------------------------------------------------------
// Version comparison

int FirmwarePlugin::versionCompare(int vehicleMajor, int vehicleMinor, int vehiclePatch, int major, int minor, int patch)
{
    // Tuples compare major first, then minor, then patch, each as a number. A vehicle on 3.10.0
    // against 3.9.5 is therefore newer, since 10 is above 9, which a comparison of the texts would
    // get wrong.
    const auto vehicleVersion = std::make_tuple(vehicleMajor, vehicleMinor, vehiclePatch);
    const auto given          = std::make_tuple(major, minor, patch);
    if (given == vehicleVersion) {
        return 0;
    }
    // The sign is seen from the vehicle: 1 means it runs a newer version than the given one, -1 an
    // older one.
    return given < vehicleVersion ? 1 : -1;
}

int FirmwarePlugin::versionCompare(int vehicleMajor, int vehicleMinor, int vehiclePatch, const QString& compare)
{
    // The text needs exactly three parts. "3.6" splits into two and returns -1, the same value as
    // for an older vehicle, so callers should pass the patch number even when it is 0.
    const QStringList parts = compare.split(QLatin1Char('.'));
    if (parts.size() != 3) {
        qCWarning(FirmwarePluginLog) << "Error parsing version number: wrong format";
        return -1;
    }
    // A part that is no number reads as 0.
    return versionCompare(vehicleMajor, vehicleMinor, vehiclePatch,
                          parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

int FirmwarePlugin::versionCompare(Vehicle* vehicle, const QString& compare)
{
    // Fetches the three numbers from the vehicle and leaves the parsing of the text to the
    // overload above.
    return versionCompare(vehicleInt(vehicle, "firmwareMajorVersion"), vehicleInt(vehicle, "firmwareMinorVersion"),
                          vehicleInt(vehicle, "firmwarePatchVersion"), compare);
}

int FirmwarePlugin::versionCompare(Vehicle* vehicle, int major, int minor, int patch)
{
    // A null vehicle is allowed here and counts as 0.0.0, as the property helper handles it.
    return versionCompare(vehicleInt(vehicle, "firmwareMajorVersion"), vehicleInt(vehicle, "firmwareMinorVersion"),
                          vehicleInt(vehicle, "firmwarePatchVersion"), major, minor, patch);
}

//-----------------------------------------------------------------------------
// Follow-me

void FirmwarePlugin::sendGCSMotionReport(Vehicle* vehicle, GCSMotionReport& motionReport, uint8_t estimationCapabilities)
{
    VntApplication*  app      = vntApp();
    MAVLinkProtocol* protocol = app && app->toolbox() ? app->toolbox()->mavlinkProtocol() : nullptr;
    VehicleLinkManager* links = vehicle ? vehicle->vehicleLinkManager() : nullptr;
    // The link manager only hands out a weak reference; locking it keeps the link alive until the
    // message has been sent, even if it is dropped elsewhere meanwhile.
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    // These two checks cover all the pointers used below: a protocol implies an application, and a
    // link implies a vehicle.
    if (!link || !protocol) {
        return;
    }

    // Zero-initialised, so the fields not assigned below, such as vel[2] and position_cov[1], go
    // out as 0 instead of stack contents.
    mavlink_follow_target_t follow{};
    follow.timestamp        = static_cast<uint64_t>(app->uptimeMsecs());
    follow.est_capabilities = estimationCapabilities;
    // Latitude and longitude are copied unscaled, so the report must already hold them as degrees
    // times 1e7, the unit of FOLLOW_TARGET.
    follow.lat              = motionReport.latInt;
    follow.lon              = motionReport.lonInt;
    follow.alt              = static_cast<float>(motionReport.altMetersAMSL);
    follow.vel[0]           = static_cast<float>(motionReport.vxMetersPerSec);
    follow.vel[1]           = static_cast<float>(motionReport.vyMetersPerSec);
    follow.position_cov[0]  = static_cast<float>(motionReport.pos_std_dev[0]);
    follow.position_cov[2]  = static_cast<float>(motionReport.pos_std_dev[2]);

    mavlink_message_t message;
    // Encoded for the channel of the link it is sent on, because MAVLink keeps the sequence number
    // and protocol version per channel.
    mavlink_msg_follow_target_encode_chan(static_cast<uint8_t>(protocol->getSystemId()),
                                          static_cast<uint8_t>(protocol->getComponentId()),
                                          link->mavlinkChannel(), &message, &follow);
    vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}

//-----------------------------------------------------------------------------
// Blocking helpers of the guided actions

bool FirmwarePlugin::_armVehicleAndWait(Vehicle* vehicle)
{
    // An armed vehicle succeeds at once and no command is queued.
    if (vehicle->armed()) {
        return true;
    }

    // The 1.0 asks for arming; 0 would disarm. Error display is off, so the caller learns of a
    // failure from the false result.
    vehicle->queueCommand(vehicle->defaultComponentId(), MAV_CMD_COMPONENT_ARM_DISARM, false /* showError */, 1.0f);

    // Events run during the wait and may delete the vehicle. The guarded pointer then turns null,
    // where the raw one would dangle.
    const QPointer<Vehicle> guarded(vehicle);
    // Ten rounds of 500 sleeps of 1 ms, so a vehicle that does not arm holds the caller for at
    // least 5 seconds. The armed state is looked at once per round, about every half second.
    for (int i = 0; i < 10; i++) {
        if (guarded.isNull()) {
            return false;
        }
        if (guarded->armed()) {
            return true;
        }
        for (int j = 0; j < 500; j++) {
            QThread::msleep(1);
            // Keeps the interface and queued signals on this thread served during the wait.
            // Handlers can therefore run in the middle of this method, including ones that start
            // another action.
            QCoreApplication::processEvents();
        }
    }
    return false;
}

bool FirmwarePlugin::_setFlightModeAndWait(Vehicle* vehicle, const QString& flightMode)
{
    // The vehicle's flightMode property is this plugin's text for its last
    // reported base and custom mode; writing it asks the vehicle to switch.
    const QPointer<Vehicle> guarded(vehicle);
    // Goes through the guarded pointer, so after the vehicle is gone it yields an empty text
    // instead of touching freed memory.
    const auto currentMode = [&guarded]() { return vehicleProperty(guarded.data(), "flightMode").toString(); };

    if (currentMode() == flightMode) {
        return true;
    }
    // Needed because setProperty on an undeclared name would silently create a dynamic property:
    // the text would then read back as the requested mode without the vehicle having switched.
    if (vehicle->metaObject()->indexOfProperty("flightMode") < 0) {
        qCWarning(FirmwarePluginLog) << "_setFlightModeAndWait: the vehicle cannot switch flight modes";
        return false;
    }

    // Remembered so that the tries stop if the vehicle arms or disarms meanwhile, as the request
    // was made for the earlier state.
    const bool armedAtStart = vehicle->armed();
    // Up to three requests, about one second apart, so a vehicle that does not switch holds the
    // caller for some 3 seconds before false is returned.
    for (int tryCount = 0; tryCount < 3; tryCount++) {
        if (guarded.isNull() || guarded->armed() != armedAtStart) {
            return false;
        }
        guarded->setProperty("flightMode", flightMode);
        if (currentMode() == flightMode) {
            return true;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 1000) {
            // Handles pending events for up to about 50 ms at a time, so the elapsed time and the
            // vehicle's existence are checked between batches.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (guarded.isNull()) {
                return false;
            }
        }
    }
    return false;
}
