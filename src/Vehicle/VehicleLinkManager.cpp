#include "VehicleLinkManager.h"
#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(VehicleLinkManagerLog, "VehicleLinkManagerLog")

namespace {

constexpr uint32_t radioStatusMessageId = 109;

} // namespace

VehicleLinkManager::VehicleLinkManager(Vehicle* vehicle, LinkManager* linkManager)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _linkManager(linkManager)
{
}

VehicleLinkManager::~VehicleLinkManager()
{
    // A vehicle deleted with links still attached lets go of them, so that
    // links no other vehicle uses disconnect as they would have otherwise.
    const QList<LinkRecord> records = _rgLinkInfo;
    for (const LinkRecord& record : records) {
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
    if (_linkIndex(link) == -1) {
        _addLink(link);
    }
}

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
    if (!sharedLink) {
        qCDebug(VehicleLinkManagerLog) << "_addLink stale link" << static_cast<void*>(link);
        return;
    }

    qCDebug(VehicleLinkManagerLog) << "_addLink:" << _vehicle->id() << static_cast<void*>(link);

    link->addVehicleReference();

    LinkRecord record;
    record.link = sharedLink;
    _rgLinkInfo.append(record);

    _updatePrimaryLink();

    connect(link, &LinkInterface::disconnected, this, &VehicleLinkManager::_linkDisconnected);

    emit linkNamesChanged();
}

void VehicleLinkManager::_removeLink(LinkInterface* link)
{
    const int index = _linkIndex(link);
    if (index == -1) {
        qCWarning(VehicleLinkManagerLog) << "_removeLink called with link which is not in the list";
        return;
    }

    qCDebug(VehicleLinkManagerLog) << "_removeLink:" << _vehicle->id() << static_cast<void*>(link);

    if (_primaryLink.lock().get() == link) {
        _primaryLink.reset();
        emit primaryLinkChanged();
    }

    disconnect(link, &LinkInterface::disconnected, this, &VehicleLinkManager::_linkDisconnected);

    // Keep the link alive until control is back in the event loop: this may
    // run inside the link's own disconnected signal, and the record may hold
    // the last reference.
    const SharedLinkInterfacePtr keepAlive = _rgLinkInfo[index].link;
    QMetaObject::invokeMethod(this, [keepAlive]() {}, Qt::QueuedConnection);

    // The last vehicle letting go makes the link disconnect itself.
    link->removeVehicleReference();

    _rgLinkInfo.removeAt(index);
    emit linkNamesChanged();
}

void VehicleLinkManager::_linkDisconnected()
{
    auto* link = qobject_cast<LinkInterface*>(sender());
    if (!link) {
        return;
    }

    _removeLink(link);
    _updatePrimaryLink();
    if (_rgLinkInfo.isEmpty()) {
        qCDebug(VehicleLinkManagerLog) << "All links removed. Closing down Vehicle.";
        emit allLinksRemoved(_vehicle);
    }
}

void VehicleLinkManager::closeVehicle()
{
    const QList<LinkRecord> records = _rgLinkInfo;
    for (const LinkRecord& record : records) {
        _removeLink(record.link.get());
    }
    _rgLinkInfo.clear();
    emit allLinksRemoved(_vehicle);
}

bool VehicleLinkManager::_isHighLatency(const SharedLinkInterfacePtr& link)
{
    const SharedLinkConfigurationPtr config = link ? link->configuration() : SharedLinkConfigurationPtr();
    return config && config->isHighLatency();
}

SharedLinkInterfacePtr VehicleLinkManager::_bestActivePrimaryLink() const
{
    // A normal link first, then a high-latency one; the current high-latency
    // primary link is kept rather than swapped for another high-latency link.
    for (const LinkRecord& record : _rgLinkInfo) {
        if (!record.commLost && record.link->configuration() && !_isHighLatency(record.link)) {
            return record.link;
        }
    }

    const SharedLinkInterfacePtr primary = _primaryLink.lock();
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

bool VehicleLinkManager::_updatePrimaryLink()
{
    const SharedLinkInterfacePtr primary = _primaryLink.lock();
    const int primaryIndex = primary ? _linkIndex(primary.get()) : -1;

    // A live, normal primary link stays primary.
    if (primaryIndex != -1 && !_rgLinkInfo[primaryIndex].commLost && !_isHighLatency(primary)) {
        return false;
    }

    const SharedLinkInterfacePtr best = _bestActivePrimaryLink();
    if ((primaryIndex != -1 && !best) || best == primary) {
        return false;
    }

    _primaryLink = best;
    emit primaryLinkChanged();
    return true;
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
        names.append(config ? config->name() : QString());
    }
    return names;
}
