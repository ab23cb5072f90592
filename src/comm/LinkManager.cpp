/*
 * Owns the connections of the station, both their saved descriptions and the live links made from
 * them. createConnectedLink() builds a link for a configuration and registers it by role
 * (forwarding, vehicle or RTCM); a link's disconnected signal leads to _linkDisconnected(), which
 * undoes that registration. A one-second timer drives the auto-connect pass, which creates
 * forwarding, UDP and serial board links and keeps the NMEA source up to date. Configurations live
 * in two lists, shared pointers for ownership and a QML model of raw pointers, that must change
 * together. Peers and settings arrive through setToolbox() or the separate setters, so nearly
 * every use tests them for null.
 */
#include "LinkManager.h"
#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "GPSManager.h"
#include "LogReplayLink.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "NTRIPHandler.h"
#include "QmlObjectListModel.h"
#include "RTCMHandler.h"
#include "SerialLink.h"
#include "SettingsManager.h"
#include "TCPLink.h"
#include "UDPLink.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntPositionManager.h"
#include "VntSerialPortInfo.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSettings>
#include <QThread>

#include <utility>

// The dump of each serial port on each pass goes to the verbose category, so that the ordinary one
// stays readable with a pass every second.
VNT_LOGGING_CATEGORY(LinkManagerLog, "LinkManagerLog")
VNT_LOGGING_CATEGORY(LinkManagerVerboseLog, "LinkManagerVerboseLog")

namespace {

// How long the RTCM status stays true after the last correction data was reported.
constexpr int rtcmStatusTimeoutMs  = 2000;
// Sets the timer of the auto-connect pass and also turns the count of waiting passes into
// milliseconds in _updateSerialBoards().
constexpr int autoConnectPeriodMs  = 1000;
constexpr int forwardingNoticeMs   = 4000;

// Compared with the NMEA port setting, which holds either this text or the location of a serial
// port. It has to match the text the setting stores, or UDP input is never chosen.
const char* const nmeaUdpPortChoice = "UDP Port";

// Index 0 gives the group "Link0" under the settings root. Loading and saving both build their
// keys here, as does the clearing of stored passwords, so a change of format orphans what is
// already saved.
QString configurationRoot(int index)
{
    return QStringLiteral("%1/Link%2").arg(QLatin1String(LinkManager::settingsRoot)).arg(index);
}

QString countKey()
{
    return QStringLiteral("%1/count").arg(QLatin1String(LinkManager::settingsRoot));
}

// Turns \\.\COM10 into COM10 for display. Names without the prefix come back unchanged.
QString withoutWindowsDevicePrefix(QString portName)
{
    return portName.remove(QStringLiteral("\\\\.\\"));
}

} // namespace

