/*
 * Keeps the links a vehicle is heard on, chooses the primary one and tracks the loss and return of
 * communication. A message on an unknown link adds a record, one on a known link restarts its
 * timer, and a periodic check marks links that stayed silent too long as lost. Additions, losses
 * and returns lead to _updatePrimaryLink, which changes the primary link only when it has to. A
 * record holds a shared pointer and one vehicle reference, given back in _removeLink or the
 * destructor. allLinksRemoved reports that the vehicle has no links left.
 */
#include "VehicleLinkManager.h"
#include "AudioOutput.h"
#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "LogReplayLink.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SerialLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "mavlink_msg_command_long.h"

VNT_LOGGING_CATEGORY(VehicleLinkManagerLog, "VehicleLinkManagerLog")

namespace {

constexpr uint32_t radioStatusMessageId = 109;

} // namespace

VehicleLinkManager::VehicleLinkManager(Vehicle* vehicle, LinkManager* linkManager)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _linkManager(linkManager)
{
    // Only set up here: _addLink starts the timer with the first link and _removeLink stops it
    // with the last.
    _commLostCheckTimer.setSingleShot(false);
    _commLostCheckTimer.setInterval(commLostCheckIntervalMsecs);
    connect(&_commLostCheckTimer, &QTimer::timeout, this, &VehicleLinkManager::_commLostCheck);
    // A change of the names also changes what the statuses line up with.
    connect(this, &VehicleLinkManager::linkNamesChanged, this, &VehicleLinkManager::linkStatusesChanged);
}

VehicleLinkManager::~VehicleLinkManager()
{
    // A vehicle deleted with links still attached lets go of them, so that
    // links no other vehicle uses disconnect as they would have otherwise.
    const QList<LinkRecord> records = _rgLinkInfo;
    for (const LinkRecord& record : records) {
        // Comes before the reference is dropped, which may make the link disconnect:
        // _linkDisconnected must not run while this object is being destroyed.
        disconnect(record.link.get(), &LinkInterface::disconnected, this, &VehicleLinkManager::_linkDisconnected);
        record.link->removeVehicleReference();
    }
}

void VehicleLinkManager::mavlinkMessageReceived(LinkInterface* link, uint32_t messageId)
{
    // Radios send RADIO_STATUS under their own system id: no sign of the vehicle.
    if (messageId == radioStatusMessageId) {
        return;
    }
    const int index = _linkIndex(link);
    if (index == -1) {
        _addLink(link);
        return;
    }
    LinkRecord& record = _rgLinkInfo[index];
    // High-latency links send too rarely for a silence limit, so no timer runs for them and
    // _commLostCheck passes over them.
    if (!_isHighLatency(record.link)) {
        record.heartbeatTimer.restart();
    }
    if (record.commLost) {
        _commRegainedOnLink(index);
    }
}

// Gives -1 for a link that is not in the list. Only addresses are compared; the pointer passed in
// is not dereferenced.
int VehicleLinkManager::_linkIndex(const LinkInterface* link) const
{
    for (int i = 0; i < _rgLinkInfo.count(); i++) {
        if (_rgLinkInfo[i].link.get() == link) {
            return i;
        }
    }
    return -1;
}

void VehicleLinkManager::_addLink(LinkInterface* link)
{
    if (_linkIndex(link) != -1) {
        qCWarning(VehicleLinkManagerLog) << "_addLink call with link which is already in the list";
        return;
    }

    SharedLinkInterfacePtr sharedLink = _linkManager ? _linkManager->sharedLinkInterfacePointerForLink(link, false)
                                                     : SharedLinkInterfacePtr();
    // Without a shared pointer the call ends before link is dereferenced, as the raw pointer may
    // belong to a link that is already gone. No reference has been taken by then, so there is none
    // to give back.
    if (!sharedLink) {
        qCDebug(VehicleLinkManagerLog) << "_addLink stale link" << static_cast<void*>(link);
        return;
    }

    qCDebug(VehicleLinkManagerLog) << "_addLink:" << _vehicle->id() << static_cast<void*>(link);

    link->addVehicleReference();

    LinkRecord record;
    record.link = sharedLink;
    if (!_isHighLatency(sharedLink)) {
        record.heartbeatTimer.start();
    }
    // Has to be in the list before _updatePrimaryLink runs, since that chooses among the records.
    // This is how a vehicle's first link can become primary at once.
    _rgLinkInfo.append(record);

    _updatePrimaryLink();

    connect(link, &LinkInterface::disconnected, this, &VehicleLinkManager::_linkDisconnected);

    emit linkNamesChanged();

    if (_rgLinkInfo.count() == 1) {
        _commLostCheckTimer.start();
    }
}

