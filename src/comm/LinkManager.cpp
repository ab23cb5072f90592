#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "UDPLink.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QSerialPortInfo>
#include <QSettings>

VNT_LOGGING_CATEGORY(LinkManagerLog, "LinkManagerLog")

namespace {

constexpr int rtcmStatusTimeoutMs  = 2000;
constexpr int autoConnectPeriodMs  = 1000;
constexpr int forwardingNoticeMs   = 4000;

QString configurationRoot(int index)
{
    return QStringLiteral("%1/Link%2").arg(QLatin1String(LinkManager::settingsRoot)).arg(index);
}

QString countKey()
{
    return QStringLiteral("%1/count").arg(QLatin1String(LinkManager::settingsRoot));
}

QString withoutWindowsDevicePrefix(QString portName)
{
    return portName.remove(QStringLiteral("\\\\.\\"));
}

} // namespace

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
}

LinkManager::~LinkManager()
{
    _portListTimer.stop();
    _rtcmStatusTimer.stop();

    // Links that outlive this manager (held by vehicles) must not call back into it.
    for (const SharedLinkInterfacePtr& link : qAsConst(_rgLinks)) {
        disconnect(link.get(), nullptr, this, nullptr);
    }
    for (const SharedLinkInterfacePtr& link : qAsConst(_rtcmLinks)) {
        disconnect(link.get(), nullptr, this, nullptr);
    }
    _rgLinks.clear();
    _rtcmLinks.clear();
}

void LinkManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    if (toolbox) {
        _mavlinkProtocol     = toolbox->mavlinkProtocol();
        _multiVehicleManager = toolbox->multiVehicleManager();
    }

    connect(&_portListTimer, &QTimer::timeout, this, &LinkManager::_updateAutoConnectLinks);
    _portListTimer.start();
    connect(&_rtcmStatusTimer, &QTimer::timeout, this, &LinkManager::setRtcmStatusFalse);
    _rtcmStatusTimer.start();
}

//-----------------------------------------------------------------------------
// Links

void LinkManager::createConnectedLink(LinkConfiguration* config)
{
    // Copy first: a failing connection may change the list.
    const QList<SharedLinkConfigurationPtr> configs = _rgLinkConfigs;
    for (const SharedLinkConfigurationPtr& sharedConfig : configs) {
        if (sharedConfig.get() == config) {
            createConnectedLink(sharedConfig);
        }
    }
}

bool LinkManager::createConnectedLink(const SharedLinkConfigurationPtr& config)
{
    if (!config) {
        return false;
    }

    SharedLinkInterfacePtr link;
    switch (config->type()) {
    case LinkConfiguration::TypeUdp:
        link = std::make_shared<UDPLink>(config, this);
        break;
    default:
        // Serial, TCP and log replay links are made by their own kinds; a build
        // without them cannot connect such a configuration.
        qCWarning(LinkManagerLog) << "createConnectedLink: no link of type" << config->type();
        return false;
    }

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

bool LinkManager::_createForwardingLink(const SharedLinkConfigurationPtr& config, const SharedLinkInterfacePtr& link)
{
    const QString protocolType = _forwardProtocolTypeSetting();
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

    qCDebug(LinkManagerLog) << "mavlinkForwardingLink connect fail !!!!";
    if (_mavlinkProtocol) {
        disconnect(link.get(), &LinkInterface::bytesReceived, _mavlinkProtocol, &MAVLinkProtocol::forwardLinkReceiveBytes);
    }
    disconnect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    config->setLink(nullptr);
    link->_freeMavlinkChannel();
    _rgLinks.removeOne(link);
    return false;
}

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
    if (_mavlinkProtocol) {
        _mavlinkProtocol->resetMetadataForLink(link.get());
        _mavlinkProtocol->setVersion(_mavlinkProtocol->getCurrentVersion());
    }

    if (link->_connect()) {
        return true;
    }

    _disconnectCommunicationError(link);
    if (_mavlinkProtocol) {
        disconnect(link.get(), &LinkInterface::bytesReceived, _mavlinkProtocol, &MAVLinkProtocol::receiveBytes);
        disconnect(link.get(), &LinkInterface::bytesSent, _mavlinkProtocol, &MAVLinkProtocol::logSentBytes);
    }
    disconnect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    config->setLink(nullptr);
    link->_freeMavlinkChannel();
    _rgLinks.removeOne(link);
    return false;
}

