#include "VehicleReturnHandler.h"

#include "APMFirmwarePlugin.h"
#include "AppSettings.h"
#include "Fact.h"
#include "LinkInterface.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleStaleWatch.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_attitude.h"
#include "mavlink_msg_global_position_int.h"
#include "mavlink_msg_heartbeat.h"
#include "mavlink_msg_system_time.h"

#include <QDeadlineTimer>
#include <QGeoCoordinate>

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

constexpr int requestMessageCommand = 512;   // MAV_CMD_REQUEST_MESSAGE
constexpr int homePositionMessageId    = 242;   // HOME_POSITION

bool stationStartsArduPilotStreams()
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    AppSettings* settings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->appSettings() : nullptr;
    return settings && settings->apmStartMavlinkStreams()->rawValue().toBool();
}

} // namespace

VehicleReturnHandler::VehicleReturnHandler(Vehicle* vehicle, VehicleStaleWatch* staleWatch)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _staleWatch(staleWatch)
    , _clock([]() { return QDeadlineTimer::current().deadline(); })
{
    // The firmware asked for the streams as the vehicle was made.
    _streamsAsked = _clock();
    connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &VehicleReturnHandler::_messageReceived);
    if (VehicleLinkManager* links = vehicle->vehicleLinkManager()) {
        connect(links, &VehicleLinkManager::communicationLostChanged, this, [this](bool lost) { _watch.communicationLost(lost); });
        connect(links, &VehicleLinkManager::primaryLinkChanged, this, &VehicleReturnHandler::_followPrimaryLink);
        _followPrimaryLink();
    }
    if (_staleWatch) {
        // Heartbeats without the attitude that came before: the vehicle lost
        // its stream set-up (a restart quicker than the lost-link time-out).
        connect(_staleWatch, &VehicleStaleWatch::staleGroupsChanged, this, [this]() {
            _watch.streamsStopped(_staleWatch->isStale(QStringLiteral("attitude")));
        });
    }
}

void VehicleReturnHandler::setClock(Clock clock)
{
    _clock         = std::move(clock);
    _streamsAsked  = _clock();
    _lastTelemetry = never;
    _lastSetUp     = never;
}

void VehicleReturnHandler::_followPrimaryLink()
{
    QObject::disconnect(_primaryLinkConnection);
    const SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    if (link) {
        // A link that connects again (a TCP link whose peer came back).
        _primaryLinkConnection = connect(link.get(), &LinkInterface::connected, this, [this]() { _watch.linkReconnected(); });
    }
}

void VehicleReturnHandler::_messageReceived(const mavlink_message_t& message)
{
    if (message.compid != _vehicle->defaultComponentId()) {
        return;
    }
    if (!VehicleStaleWatch::groupOf(message.msgid).isEmpty()) {
        _lastTelemetry = _clock();
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:
        _setUpAgainIf(_watch.heartbeat(mavlink_msg_heartbeat_get_system_status(&message)));
        _askStreamsAgainIfSilent();
        break;
    case MAVLINK_MSG_ID_SYSTEM_TIME:
        _setUpAgainIf(_watch.bootTime(message.msgid, mavlink_msg_system_time_get_time_boot_ms(&message)));
        break;
    case MAVLINK_MSG_ID_ATTITUDE:
        _setUpAgainIf(_watch.bootTime(message.msgid, mavlink_msg_attitude_get_time_boot_ms(&message)));
        break;
    case MAVLINK_MSG_ID_GLOBAL_POSITION_INT:
        _setUpAgainIf(_watch.bootTime(message.msgid, mavlink_msg_global_position_int_get_time_boot_ms(&message)));
        break;
    default:
        break;
    }
}

void VehicleReturnHandler::_setUpAgainIf(VehicleReturnWatch::Event event)
{
    if (event == VehicleReturnWatch::Event::None) {
        return;
    }
    const bool restarted = event == VehicleReturnWatch::Event::Restarted;
    if (restarted) {
        // A restarted vehicle sets its home afresh where it stands now: the
        // home it told before is not its home any more, and nothing may take
        // off from it or return to it until the vehicle tells the new one.
        _vehicle->setHomePosition(QGeoCoordinate());
    }
    const qint64 now = _clock();
    if (_lastSetUp != never && now - _lastSetUp < minimumSetUpMsecs) {
        // Set up moments ago (the link came back first): the home asked for
        // then may have been answered from before the restart showed.
        if (restarted) {
            _requestHome();
        }
        return;
    }
    _lastSetUp    = now;
    _streamsAsked = now;
    _setUps++;
    qCDebug(VehicleLog) << "vehicle" << _vehicle->id()
                        << (event == VehicleReturnWatch::Event::Restarted ? "restarted" : "returned")
                        << ": setting up its streams again";
    // A restarted ArduPilot sends only its heartbeat and status until its
    // streams are asked for again.
    if (auto* arduPilot = qobject_cast<APMFirmwarePlugin*>(_vehicle->firmwarePlugin())) {
        if (stationStartsArduPilotStreams()) {
            arduPilot->initializeStreamRates(_vehicle);
        }
    }
    _requestHome();
    emit vehicleReturned();
}

void VehicleReturnHandler::_requestHome()
{
    _vehicle->queueCommand(_vehicle->defaultComponentId(), requestMessageCommand, false, static_cast<float>(homePositionMessageId));
}

void VehicleReturnHandler::_askStreamsAgainIfSilent()
{
    const qint64 now = _clock();
    if (now - _streamsAsked < telemetryWaitMsecs
            || (_lastTelemetry != never && now - _lastTelemetry < telemetryWaitMsecs)) {
        return;
    }
    auto* arduPilot = qobject_cast<APMFirmwarePlugin*>(_vehicle->firmwarePlugin());
    if (!arduPilot || !stationStartsArduPilotStreams()) {
        return;
    }
    _streamsAsked = now;
    _streamRequestsAgain++;
    qCDebug(VehicleLog) << "vehicle" << _vehicle->id() << "sends heartbeats without telemetry: asking for its streams again";
    arduPilot->requestStreams(_vehicle);
}