void VehicleLinkManager::_removeLink(LinkInterface* link)
{
    const int index = _linkIndex(link);
    if (index == -1) {
        qCWarning(VehicleLinkManagerLog) << "_removeLink called with link which is not in the list";
        return;
    }

    qCDebug(VehicleLinkManagerLog) << "_removeLink:" << _vehicle->id() << static_cast<void*>(link);

    // Only cleared here, with no successor chosen: _linkDisconnected does that afterwards, while
    // closeVehicle leaves the vehicle without a primary link.
    if (_primaryLink.lock().get() == link) {
        _primaryLink.reset();
        emit primaryLinkChanged();
    }

    // Must come before removeVehicleReference: a disconnect set off by that call would otherwise
    // enter _linkDisconnected and remove the same record while this removal is still under way.
    disconnect(link, &LinkInterface::disconnected, this, &VehicleLinkManager::_linkDisconnected);

    // Keep the link alive until control is back in the event loop: this may
    // run inside the link's own disconnected signal, and the record may hold
    // the last reference.
    const SharedLinkInterfacePtr keepAlive = _rgLinkInfo[index].link;
    // The lambda does nothing when it runs. Its captured copy of the pointer is what counts, as it
    // lives until the queued event has been handled.
    QMetaObject::invokeMethod(this, [keepAlive]() {}, Qt::QueuedConnection);

    // The last vehicle letting go makes the link disconnect itself.
    link->removeVehicleReference();

    // Removed first, so that the names announced are the ones left.
    _rgLinkInfo.removeAt(index);
    emit linkNamesChanged();

    if (_rgLinkInfo.isEmpty()) {
        _commLostCheckTimer.stop();
    }
}

void VehicleLinkManager::_linkDisconnected()
{
    // The link is known only through sender(), which is null if this is called directly and not by
    // a signal.
    auto* link = qobject_cast<LinkInterface*>(sender());
    if (!link) {
        return;
    }

    _removeLink(link);
    // Follows the removal, so that the link just gone cannot be chosen again. If no link is left,
    // the empty choice equals the empty primary and nothing changes.
    _updatePrimaryLink();
    if (_rgLinkInfo.isEmpty()) {
        qCDebug(VehicleLinkManagerLog) << "All links removed. Closing down Vehicle.";
        // Comes last, because a receiver may end the vehicle, and this object is the vehicle's
        // child.
        emit allLinksRemoved(_vehicle);
    }
}

void VehicleLinkManager::closeVehicle()
{
    // The loop walks a copy because _removeLink shortens _rgLinkInfo. The signal at the end goes
    // out even if there was no link to remove.
    const QList<LinkRecord> records = _rgLinkInfo;
    for (const LinkRecord& record : records) {
        _removeLink(record.link.get());
    }
    _rgLinkInfo.clear();
    emit allLinksRemoved(_vehicle);
}

// A link without a configuration counts as not high-latency. Callers that need a proven normal
// link therefore test the configuration too, as the second pass of _bestActivePrimaryLink does.
bool VehicleLinkManager::_isHighLatency(const SharedLinkInterfacePtr& link)
{
    const SharedLinkConfigurationPtr config = link ? link->configuration() : SharedLinkConfigurationPtr();
    return config && config->isHighLatency();
}

SharedLinkInterfacePtr VehicleLinkManager::_bestActivePrimaryLink() const
{
    // A USB cable straight to the flight controller first, then a normal
    // link, then a high-latency one; the current high-latency primary link is
    // kept rather than swapped for another high-latency link.
    for (const LinkRecord& record : _rgLinkInfo) {
        if (record.commLost) {
            continue;
        }
        const SharedLinkConfigurationPtr config = record.link->configuration();
        auto* serialConfig = qobject_cast<SerialConfiguration*>(config.get());
        if (serialConfig && serialConfig->usbDirect() && qobject_cast<SerialLink*>(record.link.get())) {
            return record.link;
        }
    }
    for (const LinkRecord& record : _rgLinkInfo) {
        if (!record.commLost && record.link->configuration() && !_isHighLatency(record.link)) {
            return record.link;
        }
    }

    const SharedLinkInterfacePtr primary = _primaryLink.lock();
    // commLost is not looked at here, since _commLostCheck does not mark high-latency links as
    // lost.
    if (primary && _isHighLatency(primary)) {
        return primary;
    }

    for (const LinkRecord& record : _rgLinkInfo) {
        if (!record.commLost && _isHighLatency(record.link)) {
            return record.link;
        }
    }
    return SharedLinkInterfacePtr();
}