bool LinkManager::_createRtcmLink(const SharedLinkConfigurationPtr& config, const SharedLinkInterfacePtr& link)
{
    if (!_rtcmLinks.isEmpty()) {
        qCWarning(LinkManagerLog) << "RTCM stream already exist";
        _showAppMessage(tr("Error: RTCM stream already exist"), tr("Error"));
        return false;
    }

    // The correction path (NTRIP client for TCP, RTCM framing otherwise) takes
    // the link's bytes from here once it exists in this build.

    if (!link->_connect()) {
        qCWarning(LinkManagerLog) << "RTCM stream open failed";
        _showAppMessage(tr("Error: RTCM stream open failed"), tr("Error"));
        return false;
    }

    connect(config.get(), &LinkConfiguration::RtcmStreamExist, this, &LinkManager::setRtcmStatusTrue);
    connect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    _connectCommunicationError(link);
    _rtcmLinks.append(link);
    config->setLink(link);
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
    if (!link) {
        return;
    }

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

void LinkManager::_unregisterForwardingLink(const SharedLinkInterfacePtr& link)
{
    if (_mavlinkProtocol) {
        disconnect(link.get(), &LinkInterface::bytesReceived, _mavlinkProtocol, &MAVLinkProtocol::forwardLinkReceiveBytes);
    }
    disconnect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    if (link->configuration()) {
        link->configuration()->setLink(nullptr);
    }
    link->_freeMavlinkChannel();
    if (_rgLinks.removeOne(link)) {
        qCDebug(LinkManagerLog) << "linkDisconnected" << (link->configuration() ? link->configuration()->name() : QString()) << link.use_count();
    } else {
        qCDebug(LinkManagerLog) << "mavlinkForwardingLink disconnected!!!";
    }
}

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
    qCDebug(LinkManagerLog) << "linkDisconnected" << (link->configuration() ? link->configuration()->name() : QString()) << link.use_count();
}