// Neither timer is started here, and the peers are still null. The manager becomes active only in
// setToolbox(), or in startAutoConnect() for one used without a toolbox.
LinkManager::LinkManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _qmlConfigurations(new QmlObjectListModel(this))
{
    qmlRegisterUncreatableType<LinkManager>("Vantora", 1, 0, "LinkManager", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<LinkConfiguration>("Vantora", 1, 0, "LinkConfiguration", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<LinkInterface>("Vantora", 1, 0, "LinkInterface", QStringLiteral("Reference only"));

    _rtcmStatusTimer.setInterval(rtcmStatusTimeoutMs);
    _rtcmStatusTimer.setSingleShot(false);
    _portListTimer.setInterval(autoConnectPeriodMs);
    _portListTimer.setSingleShot(false);
    connect(&_portListTimer, &QTimer::timeout, this, &LinkManager::_updateAutoConnectLinks);

    connect(&_nmeaSocket, &QUdpSocket::readyRead, &_nmeaSocket, &UdpIODevice::_readAvailableData);
}

// Tears down in the order of dependence. The timers stop first so that no auto-connect pass can
// create a link halfway through, then the correction threads, then the links, and last the NMEA
// device.
LinkManager::~LinkManager()
{
    _portListTimer.stop();
    _rtcmStatusTimer.stop();

    // The correction threads stop before the links they read from go.
    _deleteRtcmHandlers();

    // Links that outlive this manager (held by vehicles) must not call back
    // into it, and no link thread may still run once it is gone.
    const QList<SharedLinkInterfacePtr> links = _rgLinks + _rtcmLinks;
    // The signals to this manager are cut before the link closes, so _linkDisconnected() does not
    // run for these links. That is why both lists are emptied by hand afterwards. The loop works
    // on a copy of the lists that also keeps each link alive until the destructor returns.
    for (const SharedLinkInterfacePtr& link : links) {
        disconnect(link.get(), nullptr, this, nullptr);
        link->disconnect();
    }
    _rgLinks.clear();
    _rtcmLinks.clear();
    ++_linkRemovals;

    // The position manager must not keep reading devices that go away with us.
    _setNmeaDevice(nullptr);
    delete _nmeaPort;
    _nmeaPort = nullptr;
}

// Collects the peers and then starts both timers. The settings have to be available in the toolbox
// by now, since they are fetched only here; without them the timer still runs, but the pass finds
// nothing it may do. A null toolbox leaves peers that were set directly as they are.
void LinkManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    if (toolbox) {
        _mavlinkProtocol     = toolbox->mavlinkProtocol();
        _multiVehicleManager = toolbox->multiVehicleManager();
        _positionManager     = toolbox->vntPositionManager();
        _gpsManager          = toolbox->gpsManager();
        if (SettingsManager* settingsManager = toolbox->settingsManager()) {
            setSettings(settingsManager->appSettings(), settingsManager->autoConnectSettings());
        }
    }

    startAutoConnect();
    connect(&_rtcmStatusTimer, &QTimer::timeout, this, &LinkManager::setRtcmStatusFalse);
    _rtcmStatusTimer.start();
}

void LinkManager::setSettings(AppSettings* appSettings, AutoConnectSettings* autoConnectSettings)
{
    _appSettings         = appSettings;
    _autoConnectSettings = autoConnectSettings;
    // New UDP configurations take their defaults from the same group.
    UDPConfiguration::setDefaultSettings(autoConnectSettings);
}

void LinkManager::setPositionManager(VntPositionManager* positionManager)
{
    _positionManager = positionManager;
}

void LinkManager::setGPSManager(GPSManager* gpsManager)
{
    _gpsManager = gpsManager;
}

void LinkManager::startAutoConnect()
{
    _portListTimer.start();
}

bool LinkManager::_hasActiveVehicle() const
{
    return _multiVehicleManager && _multiVehicleManager->activeVehicle();
}

int LinkManager::_vehicleCount() const
{
    // A missing manager or a missing vehicle list counts as zero, so shutdown() doesn't wait in a
    // manager that was set up without vehicles.
    return _multiVehicleManager && _multiVehicleManager->vehicles() ? _multiVehicleManager->vehicles()->count() : 0;
}

//-----------------------------------------------------------------------------
// Links

void LinkManager::createConnectedLink(LinkConfiguration* config)
{
    // Copy first: a failing connection may change the list.
    const QList<SharedLinkConfigurationPtr> configs = _rgLinkConfigs;
    // QML hands over a raw pointer, while a link must share ownership of its configuration, so the
    // registered shared pointer is looked up first. A configuration that isn't in the list matches
    // nothing and no link is made.
    for (const SharedLinkConfigurationPtr& sharedConfig : configs) {
        if (sharedConfig.get() == config) {
            createConnectedLink(sharedConfig);
        }
    }
}

// Builds the link first and then gives it to exactly one role, tested in the order forwarding,
// MAVLink, video, RTCM. With both mavlinkStream and rtcmStream set, the link becomes a vehicle
// link and the RTCM flag has no effect. Where no role keeps the link, the local pointer is its
// last owner and it is destroyed on return.
bool LinkManager::createConnectedLink(const SharedLinkConfigurationPtr& config)
{
    if (!config) {
        return false;
    }

    SharedLinkInterfacePtr link;
    switch (config->type()) {
    case LinkConfiguration::TypeSerial:
        link = std::make_shared<SerialLink>(config, false, this);
        break;
    case LinkConfiguration::TypeUdp:
        link = std::make_shared<UDPLink>(config, this);
        break;
    case LinkConfiguration::TypeTcp:
        link = std::make_shared<TCPLink>(config, this);
        break;
    case LinkConfiguration::TypeLogReplay:
        link = std::make_shared<LogReplayLink>(config, this);
        break;
    default:
        return false;
    }

    // This test has to come before the flags. A forwarding configuration is recognised by its name
    // and keeps the default mavlinkStream = true, so a later test would register it as a vehicle
    // link and feed its bytes to the vehicle parser.
    if (_isForwardingConfiguration(config.get())) {
        return _createForwardingLink(config, link);
    }
    if (config->mavlinkStream()) {
        return _createMavlinkLink(config, link);
    }
    if (config->videoStream()) {
        // Video links are described only; nothing keeps a live link for them.
        return true;
    }
    if (config->rtcmStream()) {
        return _createRtcmLink(config, link);
    }
    return false;
}

// Registers the link that passes vehicle traffic on to another station. It differs from a vehicle
// link in its receiver, forwardLinkReceiveBytes(), and in having no error message box connected,
// so a peer that cannot be reached doesn't raise one on each auto-connect pass.
bool LinkManager::_createForwardingLink(const SharedLinkConfigurationPtr& config, const SharedLinkInterfacePtr& link)
{
    const QString protocolType = _forwardProtocolTypeSetting();
    // Also stops here when there are no application settings, because the setting then reads as an
    // empty string.
    if (protocolType != QLatin1String("Mavlink") && protocolType != QLatin1String("Json")) {
        return false;
    }
    if (!link->_allocateMavlinkChannel()) {
        qCDebug(LinkManagerLog) << "mavlinkForwardingLink failed to setup mavlink channels";
        return false;
    }

    // Bytes coming back on the forwarding link may be relayed to vehicles: only
    // the configured forwarding peer may send them.
    if (auto udpConfig = qobject_cast<UDPConfiguration*>(config.get())) {
        udpConfig->setReceiveFromTargetsOnly(true);
    }

    // Registration comes before _connect(), since the link may emit signals while it is opening:
    // the manager must already be able to find it in _rgLinks, and the configuration must already
    // point to it.
    _rgLinks.append(link);
    config->setLink(link);
    if (_mavlinkProtocol) {
        connect(link.get(), &LinkInterface::bytesReceived, _mavlinkProtocol, &MAVLinkProtocol::forwardLinkReceiveBytes);
    }
    connect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    if (_mavlinkProtocol) {
        _mavlinkProtocol->resetMetadataForLink(link.get());
        _mavlinkProtocol->setVersion(200);
    }

    if (link->_connect()) {
        const QString notice = tr("Mavlink forwarding link connect success");
        _showIndicatorMessage(forwardingNoticeMs, notice);
        qCDebug(LinkManagerLog) << notice;
        return true;
    }

    // A link that fails to open is taken out by hand, step by step. The steps also hold if a
    // disconnected signal has already removed the link: removing an absent element changes
    // nothing, and a link without a channel gives none back.
    qCDebug(LinkManagerLog) << "mavlinkForwardingLink connect fail !!!!";
    if (_mavlinkProtocol) {
        disconnect(link.get(), &LinkInterface::bytesReceived, _mavlinkProtocol, &MAVLinkProtocol::forwardLinkReceiveBytes);
    }
    disconnect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    config->setLink(nullptr);
    link->_freeMavlinkChannel();
    _rgLinks.removeOne(link);
    ++_linkRemovals;
    return false;
}

// Registers a vehicle link: channel, list entry, configuration, signals, then the connection
// itself. For threaded kinds a true result only means that the attempt has started. If it fails
// later, the news comes through the disconnected signal and _unregisterMavlinkLink() does the
// cleaning up.
bool LinkManager::_createMavlinkLink(const SharedLinkConfigurationPtr& config, const SharedLinkInterfacePtr& link)
{
    if (!link->_allocateMavlinkChannel()) {
        qCWarning(LinkManagerLog) << "Link failed to setup mavlink channels";
        return false;
    }

    _rgLinks.append(link);
    config->setLink(link);
    _connectCommunicationError(link);
    if (_mavlinkProtocol) {
        connect(link.get(), &LinkInterface::bytesReceived, _mavlinkProtocol, &MAVLinkProtocol::receiveBytes);
        connect(link.get(), &LinkInterface::bytesSent, _mavlinkProtocol, &MAVLinkProtocol::logSentBytes);
    }
    connect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    // The per-link protocol data is reset before any byte can arrive, so that counters or parser
    // state from an earlier link don't carry over to this one.
    if (_mavlinkProtocol) {
        _mavlinkProtocol->resetMetadataForLink(link.get());
        _mavlinkProtocol->setVersion(_mavlinkProtocol->getCurrentVersion());
    }

    if (link->_connect()) {
        return true;
    }

    // Mirrors the connections made above. When a signal is added there, it has to be removed here
    // and in _unregisterMavlinkLink() too, because a vehicle may hold the link longer than the
    // manager does.
    _disconnectCommunicationError(link);
    if (_mavlinkProtocol) {
        disconnect(link.get(), &LinkInterface::bytesReceived, _mavlinkProtocol, &MAVLinkProtocol::receiveBytes);
        disconnect(link.get(), &LinkInterface::bytesSent, _mavlinkProtocol, &MAVLinkProtocol::logSentBytes);
    }
    disconnect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    config->setLink(nullptr);
    link->_freeMavlinkChannel();
    _rgLinks.removeOne(link);
    ++_linkRemovals;
    return false;
}

// Opens the single source of correction data. Unlike vehicle links it takes no MAVLink channel and
// goes into _rtcmLinks only once it has opened. The handler is connected beforehand so that the
// first bytes are not missed, but its thread starts only after everything is registered.
bool LinkManager::_createRtcmLink(const SharedLinkConfigurationPtr& config, const SharedLinkInterfacePtr& link)
{
    // One source at a time: the handler members have room for one, and _unregisterRtcmLink()
    // relies on the list holding a single link.
    if (!_rtcmLinks.isEmpty()) {
        qCWarning(LinkManagerLog) << "RTCM stream already exist";
        _showAppMessage(tr("Error: RTCM stream already exist"), tr("Error"));
        return false;
    }

    // A TCP link leads to an NTRIP caster; any other kind carries RTCM frames.
    const bool ntrip = config->type() == LinkConfiguration::TypeTcp;
    QMetaObject::Connection bytesConnection;
    if (ntrip) {
        // A client that is already present, for example one set through setNtripHandler(), is kept
        // and not replaced.
        if (!_ntripHandler) {
            _ntripHandler = new TcpNtripHandler(_toolbox, link.get());
            // The same peers as this manager's (a manager without the toolbox
            // has them set directly).
            _ntripHandler->setLinkManager(this);
            _ntripHandler->setMavlinkProtocol(_mavlinkProtocol);
            _ntripHandler->setMultiVehicleManager(_multiVehicleManager);
            _ntripHandler->setPositionManager(_positionManager.data());
        }
        emit ntripHandlerChanged();
        bytesConnection = connect(link.get(), &LinkInterface::bytesReceived, _ntripHandler, &TcpNtripHandler::ntripRecieveByte);
    } else {
        if (!_rtcmHandler) {
            _rtcmHandler = new RTCMHandler(_toolbox);
        }
        bytesConnection = connect(link.get(), &LinkInterface::bytesReceived, _rtcmHandler, &RTCMHandler::RTCMDataUpdate);
    }

    // Nothing has been registered at this point, so only the byte connection and the handlers have
    // to go. The signal lets the pages drop a client they have just been told about.
    if (!link->_connect()) {
        disconnect(bytesConnection);
        _deleteRtcmHandlers();
        emit ntripHandlerChanged();
        qCWarning(LinkManagerLog) << "RTCM stream open failed";
        _showAppMessage(tr("Error: RTCM stream open failed"), tr("Error"));
        return false;
    }

    // The configuration announces each forwarded batch of corrections, and that keeps the status
    // true for another two seconds.
    connect(config.get(), &LinkConfiguration::RtcmStreamExist, this, &LinkManager::setRtcmStatusTrue);
    connect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    _connectCommunicationError(link);
    _rtcmLinks.append(link);
    config->setLink(link);
    if (ntrip && _ntripHandler) {
        _ntripHandler->start(QThread::TimeCriticalPriority);
    } else if (_rtcmHandler) {
        _rtcmHandler->start(QThread::TimeCriticalPriority);
    }
    qCDebug(LinkManagerLog) << "RTCM stream open successed";
    return true;
}

void LinkManager::_linkDisconnected()
{
    // The sender may already be gone when the signal was queued: find it by
    // address among the links this manager owns before touching it.
    const QObject* senderObject = sender();
    SharedLinkInterfacePtr link;
    bool                   isRtcm = false;
    // Only addresses are compared here, so a pointer to a link that no longer exists is never
    // followed. Copying the shared pointer then keeps the link alive while it is being
    // unregistered.
    for (const SharedLinkInterfacePtr& candidate : qAsConst(_rgLinks)) {
        if (static_cast<const QObject*>(candidate.get()) == senderObject) {
            link = candidate;
            break;
        }
    }
    if (!link) {
        for (const SharedLinkInterfacePtr& candidate : qAsConst(_rtcmLinks)) {
            if (static_cast<const QObject*>(candidate.get()) == senderObject) {
                link   = candidate;
                isRtcm = true;
                break;
            }
        }
    }
    // Reached when a link reports its end a second time after it has been unregistered. Stopping
    // here keeps the clean-up from running twice.
    if (!link) {
        return;
    }

    // Chooses the counterpart of the function that registered the link, so the tests must agree
    // with createConnectedLink(). The RTCM case is decided by the list the link was found in and
    // not by the flags, which may have been edited while the link was open.
    const SharedLinkConfigurationPtr config = link->configuration();
    if (isRtcm) {
        _unregisterRtcmLink(link);
    } else if (config && _isForwardingConfiguration(config.get())) {
        _unregisterForwardingLink(link);
    } else if (config && config->videoStream() && !config->mavlinkStream()) {
        config->setLink(nullptr);
    } else {
        _unregisterMavlinkLink(link);
    }
    _releaseLater(link);
}

// The parameter refers to a shared pointer held by the caller. The link therefore survives its
// removal from the list and may still be used for the log line at the end.
void LinkManager::_unregisterForwardingLink(const SharedLinkInterfacePtr& link)
{
    if (_mavlinkProtocol) {
        disconnect(link.get(), &LinkInterface::bytesReceived, _mavlinkProtocol, &MAVLinkProtocol::forwardLinkReceiveBytes);
    }
    disconnect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    if (link->configuration()) {
        link->configuration()->setLink(nullptr);
    }
    // The channel is returned while the link still knows its number. After this the link reads as
    // having none, so a second release has no effect on a channel that another link may have taken
    // since.
    link->_freeMavlinkChannel();
    ++_linkRemovals;
    if (_rgLinks.removeOne(link)) {
        qCDebug(LinkManagerLog) << "linkDisconnected" << (link->configuration() ? link->configuration()->name() : QString()) << link.use_count();
    } else {
        qCDebug(LinkManagerLog) << "mavlinkForwardingLink disconnected!!!";
    }
}

// Reverses _createMavlinkLink(). The manager's part ends here, but vehicles may still hold the
// link, so it can live on without a channel and without delivering bytes to the protocol.
void LinkManager::_unregisterMavlinkLink(const SharedLinkInterfacePtr& link)
{
    _disconnectCommunicationError(link);
    if (_mavlinkProtocol) {
        disconnect(link.get(), &LinkInterface::bytesReceived, _mavlinkProtocol, &MAVLinkProtocol::receiveBytes);
        disconnect(link.get(), &LinkInterface::bytesSent, _mavlinkProtocol, &MAVLinkProtocol::logSentBytes);
    }
    disconnect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    if (link->configuration()) {
        link->configuration()->setLink(nullptr);
    }
    link->_freeMavlinkChannel();
    _rgLinks.removeOne(link);
    // Moves on in each place where _rgLinks loses links: here, in the forwarding counterpart,
    // after a failed connection and in the destructor. A new path that removes links from that
    // list should advance it as well.
    ++_linkRemovals;
    qCDebug(LinkManagerLog) << "linkDisconnected" << (link->configuration() ? link->configuration()->name() : QString()) << link.use_count();
}

// Cuts the byte flow before retiring the handler, so that no more data reaches one that is about
// to be deleted. For a caster client the member is cleared before the signal is emitted, so a page
// that reads it in response sees null and not the retired object.
void LinkManager::_unregisterRtcmLink(const SharedLinkInterfacePtr& link)
{
    const SharedLinkConfigurationPtr config = link->configuration();
    if (config) {
        disconnect(config.get(), &LinkConfiguration::RtcmStreamExist, this, &LinkManager::setRtcmStatusTrue);
    }
    _disconnectCommunicationError(link);
    disconnect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    if (_ntripHandler) {
        disconnect(link.get(), &LinkInterface::bytesReceived, _ntripHandler, &TcpNtripHandler::ntripRecieveByte);
        _retireHandler(_ntripHandler);
        _ntripHandler = nullptr;
        emit ntripHandlerChanged();
    } else if (_rtcmHandler) {
        disconnect(link.get(), &LinkInterface::bytesReceived, _rtcmHandler, &RTCMHandler::RTCMDataUpdate);
        _retireHandler(_rtcmHandler);
        _rtcmHandler = nullptr;
    }
    qCDebug(LinkManagerLog) << "RTCM handler delete";
    if (config) {
        config->setLink(nullptr);
    }
    // The list holds at most this one link, because _createRtcmLink() refuses a second one, so the
    // first element is the right one to remove.
    if (!_rtcmLinks.isEmpty()) {
        _rtcmLinks.removeFirst();
    }
}

void LinkManager::_deleteRtcmHandlers()
{
    // Each destructor requests the thread's end and waits for it.
    delete _ntripHandler;
    // Both members are set to null because this also runs after a failed open, when the manager
    // lives on and the next attempt tests them to decide whether to create a handler. The retired
    // list holds guarded pointers: a handler that its deferred deletion has already destroyed
    // reads as null, and deleting null does nothing.
    _ntripHandler = nullptr;
    delete _rtcmHandler;
    _rtcmHandler = nullptr;
    for (const QPointer<QThread>& handler : qAsConst(_retiredHandlers)) {
        delete handler.data();
    }
    _retiredHandlers.clear();
}

void LinkManager::_retireHandler(QThread* handler)
{
    // A link may report its end from inside one of the handler's own calls
    // (a write to a caster that has just hung up): delete the handler once
    // that call has returned, or with this manager, whichever comes first.
    handler->requestInterruption();
    // Drops the entries of handlers that have been deleted since, or the list would grow with each
    // reconnection.
    _retiredHandlers.removeAll(nullptr);
    _retiredHandlers.append(handler);
    handler->deleteLater();
}

// Takes ownership of the given client and destroys the previous one. Passing the current client
// again must return early, because the delete below would otherwise destroy the object that is
// about to be stored. Null removes the client.
void LinkManager::setNtripHandler(TcpNtripHandler* handler)
{
    if (handler == _ntripHandler) {
        return;
    }
    // Never leave a replaced client's thread running unowned.
    delete _ntripHandler;
    _ntripHandler = handler;
    emit ntripHandlerChanged();
}

void LinkManager::_releaseLater(const SharedLinkInterfacePtr& link)
{
    // The link may have emitted the signal that brought us here from inside one
    // of its own functions: drop what may be the last reference only once that
    // call has returned.
    SharedLinkInterfacePtr keep = link;
    // The lambda owns a copy, and the event loop releases it after the present call chain has
    // unwound. With the manager as context, an event still pending when the manager goes is
    // discarded together with its reference.
    QMetaObject::invokeMethod(this, [keep]() mutable { keep.reset(); }, Qt::QueuedConnection);
}

SharedLinkInterfacePtr LinkManager::sharedLinkInterfacePointerForLink(const LinkInterface* link, bool ignoreNull) const
{
    // Turns a raw pointer from a signal or from QML into a shared reference by comparing
    // addresses, so the pointer itself may already be stale. RTCM links are not searched. Callers
    // that expect a miss pass ignoreNull to keep the log quiet.
    for (const SharedLinkInterfacePtr& candidate : _rgLinks) {
        if (candidate.get() == link) {
            return candidate;
        }
    }
    if (!ignoreNull) {
        qCWarning(LinkManagerLog) << "LinkManager::sharedLinkInterfaceForLink returning nullptr";
    }
    return SharedLinkInterfacePtr();
}

// Finds the live forwarding link. _addMAVLinkForwardingLink() uses the answer to avoid opening a
// second one, so a link still being opened counts too: it is in the list before its connection is
// complete.
SharedLinkInterfacePtr LinkManager::forwardingLink() const
{
    for (const SharedLinkInterfacePtr& link : _rgLinks) {
        const SharedLinkConfigurationPtr config = link->configuration();
        if (!config) {
            continue;
        }
        const LinkConfiguration::LinkType type = config->type();
        if ((type == LinkConfiguration::TypeUdp || type == LinkConfiguration::TypeTcp) && _isForwardingConfiguration(config.get())) {
            return link;
        }
    }
    return SharedLinkInterfacePtr();
}

// The name alone marks a forwarding configuration, so a configuration saved by the user under the
// same name is treated as one as well.
bool LinkManager::_isForwardingConfiguration(const LinkConfiguration* config)
{
    return config && config->name() == QLatin1String(forwardingLinkName);
}

// Takes the lowest free bit of the mask. With bits 0, 1 and 2 in use (0x7) the result is channel 3
// and the mask becomes 0xF. When no bit is free, the caller gets the invalid value and must not
// register its link.
uint8_t LinkManager::allocateMavlinkChannel()
{
    for (uint8_t channel = 0; channel < maxMavlinkChannels; channel++) {
        if (_mavlinkChannelsUsedBitMask & (1u << channel)) {
            continue;
        }
        // A new channel starts parsing from scratch and sends MAVLink 1 until
        // its peer is heard speaking MAVLink 2.
        mavlink_reset_channel_status(channel);
        mavlink_set_proto_version(channel, 1);
        _mavlinkChannelsUsedBitMask |= (1u << channel);
        qCDebug(LinkManagerLog) << "allocateMavlinkChannel" << channel;
        return channel;
    }
    qCWarning(LinkManagerLog) << "allocateMavlinkChannel: all channels reserved!";
    return LinkInterface::invalidMavlinkChannel;
}

void LinkManager::freeMavlinkChannel(uint8_t channel)
{
    qCDebug(LinkManagerLog) << "freeMavlinkChannel" << channel;
    // Has to come before the shift, since shifting by 255 is undefined. For a valid number only
    // its own bit is cleared: freeing channel 2 from 0xF leaves 0xB.
    if (channel == LinkInterface::invalidMavlinkChannel || channel >= maxMavlinkChannels) {
        return;
    }
    _mavlinkChannelsUsedBitMask &= ~(1u << channel);
}

// Each disconnect may remove its link from _rgLinks through _linkDisconnected(), so the loop runs
// over a copy. RTCM links are not in this list and stay open.
void LinkManager::disconnectAll()
{
    const QList<SharedLinkInterfacePtr> links = _rgLinks;
    for (const SharedLinkInterfacePtr& link : links) {
        link->disconnect();
    }
}

// Suspends connections before closing the links, or the next pass would open them again while the
// loop below processes events. The _shutdown flag makes this final, since setConnectionsAllowed()
// has no effect once it is set.
void LinkManager::shutdown()
{
    setConnectionsSuspended(tr("Shutdown"));
    _shutdown = true;
    disconnectAll();

    // Vehicles go away once their links are gone; let that happen before the
    // toolbox starts deleting tools, but never hang the exit on a vehicle
    // that does not go.
    QElapsedTimer waited;
    waited.start();
    while (_vehicleCount() > 0 && waited.elapsed() < shutdownVehicleWaitMs) {
        // Vehicles are removed through queued events, so the loop has to keep processing them.
        // User input is held back so that no one can start an action in the middle of the exit.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(1);
    }
    if (_vehicleCount() > 0) {
        qCWarning(LinkManagerLog) << "shutdown: vehicles still present after" << shutdownVehicleWaitMs << "ms";
    }
}

void LinkManager::setConnectionsSuspended(const QString& reason)
{
    _connectionsSuspended       = true;
    _connectionsSuspendedReason = reason;
}

// A suspension is a single flag and not a count, so one call lifts it however many times it was
// requested.
void LinkManager::setConnectionsAllowed()
{
    if (!_shutdown) {
        _connectionsSuspended = false;
    }
}

//-----------------------------------------------------------------------------
// Auto-connect pass

QList<LinkManager::SerialPortEntry> LinkManager::_availableSerialPorts()
{
    return _serialPortCache.ports();
}

void LinkManager::_updateAutoConnectLinks()
{
    // Stops the whole pass, including the NMEA input and the check for an unplugged RTK receiver.
    // Links that are already open are not touched.
    if (_connectionsSuspended) {
        return;
    }

    // Runs ahead of the test below because forwarding depends on the application settings and not
    // on the auto-connect group.
    _addMAVLinkForwardingLink();

    if (!_autoConnectSettings) {
        return;
    }
    _updateAutoConnectUdpLink();
    const QString nmeaPortSetting = _autoConnectSettings->autoConnectNmeaPort()->cookedValueString();
    _updateUdpNmeaInput(nmeaPortSetting);
    _updateSerialBoards();
}

void LinkManager::_updateAutoConnectUdpLink()
{
    // Brings the automatic UDP listener in line with the settings, one step per pass. The state
    // remembers how the last attempt went: None before a try, Binding while the socket opens,
    // Bound once it has listened, Failed when it is not to be retried. For a port changed from
    // 14550 to 14551, the old link is removed, the state returns to None and the same pass opens
    // the new port.
    const bool    wanted = _autoConnectSettings->autoConnectUDP()->rawValue().toBool();
    const quint32 port   = _autoConnectSettings->udpListenPort()->rawValue().toUInt();

    if (_autoConnectUdpConfig && (!wanted || port != _autoConnectUdpPort)) {
        _removeAutoConnectUdpLink();
    }
    if (!wanted || port != _autoConnectUdpPort) {
        // A new setting gets a new try, also after a failure.
        _autoConnectUdpState = AutoConnectUdpState::None;
        _autoConnectUdpPort  = port;
    }
    if (!wanted) {
        return;
    }
    if (_isUdpPortServedByUserLink(static_cast<quint16>(port))) {
        // The user's own link listens there: a second socket on the port
        // would only take datagrams away from it.
        _removeAutoConnectUdpLink();
        return;
    }

    // A link exists, so there is nothing to create. If it isn't connected yet, its own thread is
    // still binding and the state stays Binding until a later pass or the connected signal.
    if (LinkInterface* link = _autoConnectUdpConfig ? _autoConnectUdpConfig->link() : nullptr) {
        if (link->isConnected()) {
            _autoConnectUdpState = AutoConnectUdpState::Bound;
        }
        return;
    }
    switch (_autoConnectUdpState) {
    case AutoConnectUdpState::Failed:
        return;
    case AutoConnectUdpState::Binding:
        // The link went before it was ever bound: the port cannot be used.
        // Not tried again until the setting changes, since every try would
        // show the bind error once more.
        qCWarning(LinkManagerLog) << "UDP auto-connect cannot listen on port" << port;
        _autoConnectUdpState = AutoConnectUdpState::Failed;
        _removeAutoConnectUdpLink();
        return;
    case AutoConnectUdpState::None:
    case AutoConnectUdpState::Bound:
        // Not made yet, or its vehicle let it go: listen (again).
        break;
    }
    // Checked before the cast to 16 bits that configures the link, which would otherwise turn
    // 70000 into port 4464 and listen there.
    if (port > 0xFFFF) {
        qCWarning(LinkManagerLog) << "UDP auto-connect port out of range:" << port;
        _autoConnectUdpState = AutoConnectUdpState::Failed;
        return;
    }

    // When a vehicle has let the link go, the configuration is still registered and is used again,
    // so the list doesn't gain a second entry for the same port.
    if (!_autoConnectUdpConfig) {
        auto config = new UDPConfiguration(tr("UDP Link on Port %1 (AutoConnect)").arg(port));
        config->setLocalPort(static_cast<quint16>(port));
        config->setDynamic(true);
        _autoConnectUdpConfig = _registerConfiguration(config);
    }
    qCDebug(LinkManagerLog) << "UDP auto-connect listens on port" << port;
    // Set before the attempt so that a link which vanishes at once is seen as a failed bind on the
    // next pass and not as one that was never tried.
    _autoConnectUdpState = AutoConnectUdpState::Binding;
    if (!createConnectedLink(_autoConnectUdpConfig)) {
        _autoConnectUdpState = AutoConnectUdpState::Failed;
        _removeAutoConnectUdpLink();
        return;
    }
    // The signal matters when the link binds and then goes away between two passes, because no
    // pass would have seen it connected. If it connected before this line, the next pass notices
    // through isConnected().
    if (LinkInterface* link = _autoConnectUdpConfig->link()) {
        const SharedLinkConfigurationPtr config = _autoConnectUdpConfig;
        connect(link, &LinkInterface::connected, this, [this, config]() {
            // The link may report late, after the setting has changed and another configuration
            // has taken over. Comparing with the captured one keeps an old link from marking the
            // new attempt as bound.
            if (config == _autoConnectUdpConfig && _autoConnectUdpState == AutoConnectUdpState::Binding) {
                _autoConnectUdpState = AutoConnectUdpState::Bound;
            }
        });
    }
}

void LinkManager::_removeAutoConnectUdpLink()
{
    if (!_autoConnectUdpConfig) {
        return;
    }
    // The member is emptied before the link closes, so that code running during the disconnect no
    // longer sees this configuration as the current one. The local pointer keeps it alive until it
    // has been dropped from the lists.
    const SharedLinkConfigurationPtr config = std::exchange(_autoConnectUdpConfig, nullptr);
    if (LinkInterface* link = config->link()) {
        link->disconnect();
    }
    _dropConfiguration(config);
}

bool LinkManager::_isUdpPortServedByUserLink(quint16 port) const
{
    // Port 0 asks the system for any free port, so it can't collide with a port chosen by the
    // user.
    if (port == 0) {
        return false;
    }
    for (const SharedLinkInterfacePtr& link : _rgLinks) {
        const SharedLinkConfigurationPtr config = link->configuration();
        const auto udpConfig = qobject_cast<const UDPConfiguration*>(config.get());
        // The automatic link and the forwarding link are left out because neither is the user's
        // own. A link that failed to bind doesn't count either: it isn't connected and takes no
        // datagrams.
        if (udpConfig && config != _autoConnectUdpConfig && !_isForwardingConfiguration(udpConfig)
                && udpConfig->localPort() == port && link->isConnected()) {
            return true;
        }
    }
    return false;
}

void LinkManager::_addMAVLinkForwardingLink()
{
    // Forwarding starts only when there is a vehicle whose traffic could be forwarded. This runs
    // on each pass, so it also brings back a forwarding link that has dropped.
    if (!_appSettings || !_hasActiveVehicle() || !_appSettings->forwardMavlink()->rawValue().toBool()) {
        return;
    }
    if (forwardingLink()) {
        return;
    }

    qCDebug(LinkManagerLog) << "New MAVLink forwarding port added";
    const QString portType = _appSettings->forwardPortType()->enumStringValue();
    const QString hostName = _appSettings->forwardMavlinkHostName()->rawValue().toString();
    const int     port     = _appSettings->forwardMavlinkPort()->rawValue().toInt();
    if (hostName.isEmpty() && port == 0) {
        return;
    }

    SharedLinkConfigurationPtr config;
    if (portType == QLatin1String("UDP")) {
        config = _forwardingConfiguration(LinkConfiguration::TypeUdp);
        auto udpConfig = qobject_cast<UDPConfiguration*>(config.get());
        // Its own ephemeral port, and the forwarding peer as its only target:
        // nothing of the vehicle link's port or targets.
        udpConfig->setLocalPort(0);
        udpConfig->removeAllHosts();
        udpConfig->addHost(hostName, static_cast<quint16>(port));
    } else if (portType == QLatin1String("TCP")) {
        // The configuration may be one left over from an earlier link, so host and port are set on
        // each attempt and follow changes in the settings.
        config = _forwardingConfiguration(LinkConfiguration::TypeTcp);
        auto tcpConfig = qobject_cast<TCPConfiguration*>(config.get());
        tcpConfig->setHost(hostName);
        tcpConfig->setPort(static_cast<quint16>(port));
    } else {
        return;
    }

    if (createConnectedLink(config)) {
        qCDebug(LinkManagerLog) << (portType == QLatin1String("UDP") ? tr("Add UDP forwarding link %1:%2")
                                                                      : tr("Add TCP forwarding link %1:%2")).arg(hostName).arg(port);
    } else {
        // The next pass tries again with a configuration of its own; this one
        // must not stay behind.
        _dropConfiguration(config);
    }
}

SharedLinkConfigurationPtr LinkManager::_forwardingConfiguration(LinkConfiguration::LinkType type)
{
    // One forwarding configuration at most: reuse the one a dropped link left,
    // or replace it when the transport changed.
    const QList<SharedLinkConfigurationPtr> configs = _rgLinkConfigs;
    // Iterates over a copy because _dropConfiguration() shortens the real list. One that still has
    // a live link is left alone, and one saved by the user is not dynamic and is skipped too.
    for (const SharedLinkConfigurationPtr& config : configs) {
        if (!config->isDynamic() || !_isForwardingConfiguration(config.get()) || config->link()) {
            continue;
        }
        if (config->type() == type) {
            return config;
        }
        _dropConfiguration(config);
    }

    LinkConfiguration* config = LinkConfiguration::create(type, QString::fromLatin1(forwardingLinkName));
    config->setDynamic(true);
    return _registerConfiguration(config);
}

void LinkManager::_dropConfiguration(const SharedLinkConfigurationPtr& config)
{
    // Only for configurations registered moments ago and not saved since (the
    // dynamic ones are never saved): no need to rewrite the file.
    _qmlConfigurations->removeOne(config.get());
    _rgLinkConfigs.removeOne(config);
}

void LinkManager::_updateUdpNmeaInput(const QString& nmeaPortSetting)
{
    // Another choice means a serial port or no NMEA input at all, so the socket is closed and
    // stops receiving. The serial case is handled later in the pass by _updateSerialBoards().
    if (nmeaPortSetting != QLatin1String(nmeaUdpPortChoice)) {
        _nmeaSocket.close();
        return;
    }

    const quint16 port = static_cast<quint16>(_autoConnectSettings->nmeaUdpPort()->rawValue().toUInt());
    // Sentences from anywhere on the network would steer a following vehicle:
    // only this computer, or the one address the user names, may send them.
    _nmeaSocket.setAllowedSender(QHostAddress(_autoConnectSettings->nmeaUdpSourceAddress()->rawValue().toString().trimmed()));
    // Binds only when the port has changed or the socket isn't bound, so a working stream is not
    // interrupted on each pass. After a failed bind the condition stays true and the next pass
    // tries again.
    if (_nmeaSocket.localPort() != port || _nmeaSocket.state() != QAbstractSocket::BoundState) {
        qCDebug(LinkManagerLog) << "Changing port for UDP NMEA stream";
        _nmeaSocket.close();
        if (_nmeaSocket.bind(QHostAddress::AnyIPv4, port)) {
            _setNmeaDevice(&_nmeaSocket);
        } else {
            qCDebug(LinkManagerLog) << "UDP NMEA port" << port << "could not be bound:" << _nmeaSocket.errorString();
        }
    }
    // The input has moved from a serial port to UDP. If the bind above failed, the serial port is
    // still the current device and must be withdrawn before it is deleted. Clearing the name makes
    // a later return to the same port count as a new choice.
    if (_nmeaPort) {
        if (_nmeaDevice == _nmeaPort) {
            _setNmeaDevice(nullptr);
        }
        _nmeaPort->close();
        delete _nmeaPort;
        _nmeaPort = nullptr;
        _nmeaDeviceName.clear();
    }
}

void LinkManager::_setNmeaDevice(QIODevice* device)
{
    // Skips the call when there was no device and there still is none. Any other change is passed
    // on, and the position manager has to hear of it before the old device is deleted.
    if (!device && !_nmeaDevice) {
        return;
    }
    _nmeaDevice = device;
    if (_positionManager) {
        _positionManager->setNmeaDevice(device);
    }
}

void LinkManager::_updateSerialNmeaDevice(const QString& location)
{
    const uint32_t baud = _autoConnectSettings->autoConnectNmeaBaud()->cookedValue().toUInt();
    // The same port as on the last pass needs no new object. Only a changed baud rate is applied,
    // to the existing port, so the position source stays connected.
    if (location == _nmeaDeviceName) {
        if (baud != _nmeaBaud && _nmeaPort) {
            _nmeaBaud = baud;
            _nmeaPort->setBaudRate(static_cast<qint32>(baud));
            qCDebug(LinkManagerLog) << "Configuring nmea baudrate" << baud;
        }
        return;
    }

    _nmeaDeviceName = location;
    qCDebug(LinkManagerLog) << "Configuring nmea port" << location;
    auto newPort = new QSerialPort(location);
    _nmeaBaud = baud;
    newPort->setBaudRate(static_cast<qint32>(baud));
    qCDebug(LinkManagerLog) << "Configuring nmea baudrate" << baud;
    // The position manager drops its source on the old port before the port goes.
    _setNmeaDevice(newPort);
    delete _nmeaPort;
    _nmeaPort = newPort;
}

bool LinkManager::_isSerialPortInUse(const QString& location) const
{
    // Covers links the user opened as well as automatic ones, because both are in _rgLinks. The
    // comparison is with the trimmed location, the form in which _connectSerialBoard() stores it.
    for (const SharedLinkInterfacePtr& link : _rgLinks) {
        const auto serialConfig = qobject_cast<const SerialConfiguration*>(link->configuration().get());
        if (serialConfig && serialConfig->portName() == location) {
            return true;
        }
    }
    return false;
}

void LinkManager::_updateSerialBoards()
{
    // Looks at each serial port present and connects known boards after a settling time. A port
    // passes through the filters in order: NMEA input, recognised board, bootloader, already in
    // use, waiting time. Only then does the switch check whether the user wants that kind
    // connected.
    const QString nmeaPortSetting = _autoConnectSettings->autoConnectNmeaPort()->cookedValueString();
    QSet<QString> currentPorts;

    const QList<SerialPortEntry> ports = _availableSerialPorts();
    for (const SerialPortEntry& port : ports) {
        const QString location = port.systemLocation.trimmed();
        // Stored untrimmed, as are _autoConnectRTKPort and the keys of the wait list, so they can
        // be compared with each other. The trimmed location is for settings and configurations.
        currentPorts.insert(port.systemLocation);

        qCDebug(LinkManagerVerboseLog) << QStringLiteral("-").repeated(53);
        qCDebug(LinkManagerVerboseLog) << "portName:          " << port.portName;
        qCDebug(LinkManagerVerboseLog) << "systemLocation:    " << port.systemLocation;
        qCDebug(LinkManagerVerboseLog) << "description:       " << port.description;
        qCDebug(LinkManagerVerboseLog) << "manufacturer:      " << port.manufacturer;
        qCDebug(LinkManagerVerboseLog) << "serialNumber:      " << port.serialNumber;
        qCDebug(LinkManagerVerboseLog) << "vendorIdentifier:  " << port.vendorIdentifier;
        qCDebug(LinkManagerVerboseLog) << "productIdentifier: " << port.productIdentifier;

        // A port chosen for NMEA input is not examined as a board, even if it would be recognised
        // as one, because two readers would compete for its data.
        if (location == nmeaPortSetting) {
            _updateSerialNmeaDevice(location);
            continue;
        }

        VntSerialPortInfo::BoardType_t boardType = VntSerialPortInfo::BoardTypeUnknown;
        QString boardName;
        if (!VntSerialPortInfo::classify(port.hasVendorIdentifier, port.vendorIdentifier, port.hasProductIdentifier,
                                         port.productIdentifier, port.description, port.manufacturer, boardType, boardName)) {
            continue;
        }
        // The board shows up under its bootloader first and again as itself later. Leaving before
        // the wait list means that the waiting time starts only with the real device.
        if (boardType == VntSerialPortInfo::BoardTypePixhawk && port.description.contains(QLatin1String("BL"))) {
            qCDebug(LinkManagerLog) << "Waiting for bootloader to finish" << port.systemLocation;
            continue;
        }
        // The RTK receiver has no entry in _rgLinks, since the GPS manager talks to it directly,
        // so its port is remembered and tested separately.
        if (_isSerialPortInUse(location) || port.systemLocation == _autoConnectRTKPort) {
            qCDebug(LinkManagerVerboseLog) << "Skipping existing autoconnect" << port.systemLocation;
            continue;
        }
        if (!_autoconnectWaitList.contains(port.systemLocation)) {
            _autoconnectWaitList[port.systemLocation] = 1;
            qCDebug(LinkManagerLog) << "Waiting for next autoconnect pass" << port.systemLocation;
            continue;
        }
        // Gives the device time to settle after it appears. The first sighting stores 1 and each
        // later one adds 1, so with a limit of 5 the port is skipped through the fifth sighting
        // and goes on at the sixth.
        if (++_autoconnectWaitList[port.systemLocation] * autoConnectPeriodMs <= autoconnectWaitPasses * autoConnectPeriodMs) {
            continue;
        }
        // Starts the count afresh, so a port that is not connected now, or that drops later, goes
        // through the whole wait again before the next attempt.
        _autoconnectWaitList.remove(port.systemLocation);

        switch (boardType) {
        // The only kind connected with usbDirect set. The others use the same helper without it.
        case VntSerialPortInfo::BoardTypePixhawk:
            if (_autoConnectSettings->autoConnectPixhawk()->rawValue().toBool()) {
                _connectSerialBoard(location, tr("%1 on %2 (AutoConnect)").arg(boardName, port.portName.trimmed()), true);
            }
            break;
        case VntSerialPortInfo::BoardTypeSiKRadio:
            if (_autoConnectSettings->autoConnectSiKRadio()->rawValue().toBool()) {
                _connectSerialBoard(location, tr("%1 on %2 (AutoConnect)").arg(boardName, port.portName.trimmed()), false);
            }
            break;
        case VntSerialPortInfo::BoardTypePX4Flow:
            if (_autoConnectSettings->autoConnectPX4Flow()->rawValue().toBool()) {
                _connectSerialBoard(location, tr("%1 on %2 (AutoConnect)").arg(boardName, port.portName.trimmed()), false);
            }
            break;
        case VntSerialPortInfo::BoardTypeOpenPilot:
            if (_autoConnectSettings->autoConnectLibrePilot()->rawValue().toBool()) {
                _connectSerialBoard(location, tr("%1 on %2 (AutoConnect)").arg(boardName, port.portName.trimmed()), false);
            }
            break;
        case VntSerialPortInfo::BoardTypeRTKGPS:
            // The port is remembered so that it is skipped on later passes and so that its removal
            // can be noticed below. Only one receiver is used: a second one is ignored while the
            // GPS manager reports a connection.
            if (_autoConnectSettings->autoConnectRTKGPS()->rawValue().toBool() && _gpsManager && !_gpsManager->connected()) {
                qCDebug(LinkManagerLog) << "RTK GPS auto-connected" << port.portName.trimmed();
                _autoConnectRTKPort = port.systemLocation;
                _gpsManager->connectGPS(port.systemLocation, boardName);
            }
            break;
        default:
            qWarning() << "Internal error";
            break;
        }
    }

    // An unplugged port no longer appears in the loop above, so its absence is detected from the
    // set of ports seen. Clearing the name allows the receiver to connect again when it returns.
    if (!_autoConnectRTKPort.isEmpty() && !currentPorts.contains(_autoConnectRTKPort)) {
        qCDebug(LinkManagerLog) << "RTK GPS disconnected" << _autoConnectRTKPort;
        if (_gpsManager) {
            _gpsManager->disconnectGPS();
        }
        _autoConnectRTKPort.clear();
    }
}

void LinkManager::_connectSerialBoard(const QString& location, const QString& name, bool usbDirect)
{
    // Reuse the configuration a previous connection of this port left behind.
    SharedLinkConfigurationPtr config;
    for (const SharedLinkConfigurationPtr& candidate : qAsConst(_rgLinkConfigs)) {
        const auto serialConfig = qobject_cast<SerialConfiguration*>(candidate.get());
        if (serialConfig && serialConfig->isDynamic() && !serialConfig->link() && serialConfig->portName() == location) {
            config = candidate;
            break;
        }
    }
    if (!config) {
        auto serialConfig = new SerialConfiguration(name);
        serialConfig->setPortName(location);
        serialConfig->setDynamic(true);
        serialConfig->setAutoConnect(true);
        config = _registerConfiguration(serialConfig);
    }
    // A reused configuration may carry the name of another board that was on this port before, so
    // the name and the USB flag are set each time.
    config->setName(name);
    qobject_cast<SerialConfiguration*>(config.get())->setUsbDirect(usbDirect);

    // Forgets a configuration that could not be opened, so failed attempts don't pile up in the
    // list. The port returns to the wait list on the next pass.
    if (!createConnectedLink(config)) {
        _dropConfiguration(config);
    }
}

//-----------------------------------------------------------------------------
// RTCM status

void LinkManager::setRtcmStatusTrue()
{
    _rtcmStatus = true;
    emit rtcmStatusChanged();
    // Restarts the running timer, so the status falls two seconds after the last report. Data at 0
    // ms and at 1500 ms keeps it true until about 3500 ms.
    _rtcmStatusTimer.start(rtcmStatusTimeoutMs);
}

void LinkManager::setRtcmStatusFalse()
{
    // The timer repeats, so without corrections this signal is emitted every two seconds even
    // though the value stays false.
    _rtcmStatus = false;
    emit rtcmStatusChanged();
}

//-----------------------------------------------------------------------------
// Configurations

SharedLinkConfigurationPtr LinkManager::_registerConfiguration(LinkConfiguration* config)
{
    // Takes ownership of the raw pointer and enters it in both lists. It must be called only once
    // per configuration: a second call would create an independent shared pointer, and the object
    // would be deleted twice.
    _qmlConfigurations->append(config);
    SharedLinkConfigurationPtr shared(config);
    _rgLinkConfigs.append(shared);
    return shared;
}

void LinkManager::loadLinkConfigurationList()
{
    QSettings settings;
    // Without the count nothing has been saved yet, which is normal on a first start and needs no
    // warning.
    if (!settings.contains(countKey())) {
        return;
    }

    const int count = settings.value(countKey()).toInt();
    const QMetaEnum linkTypeEnum = QMetaEnum::fromType<LinkConfiguration::LinkType>();
    // A damaged entry is skipped with a warning and the rest are still loaded. The skipped entry
    // is lost at the next save, which writes only the configurations in the list.
    for (int i = 0; i < count; i++) {
        const QString root = configurationRoot(i);
        if (!settings.contains(root + QStringLiteral("/type"))) {
            qWarning() << "Link Configuration" << root << "has no type.";
            continue;
        }
        const int type = settings.value(root + QStringLiteral("/type")).toInt();
        if (type >= LinkConfiguration::TypeLast) {
            // Kinds past the last one have no name of their own: show the number.
            const char* typeName = linkTypeEnum.valueToKey(type);
            qWarning() << "Link Configuration" << root << "an invalid type: "
                       << (typeName ? QString::fromLatin1(typeName) : QString::number(type)).toLatin1().constData();
            continue;
        }
        if (!settings.contains(root + QStringLiteral("/name"))) {
            qWarning() << "Link Configuration" << root << "has no name.";
            continue;
        }
        const QString name = settings.value(root + QStringLiteral("/name")).toString();
        if (name.isEmpty()) {
            qWarning() << "Link Configuration" << root << "has an empty name.";
            continue;
        }

        // A missing key reads as false for all five flags. That includes mavlinkStream, which
        // starts as true in a newly created configuration.
        const bool autoConnect   = settings.value(root + QStringLiteral("/auto"), false).toBool();
        const bool highLatency   = settings.value(root + QStringLiteral("/high_latency"), false).toBool();
        const bool mavlinkStream = settings.value(root + QStringLiteral("/mavlinkStream"), false).toBool();
        const bool videoStream   = settings.value(root + QStringLiteral("/videoStream"), false).toBool();
        const bool rtcmStream    = settings.value(root + QStringLiteral("/rtcmStream"), false).toBool();

        // A negative kind makes nothing.
        LinkConfiguration* config = LinkConfiguration::create(type, name);
        if (!config) {
            continue;
        }
        config->setAutoConnect(autoConnect);
        config->setHighLatency(highLatency);
        config->setMavlinkStream(mavlinkStream);
        config->setVideoStream(videoStream);
        config->setRtcmStream(rtcmStream);
        // The subclass reads its own keys from the same group, after the common fields have been
        // filled in. Registration comes last, so the QML model receives the configuration
        // complete.
        config->loadSettings(settings, root);
        _registerConfiguration(config);
    }
}

void LinkManager::saveLinkConfigurationList()
{
    QSettings settings;
    // Has to be read before the group is removed. The password loop at the end needs to know how
    // far the previous save reached.
    const int previousCount = settings.value(countKey(), 0).toInt();
    settings.remove(QLatin1String(settingsRoot));

    QSet<int> tcpIndices;
    int index = 0;
    for (const SharedLinkConfigurationPtr& config : qAsConst(_rgLinkConfigs)) {
        if (!config) {
            qWarning() << "Internal error for link configuration in LinkManager";
            continue;
        }
        if (config->isDynamic()) {
            continue;
        }
        const QString root = configurationRoot(index);
        settings.setValue(root + QStringLiteral("/name"), config->name());
        settings.setValue(root + QStringLiteral("/type"), static_cast<int>(config->type()));
        settings.setValue(root + QStringLiteral("/auto"), config->isAutoConnect());
        settings.setValue(root + QStringLiteral("/high_latency"), config->isHighLatency());
        settings.setValue(root + QStringLiteral("/mavlinkStream"), config->mavlinkStream());
        settings.setValue(root + QStringLiteral("/videoStream"), config->videoStream());
        settings.setValue(root + QStringLiteral("/rtcmStream"), config->rtcmStream());
        config->saveSettings(settings, root);
        if (config->type() == LinkConfiguration::TypeTcp) {
            tcpIndices.insert(index);
        }
        // Advances only for entries that are written, so the numbering has no gaps. With a saved,
        // a dynamic and another saved configuration, the two saved ones become Link0 and Link1 and
        // the count is 2.
        index++;
    }
    settings.setValue(countKey(), index);

    // A stored password belongs to the TCP configuration saved under its root;
    // none may outlive it (a removed configuration, or another kind there now).
    for (int i = 0; i < qMax(index, previousCount); i++) {
        // Runs over the larger of the old and new counts. If three entries shrink to two and only
        // the first is TCP, the passwords under Link1 and Link2 are cleared while that of Link0
        // stays.
        if (!tcpIndices.contains(i)) {
            TCPConfiguration::clearStoredPassword(configurationRoot(i));
        }
    }
}

// Returns a configuration that isn't registered yet. The page completes it and passes it to
// endCreateConfiguration(). The port list is refreshed first for the serial kind so that the page
// offers what is plugged in now.
LinkConfiguration* LinkManager::createConfiguration(int type, const QString& name)
{
    if (type == LinkConfiguration::TypeSerial) {
        _updateSerialPorts();
    }
    return LinkConfiguration::create(type, name);
}

LinkConfiguration* LinkManager::startConfigurationEditing(LinkConfiguration* config)
{
    if (!config) {
        qWarning() << "startConfigurationEditing error";
        return nullptr;
    }
    if (config->type() == LinkConfiguration::TypeSerial) {
        _updateSerialPorts();
    }
    // The page edits a copy, so abandoned changes leave the original untouched.
    // endConfigurationEditing() later copies the edits back.
    return LinkConfiguration::createCopy(config);
}

bool LinkManager::endConfigurationEditing(LinkConfiguration* config, LinkConfiguration* editedConfig)
{
    if (config && editedConfig) {
        _fixUnnamed(editedConfig);
        // The edits are copied into the existing object instead of replacing it, because the live
        // link, both lists and the pages refer to that object.
        config->copyFrom(editedConfig);
        saveLinkConfigurationList();
        // The base copyFrom() assigns the name without a signal, so the pages are told here. The
        // edited copy is deleted afterwards and must not be used by the caller again.
        emit config->nameChanged(config->name());
        emit config->linkChanged();
        delete editedConfig;
    } else {
        qWarning() << "Internal error";
    }
    return true;
}

bool LinkManager::endCreateConfiguration(LinkConfiguration* config)
{
    if (config) {
        _fixUnnamed(config);
        // Ownership passes from the page to the manager here. The name is settled beforehand, so
        // the model and the saved settings both receive the final one.
        _registerConfiguration(config);
        saveLinkConfigurationList();
    } else {
        qWarning() << "endCreateConfiguration Internal error";
    }
    return true;
}

void LinkManager::removeConfiguration(LinkConfiguration* config)
{
    if (!config) {
        qWarning() << "Internal error";
        return;
    }

    // The link is closed while its configuration is still registered, so that the ordinary
    // clean-up in _linkDisconnected() finds everything in place.
    if (LinkInterface* link = config->link()) {
        link->disconnect();
    }

    _qmlConfigurations->removeOne(config);
    bool found = false;
    for (int i = 0; i < _rgLinkConfigs.count(); i++) {
        if (_rgLinkConfigs[i].get() == config) {
            // This may release the last reference and destroy the configuration, so config is not
            // used after the loop.
            _rgLinkConfigs.removeAt(i);
            found = true;
            break;
        }
    }
    if (!found) {
        qWarning() << "LinkManager::_removeConfiguration called with unknown config";
    }
    saveLinkConfigurationList();
}

void LinkManager::_fixUnnamed(LinkConfiguration* config)
{
    if (!config) {
        qWarning() << "Internal error";
        return;
    }
    // Only the exact placeholder text is replaced; a name chosen by the user stays. A UDP
    // configuration listening on 14550 becomes "UDP Link on Port 14550".
    if (config->name() != QLatin1String("Unnamed")) {
        return;
    }
    switch (config->type()) {
    case LinkConfiguration::TypeSerial:
        if (auto serialConfig = qobject_cast<SerialConfiguration*>(config)) {
            config->setName(tr("Serial Device on %1").arg(SerialConfiguration::cleanPortDisplayName(serialConfig->portName())));
        }
        break;
    case LinkConfiguration::TypeUdp:
        if (auto udpConfig = qobject_cast<UDPConfiguration*>(config)) {
            config->setName(tr("UDP Link on Port %1").arg(udpConfig->localPort()));
        }
        break;
    case LinkConfiguration::TypeTcp:
        if (auto tcpConfig = qobject_cast<TCPConfiguration*>(config)) {
            config->setName(tr("TCP Link %1:%2").arg(tcpConfig->host()).arg(tcpConfig->port()));
        }
        break;
    case LinkConfiguration::TypeLogReplay:
        if (auto replayConfig = qobject_cast<LogReplayLinkConfiguration*>(config)) {
            config->setName(tr("Log Replay %1").arg(replayConfig->logFilenameShort()));
        }
        break;
    default:
        break;
    }
}

//-----------------------------------------------------------------------------
// QML lists

QStringList LinkManager::linkTypeStrings() const
{
    // The order follows LinkType: positions 0, 1 and 2 are serial, UDP and TCP. Log replay is left
    // out of the choices. The strings are translated once, at the first call, and don't follow a
    // later change of language.
    static const QStringList strings = { tr("USBSerial"), tr("UDP"), tr("TCP") };
    return strings;
}

QStringList LinkManager::serialBaudRates() const
{
    static const QStringList rates = {
        QStringLiteral("2400"),   QStringLiteral("4800"),   QStringLiteral("9600"),   QStringLiteral("14400"),
        QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),  QStringLiteral("57600"),
        QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("230400"), QStringLiteral("256000"),
        QStringLiteral("460800"), QStringLiteral("500000"), QStringLiteral("921600"),
    };
    return rates;
}