// Returns true only when the primary link has changed, which callers use to announce a switch. A
// better link does not push out a live normal one: a USB link that appears beside a working radio
// link waits until the radio link is lost or removed, and only then does the order in
// _bestActivePrimaryLink apply.
bool VehicleLinkManager::_updatePrimaryLink()
{
    const SharedLinkInterfacePtr primary = _primaryLink.lock();
    const int primaryIndex = primary ? _linkIndex(primary.get()) : -1;

    // A live, normal primary link stays primary.
    if (primaryIndex != -1 && !_rgLinkInfo[primaryIndex].commLost && !_isHighLatency(primary)) {
        return false;
    }

    const SharedLinkInterfacePtr best = _bestActivePrimaryLink();
    // If every link is lost, a primary that is still listed is kept, so the vehicle is not left
    // without one. It can recover in place when messages return.
    if ((primaryIndex != -1 && !best) || best == primary) {
        return false;
    }

    // A high-latency link stops sending its summary when it is no longer
    // primary. Told on that link itself: the command queue would send it on
    // whichever link is primary when its turn comes, which is the new one.
    if (primary && _isHighLatency(primary)) {
        _sendHighLatencyStop(primary.get());
    }

    _primaryLink = best;
    emit primaryLinkChanged();

    // Comes after _primaryLink is set, because the queued command goes out on whichever link is
    // primary at that time.
    if (best && _isHighLatency(best)) {
        _sendHighLatencyControl(true);
    }
    return true;
}

void VehicleLinkManager::_sendHighLatencyStop(LinkInterface* link)
{
    MAVLinkProtocol* protocol = (vntApp() && vntApp()->toolbox()) ? vntApp()->toolbox()->mavlinkProtocol() : nullptr;
    if (!protocol || !link) {
        return;
    }
    mavlink_message_t message;
    // The zeros after the command are the confirmation and the seven parameters. A first parameter
    // of 0 means stop, matching the 0 that _sendHighLatencyControl queues for false. The message
    // is packed for this link's own channel and sent once, with no wait for an answer here.
    mavlink_msg_command_long_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), 190 /* the station's component */,
                                       link->mavlinkChannel(), &message, static_cast<uint8_t>(_vehicle->id()), 1,
                                       mavCmdControlHighLatency, 0, 0, 0, 0, 0, 0, 0, 0);
    _vehicle->sendMessageOnLinkThreadSafe(link, message);
}

void VehicleLinkManager::_sendHighLatencyControl(bool start)
{
    _vehicle->queueCommand(1, mavCmdControlHighLatency, true /* showError */, start ? 1 : 0);
}

void VehicleLinkManager::_commLostCheck()
{
    // Switching detection off only stops new losses from being marked: a link already marked lost
    // still recovers through mavlinkMessageReceived.
    if (!_communicationLostEnabled) {
        return;
    }

    // A paused replay sends nothing, which is not a loss.
    const SharedLinkInterfacePtr primary = _primaryLink.lock();
    if (primary && primary->isLogReplay()) {
        auto* replay = qobject_cast<LogReplayLink*>(primary.get());
        if (replay && !replay->isPlaying()) {
            return;
        }
    }

    bool linkStatusChange = false;
    for (LinkRecord& record : _rgLinkInfo) {
        if (record.commLost || _isHighLatency(record.link)) {
            continue;
        }
        // A timer that was not started, as for a link that was high-latency when added, is not
        // valid and has no meaningful elapsed time. A silence of exactly the limit does not yet
        // count as a loss.
        if (record.heartbeatTimer.isValid() && record.heartbeatTimer.elapsed() > heartbeatMaxElapsedMsecs) {
            record.commLost  = true;
            linkStatusChange = true;
            // With a single link, its loss is the loss of the whole vehicle, which is dealt with
            // at the end of this method.
            if (_rgLinkInfo.count() > 1) {
                _say(tr("%1Communication lost on %2 link.")
                         .arg(_speechPrefix(), _isPrimary(record.link.get()) ? tr("primary") : tr("secondary")));
            }
        }
    }
    if (linkStatusChange) {
        emit linkStatusesChanged();
    }

    // Runs after the loop, when all overdue links are marked, so it cannot switch to one that ran
    // out in the same pass. If two links run out together, no live one is found, the primary stays
    // and no switch is announced.
    if (_updatePrimaryLink()) {
        const QString switching = tr("%1Switching communication to secondary link.").arg(_speechPrefix());
        _say(switching);
        vntApp()->showAppMessage(switching);
    }

    // Keeps a continuing loss from being announced on each timer tick; _commRegainedOnLink clears
    // the flag.
    if (_communicationLost) {
        return;
    }
    for (const LinkRecord& record : _rgLinkInfo) {
        // One link not marked lost is enough to keep the vehicle connected. A high-latency link,
        // which is not timed, counts as such a link.
        if (!record.commLost) {
            return;
        }
    }
    if (_autoDisconnect) {
        // Ends with allLinksRemoved, whose receivers may end the vehicle, so nothing more is done
        // afterwards.
        closeVehicle();
        return;
    }
    _say(tr("%1Communication lost").arg(_speechPrefix()));
    _communicationLost = true;
    emit communicationLostChanged(true);
}