void LinkManager::_unregisterRtcmLink(const SharedLinkInterfacePtr& link)
{
    const SharedLinkConfigurationPtr config = link->configuration();
    if (config) {
        disconnect(config.get(), &LinkConfiguration::RtcmStreamExist, this, &LinkManager::setRtcmStatusTrue);
    }
    _disconnectCommunicationError(link);
    disconnect(link.get(), &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
    qCDebug(LinkManagerLog) << "RTCM handler delete";
    if (config) {
        config->setLink(nullptr);
    }
    if (!_rtcmLinks.isEmpty()) {
        _rtcmLinks.removeFirst();
    }
}

void LinkManager::_releaseLater(const SharedLinkInterfacePtr& link)
{
    // The link may have emitted the signal that brought us here from inside one
    // of its own functions: drop what may be the last reference only once that
    // call has returned.
    SharedLinkInterfacePtr keep = link;
    QMetaObject::invokeMethod(this, [keep]() mutable { keep.reset(); }, Qt::QueuedConnection);
}

SharedLinkInterfacePtr LinkManager::sharedLinkInterfacePointerForLink(const LinkInterface* link, bool ignoreNull) const
{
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

bool LinkManager::_isForwardingConfiguration(const LinkConfiguration* config)
{
    return config && config->name() == QLatin1String(forwardingLinkName);
}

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
    if (channel == LinkInterface::invalidMavlinkChannel || channel >= maxMavlinkChannels) {
        return;
    }
    _mavlinkChannelsUsedBitMask &= ~(1u << channel);
}

void LinkManager::disconnectAll()
{
    const QList<SharedLinkInterfacePtr> links = _rgLinks;
    for (const SharedLinkInterfacePtr& link : links) {
        link->disconnect();
    }
}

void LinkManager::shutdown()
{
    setConnectionsSuspended(tr("Shutdown"));
    disconnectAll();

    // Vehicles go away once their links are gone; let that happen before the
    // toolbox starts deleting tools.
    if (_multiVehicleManager) {
        while (_multiVehicleManager->vehicles()->count() > 0) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
}

void LinkManager::setConnectionsSuspended(const QString& reason)
{
    _connectionsSuspended       = true;
    _connectionsSuspendedReason = reason;
}

void LinkManager::_updateAutoConnectLinks()
{
    if (_connectionsSuspended) {
        return;
    }
    // The auto-connect work (forwarding link, NMEA input, RTK receiver, serial
    // board watch) is added with the serial and TCP link kinds.
}

//-----------------------------------------------------------------------------
// RTCM status

void LinkManager::setRtcmStatusTrue()
{
    _rtcmStatus = true;
    emit rtcmStatusChanged();
    _rtcmStatusTimer.start(rtcmStatusTimeoutMs);
}

void LinkManager::setRtcmStatusFalse()
{
    _rtcmStatus = false;
    emit rtcmStatusChanged();
}

//-----------------------------------------------------------------------------
// Configurations

SharedLinkConfigurationPtr LinkManager::_registerConfiguration(LinkConfiguration* config)
{
    _qmlConfigurations->append(config);
    SharedLinkConfigurationPtr shared(config);
    _rgLinkConfigs.append(shared);
    return shared;
}

void LinkManager::loadLinkConfigurationList()
{
    QSettings settings;
    if (!settings.contains(countKey())) {
        return;
    }

    const int count = settings.value(countKey()).toInt();
    const QMetaEnum linkTypeEnum = QMetaEnum::fromType<LinkConfiguration::LinkType>();
    for (int i = 0; i < count; i++) {
        const QString root = configurationRoot(i);
        if (!settings.contains(root + QStringLiteral("/type"))) {
            qWarning() << "Link Configuration" << root << "has no type.";
            continue;
        }
        const int type = settings.value(root + QStringLiteral("/type")).toInt();
        if (type >= LinkConfiguration::TypeLast) {
            qWarning() << "Link Configuration" << root << "an invalid type: " << linkTypeEnum.valueToKey(LinkConfiguration::TypeLast);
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

        const bool autoConnect   = settings.value(root + QStringLiteral("/auto"), false).toBool();
        const bool highLatency   = settings.value(root + QStringLiteral("/high_latency"), false).toBool();
        const bool mavlinkStream = settings.value(root + QStringLiteral("/mavlinkStream"), false).toBool();
        const bool videoStream   = settings.value(root + QStringLiteral("/videoStream"), false).toBool();
        const bool rtcmStream    = settings.value(root + QStringLiteral("/rtcmStream"), false).toBool();

        LinkConfiguration* config = type < 0 ? nullptr : LinkConfiguration::create(type, name);
        if (!config) {
            if (type >= 0) {
                qWarning() << "Link Configuration" << root << "of type" << linkTypeEnum.valueToKey(type) << "is not supported by this build.";
            }
            continue;
        }
        config->setAutoConnect(autoConnect);
        config->setHighLatency(highLatency);
        config->setMavlinkStream(mavlinkStream);
        config->setVideoStream(videoStream);
        config->setRtcmStream(rtcmStream);
        config->loadSettings(settings, root);
        _registerConfiguration(config);
    }
}

void LinkManager::saveLinkConfigurationList()
{
    QSettings settings;
    settings.remove(QLatin1String(settingsRoot));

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
        index++;
    }
    settings.setValue(countKey(), index);
}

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
    return LinkConfiguration::createCopy(config);
}

bool LinkManager::endConfigurationEditing(LinkConfiguration* config, LinkConfiguration* editedConfig)
{
    if (config && editedConfig) {
        _fixUnnamed(editedConfig);
        config->copyFrom(editedConfig);
        saveLinkConfigurationList();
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

    if (LinkInterface* link = config->link()) {
        link->disconnect();
    }

    _qmlConfigurations->removeOne(config);
    bool found = false;
    for (int i = 0; i < _rgLinkConfigs.count(); i++) {
        if (_rgLinkConfigs[i].get() == config) {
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
    if (config->name() != QLatin1String("Unnamed")) {
        return;
    }
    switch (config->type()) {
    case LinkConfiguration::TypeUdp:
        if (auto udpConfig = qobject_cast<UDPConfiguration*>(config)) {
            config->setName(tr("UDP Link on Port %1").arg(udpConfig->localPort()));
        }
        break;
    default:
        // Serial, TCP and log replay configurations name themselves in their
        // own kinds ("Serial Device on %1", "TCP Link %1:%2", "Log Replay %1").
        break;
    }
}

//-----------------------------------------------------------------------------
// QML lists

QStringList LinkManager::linkTypeStrings() const
{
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

// The application's services are reached through its meta-object, so that this
// library does not link the application's (which links this one).

void LinkManager::_showAppMessage(const QString& message, const QString& title)
{
    if (!_app) {
        qCWarning(LinkManagerLog) << title << message;
        return;
    }
    QMetaObject::invokeMethod(static_cast<QObject*>(_app), "showAppMessage", Qt::AutoConnection,
                              Q_ARG(QString, message), Q_ARG(QString, title));
}

void LinkManager::_showIndicatorMessage(int durationMs, const QString& message)
{
    if (!_app) {
        return;
    }
    QMetaObject::invokeMethod(static_cast<QObject*>(_app), "showIndicatorMessage", Qt::AutoConnection,
                              Q_ARG(double, durationMs), Q_ARG(QString, message));
}

void LinkManager::_connectCommunicationError(const SharedLinkInterfacePtr& link)
{
    if (_app) {
        connect(link.get(), SIGNAL(communicationError(QString,QString)),
                static_cast<QObject*>(_app), SLOT(criticalMessageBoxOnMainThread(QString,QString)));
    }
}

void LinkManager::_disconnectCommunicationError(const SharedLinkInterfacePtr& link)
{
    if (_app) {
        disconnect(link.get(), SIGNAL(communicationError(QString,QString)),
                   static_cast<QObject*>(_app), SLOT(criticalMessageBoxOnMainThread(QString,QString)));
    }
}

QString LinkManager::_forwardProtocolTypeSetting()
{
    // Application setting (top level of the settings file); read directly until
    // the application settings group exists.
    QSettings settings;
    return settings.value(QStringLiteral("forwardProtocolType"), 0u).toUInt() == 1 ? QStringLiteral("Json")
                                                                                  : QStringLiteral("Mavlink");
}