QStringList LinkManager::serialPortStrings()
{
    // The list is kept after the first query and not refreshed on each call. Creating or editing a
    // serial configuration is what renews it.
    if (_serialPortStrings.isEmpty()) {
        _updateSerialPorts();
    }
    return _serialPortStrings;
}

QStringList LinkManager::serialPorts()
{
    if (_serialPorts.isEmpty()) {
        _updateSerialPorts();
    }
    return _serialPorts;
}

void LinkManager::_updateSerialPorts()
{
    // Fills both lists in the same loop, so an index chosen among the display names also finds the
    // full location in _serialPorts.
    _serialPorts.clear();
    _serialPortStrings.clear();
    const QList<QSerialPortInfo> portList = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : portList) {
        const QString port = info.systemLocation().trimmed();
        _serialPorts.append(port);
        _serialPortStrings.append(withoutWindowsDevicePrefix(port));
    }
}

//-----------------------------------------------------------------------------
// Application services and settings

// A manager made without the application (tests) logs what it would show.

void LinkManager::_showAppMessage(const QString& message, const QString& title)
{
    if (!_app) {
        qCWarning(LinkManagerLog) << title << message;
        return;
    }
    _app->showAppMessage(message, title);
}

void LinkManager::_showIndicatorMessage(int durationMs, const QString& message)
{
    if (_app) {
        _app->showIndicatorMessage(durationMs, message);
    }
}

