/*
 * Implements what the kinds of link have in common: the state seen by other threads, the hand-over
 * of outgoing bytes, the MAVLink channel and the count of vehicles using the link. Writers emit an
 * internal signal that ends in the subclass's _writeBytes(), while connected and disconnected
 * drive the state. The channel comes from the link manager and has to go back to it before the
 * link is dropped.
 */
#include "LinkInterface.h"
#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "VntLoggingCategory.h"

#include <QQmlEngine>

VNT_LOGGING_CATEGORY(LinkInterfaceLog, "LinkInterfaceLog")

LinkInterface::LinkInterface(const SharedLinkConfigurationPtr& config, bool isPX4Flow, LinkManager* linkManager)
    : QThread(nullptr)
    , _config(config)
    , _linkManager(linkManager)
    , _isPX4Flow(isPX4Flow)
{
    // The link manager owns links through shared pointers, never QML.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);

    // Queued signals that carry a LinkInterface pointer, such as bytesReceived, need the type
    // registered under this name.
    qRegisterMetaType<LinkInterface*>("LinkInterface*");

    // Direct when the writer runs on the link object's thread, queued otherwise.
    QObject::connect(this, &LinkInterface::_invokeWriteBytes, this, &LinkInterface::_writeBytes);

    // Every kind of link reports its opening and closing by these signals.
    QObject::connect(this, &LinkInterface::connected, this, [this]() { _setState(StateConnected); }, Qt::DirectConnection);
    // Direct delivery sets the state on the emitting thread, before emit returns to the link's
    // code.
    QObject::connect(this, &LinkInterface::disconnected, this, [this]() { _setState(StateDisconnected); }, Qt::DirectConnection);
}

// Each exchange stores the new value and returns the old one in a single atomic step. Comparing
// both values keeps repeats silent, yet a retry that only moves its time, say from 5000 to 9000,
// still emits.
void LinkInterface::_setState(State state, qint64 nextRetryMsecs)
{
    const int    previousState = _state.exchange(state);
    const qint64 previousRetry = _nextRetryMsecs.exchange(nextRetryMsecs);
    if (previousState != state || previousRetry != nextRetryMsecs) {
        emit stateChanged();
    }
}

LinkInterface::~LinkInterface()
{
    // A count left over means some vehicle did not release its use. It is only reported, since the
    // link is already being destroyed.
    if (_vehicleReferenceCount != 0) {
        qCWarning(LinkInterfaceLog) << "~LinkInterface still have vehicle references:" << _vehicleReferenceCount;
    }
    _config.reset();
}

LinkManager* LinkInterface::linkManager() const
{
    return _linkManager;
}

uint8_t LinkInterface::mavlinkChannel() const
{
    if (!mavlinkChannelIsSet()) {
        qCWarning(LinkInterfaceLog) << "mavlinkChannel isSet() == false";
    }
    return _mavlinkChannel;
}

void LinkInterface::writeBytesQueued(const uint8_t* bytes, int length)
{
    if (!bytes || length <= 0) {
        return;
    }
    // The byte array owns a copy, so the caller may reuse its buffer at once even when delivery is
    // queued.
    emit _invokeWriteBytes(QByteArray(reinterpret_cast<const char*>(bytes), length));
}

void LinkInterface::writeBytesQueued(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    emit _invokeWriteBytes(bytes);
}

void LinkInterface::addVehicleReference()
{
    _vehicleReferenceCount++;
}

void LinkInterface::removeVehicleReference()
{
    if (_vehicleReferenceCount == 0) {
        qCWarning(LinkInterfaceLog) << "removeVehicleReference called with no vehicle references";
        return;
    }
    // With two vehicles the count goes from 2 to 1 and the link stays open; the next release
    // reaches 0 and closes it. The check above keeps a surplus release from going to -1.
    if (--_vehicleReferenceCount == 0) {
        disconnect();
    }
}

bool LinkInterface::_allocateMavlinkChannel()
{
    if (mavlinkChannelIsSet()) {
        qCWarning(LinkInterfaceLog) << "_allocateMavlinkChannel already have " << _mavlinkChannel;
        return true;
    }

    // A link without a manager takes the same path as a full channel table: it gets the invalid
    // value and the call fails.
    const uint8_t channel = _linkManager ? _linkManager->allocateMavlinkChannel() : invalidMavlinkChannel;
    if (channel == invalidMavlinkChannel) {
        qCWarning(LinkInterfaceLog) << "_allocateMavlinkChannel failed";
        return false;
    }
    _mavlinkChannel = channel;
    qCDebug(LinkInterfaceLog) << "_allocateMavlinkChannel" << _mavlinkChannel;
    return true;
}

void LinkInterface::_freeMavlinkChannel()
{
    qCDebug(LinkInterfaceLog) << "_freeMavlinkChannel" << _mavlinkChannel;
    if (mavlinkChannelIsSet() && _linkManager) {
        _linkManager->freeMavlinkChannel(_mavlinkChannel);
    }
    _mavlinkChannel = invalidMavlinkChannel;
}