void VehicleLinkManager::_commRegainedOnLink(int index)
{
    LinkRecord& record = _rgLinkInfo[index];
    // Cleared before _updatePrimaryLink below, which passes over lost links and could not choose
    // this one otherwise.
    record.commLost = false;

    // Worded before the primary link may change, so it names the role the link had so far. If both
    // links were lost and the secondary returns first, it is announced as secondary, and the
    // switch to it follows.
    const QString regained = _rgLinkInfo.count() > 1
        ? tr("%1Communication regained on %2 link")
              .arg(_speechPrefix(), _isPrimary(record.link.get()) ? tr("primary") : tr("secondary"))
        : tr("%1Communication regained").arg(_speechPrefix());

    QString switching;
    if (_updatePrimaryLink()) {
        switching = tr("%1Switching communication to new primary link").arg(_speechPrefix());
    }

    _say(regained);
    if (!switching.isEmpty()) {
        _say(switching);
        vntApp()->showAppMessage(switching);
    }

    emit linkStatusesChanged();

    if (_communicationLost) {
        for (const LinkRecord& other : _rgLinkInfo) {
            if (!other.commLost) {
                _communicationLost = false;
                emit communicationLostChanged(false);
                break;
            }
        }
    }
}

QString VehicleLinkManager::_speechPrefix() const
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    MultiVehicleManager* manager = toolbox ? toolbox->multiVehicleManager() : nullptr;
    // The id is spoken only when there are several vehicles to tell apart. The prefix brings its
    // own trailing space, so vehicle 3 gives "Vehicle 3 Communication lost" and a lone vehicle
    // just "Communication lost".
    if (manager && manager->vehicles()->count() > 1) {
        return tr("Vehicle %1 ").arg(_vehicle->id());
    }
    return QString();
}

void VehicleLinkManager::_say(const QString& text)
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    if (toolbox && toolbox->audioOutput()) {
        toolbox->audioOutput()->say(text.toLower());
    }
}

// A name that matches no link's configuration leaves the primary link as it is. The choice is not
// locked: once the chosen link is lost, _updatePrimaryLink may replace it with a live one.
void VehicleLinkManager::setPrimaryLinkByName(const QString& name)
{
    for (const LinkRecord& record : _rgLinkInfo) {
        const SharedLinkConfigurationPtr config = record.link->configuration();
        if (config && config->name() == name) {
            _primaryLink = record.link;
            emit primaryLinkChanged();
        }
    }
}

void VehicleLinkManager::setCommunicationLostEnabled(bool enabled)
{
    if (enabled != _communicationLostEnabled) {
        _communicationLostEnabled = enabled;
        emit communicationLostEnabledChanged(enabled);
    }
}

void VehicleLinkManager::setAutoDisconnect(bool autoDisconnect)
{
    if (autoDisconnect != _autoDisconnect) {
        _autoDisconnect = autoDisconnect;
        emit autoDisconnectChanged(autoDisconnect);
    }
}

bool VehicleLinkManager::isLogReplayLink() const
{
    // Only the primary link is asked, so the answer is false when there is none, even if other
    // links are listed.
    const SharedLinkInterfacePtr primary = _primaryLink.lock();
    return primary && primary->isLogReplay();
}

bool VehicleLinkManager::primaryLinkIsPX4Flow() const
{
    const SharedLinkInterfacePtr primary = _primaryLink.lock();
    return primary && primary->isPX4Flow();
}

QStringList VehicleLinkManager::linkStatuses() const
{
    QStringList statuses;
    for (const LinkRecord& record : _rgLinkInfo) {
        // A live link gives an empty string and is not left out, so entry i here belongs to entry
        // i of linkNames().
        statuses.append(record.commLost ? tr("Comm Lost") : QString());
    }
    return statuses;
}

QString VehicleLinkManager::primaryLinkName() const
{
    const SharedLinkInterfacePtr primary = _primaryLink.lock();
    const SharedLinkConfigurationPtr config = primary ? primary->configuration() : SharedLinkConfigurationPtr();
    return config ? config->name() : QString();
}

QStringList VehicleLinkManager::linkNames() const
{
    QStringList names;
    for (const LinkRecord& record : _rgLinkInfo) {
        const SharedLinkConfigurationPtr config = record.link->configuration();
        // A link without a configuration still takes its place with an empty name, which keeps the
        // names in step with linkStatuses().
        names.append(config ? config->name() : QString());
    }
    return names;
}