void LinkManager::_connectCommunicationError(const SharedLinkInterfacePtr& link)
{
    if (_app) {
        connect(link.get(), &LinkInterface::communicationError, _app, &VntApplication::criticalMessageBoxOnMainThread);
    }
}

void LinkManager::_disconnectCommunicationError(const SharedLinkInterfacePtr& link)
{
    // Signal, receiver and slot must be the same as in the connecting function, or the connection
    // stays and a link that lives on could still open message boxes.
    if (_app) {
        disconnect(link.get(), &LinkInterface::communicationError, _app, &VntApplication::criticalMessageBoxOnMainThread);
    }
}

QString LinkManager::_forwardProtocolTypeSetting() const
{
    // An empty string stands for missing settings. It matches neither known protocol, so
    // _createForwardingLink() refuses the link.
    return _appSettings ? _appSettings->forwardProtocolType()->enumStringValue() : QString();
}

//-----------------------------------------------------------------------------
// Log replay

LogReplayLink* LinkManager::startLogReplay(const QString& logFile)
{
    // The translated name only serves to build the object; the short file name replaces it before
    // registration. The new configuration still has its default mavlinkStream = true unless its
    // class changes that, and this flag is what leads createConnectedLink() to register the replay
    // like a vehicle link.
    auto config = new LogReplayLinkConfiguration(tr("Log Replay"));
    config->setLogFilename(logFile);
    config->setName(config->logFilenameShort());

    const SharedLinkConfigurationPtr sharedConfig = _registerConfiguration(config);
    if (!createConnectedLink(sharedConfig)) {
        // A refused replay leaves nothing behind in the list.
        _dropConfiguration(sharedConfig);
        return nullptr;
    }
    // The configuration holds the link weakly, and the entry in _rgLinks keeps it alive. The
    // caller gets a plain pointer without ownership, valid only as long as the replay stays
    // registered or otherwise held.
    return qobject_cast<LogReplayLink*>(sharedConfig->link());
}
