/*
 * Implements what all kinds of connection share: building the right subclass, copying the common
 * fields, and mirroring the live link for the QML pages. The link is held weakly, so each question
 * about it first locks the reference and falls back to a disconnected answer when the link is
 * gone. Whenever the link is replaced, by setLink() or copyFrom(), _followLinkState() moves the
 * signal connection to the new one.
 */
#include "LinkConfiguration.h"
#include "LogReplayLink.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "UDPLink.h"

#include <QQmlEngine>

// Configurations reach QML from the link manager's invokables without a
// parent; the manager (or the page that asked for a copy) owns them, never
// the QML garbage collector.
LinkConfiguration::LinkConfiguration(const QString& name)
    : _name(name)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    if (_name.isEmpty()) {
        qWarning() << "Internal error";
    }
}

// Copies only the common fields. The qualified call makes plain that no subclass override can run
// while the base is being built, so each subclass constructor has to copy its own fields.
LinkConfiguration::LinkConfiguration(const LinkConfiguration* copy)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    LinkConfiguration::copyFrom(copy);
}

LinkConfiguration::~LinkConfiguration() = default;

LinkConfiguration* LinkConfiguration::create(int type, const QString& name)
{
    switch (type) {
    case TypeSerial:
        return new SerialConfiguration(name);
    case TypeUdp:
        return new UDPConfiguration(name);
    case TypeTcp:
        return new TCPConfiguration(name);
    case TypeLogReplay:
        return new LogReplayLinkConfiguration(name);
    default:
        return nullptr;
    }
}

LinkConfiguration* LinkConfiguration::createCopy(const LinkConfiguration* source)
{
    if (!source) {
        return nullptr;
    }
    // The switch on type() picks the class, and the cast then gives that class's copy constructor
    // its own type. A new kind needs a case here and in create(), or both answer nullptr for it.
    switch (source->type()) {
    case TypeSerial:
        return new SerialConfiguration(qobject_cast<const SerialConfiguration*>(source));
    case TypeUdp:
        return new UDPConfiguration(qobject_cast<const UDPConfiguration*>(source));
    case TypeTcp:
        return new TCPConfiguration(qobject_cast<const TCPConfiguration*>(source));
    case TypeLogReplay:
        return new LogReplayLinkConfiguration(qobject_cast<const LogReplayLinkConfiguration*>(source));
    default:
        return nullptr;
    }
}

void LinkConfiguration::copyFrom(const LinkConfiguration* source)
{
    if (!source) {
        qWarning() << "Internal error";
        return;
    }
    // The link must be stored before _followLinkState(), which connects to whatever _link refers
    // to at that moment. The fields after it are assigned without signals, so a caller that shows
    // them has to announce the change, as LinkManager::endConfigurationEditing() does.
    _link          = source->_link;
    _followLinkState();
    _name          = source->_name;
    _dynamic       = source->_dynamic;
    _autoConnect   = source->_autoConnect;
    _highLatency   = source->_highLatency;
    _mavlinkStream = source->_mavlinkStream;
    _videoStream   = source->_videoStream;
    _rtcmStream    = source->_rtcmStream;
}

void LinkConfiguration::setName(const QString& name)
{
    _name = name;
    emit nameChanged(name);
}

void LinkConfiguration::setLink(const SharedLinkInterfacePtr& link)
{
    _link = link;
    _followLinkState();
    emit linkChanged();
}

int LinkConfiguration::linkState() const
{
    // The locked pointer keeps the link alive for the duration of the call, even if its last other
    // owner lets go meanwhile.
    const SharedLinkInterfacePtr link = _link.lock();
    return link ? link->state() : LinkInterface::StateDisconnected;
}

qint64 LinkConfiguration::nextRetryMsecs() const
{
    const SharedLinkInterfacePtr link = _link.lock();
    return link ? link->nextRetryMsecs() : -1;
}

void LinkConfiguration::_followLinkState()
{
    // Without this, the previous link would go on reporting through this configuration. On the
    // first call the handle is empty and disconnecting it does nothing.
    QObject::disconnect(_linkStateConnection);
    if (const SharedLinkInterfacePtr link = _link.lock()) {
        // Queued when the link changes state on its own thread.
        _linkStateConnection = connect(link.get(), &LinkInterface::stateChanged, this, &LinkConfiguration::linkStateChanged);
    }
    emit linkStateChanged();
}

void LinkConfiguration::setDynamic(bool dynamic)
{
    _dynamic = dynamic;
    emit dynamicChanged();
}

void LinkConfiguration::setAutoConnect(bool autoConnect)
{
    _autoConnect = autoConnect;
    emit autoConnectChanged();
}

void LinkConfiguration::setHighLatency(bool highLatency)
{
    _highLatency = highLatency;
    emit highLatencyChanged();
}

void LinkConfiguration::setMavlinkStream(bool mavlinkStream)
{
    _mavlinkStream = mavlinkStream;
    emit MavlinkStreamChanged();
}

void LinkConfiguration::setVideoStream(bool videoStream)
{
    _videoStream = videoStream;
    emit VideoStreamChanged();
}

void LinkConfiguration::setRtcmStream(bool rtcmStream)
{
    _rtcmStream = rtcmStream;
    emit RtcmStreamChanged();
}
