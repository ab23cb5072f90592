#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>

class LinkConfiguration;
class LinkInterface;
class LinkManager;

using SharedLinkConfigurationPtr = std::shared_ptr<LinkConfiguration>;
using WeakLinkConfigurationPtr   = std::weak_ptr<LinkConfiguration>;
using SharedLinkInterfacePtr     = std::shared_ptr<LinkInterface>;
using WeakLinkInterfacePtr       = std::weak_ptr<LinkInterface>;

// One live connection to vehicles (serial, UDP, TCP or log replay), made from a
// LinkConfiguration by the LinkManager.
//
// Ownership: a link lives in a shared pointer made by the LinkManager. The
// manager's list, the vehicles using the link and short-lived callers hold
// shared references (LinkManager::sharedLinkInterfacePointerForLink); the
// configuration only a weak one. The link dies with its last shared reference
// and keeps its own configuration alive meanwhile. QML gets raw pointers and
// never owns a link.
//
// Threads: bytesReceived is emitted on the thread that reads (the UDP and log
// replay links run their own threads). writeBytesQueued is the only write entry
// callable from any thread: it hands the bytes to _writeBytes on the thread the
// link object belongs to. Everything else runs on the main thread.
//
// Every MAVLink link holds one MAVLink channel (1 to 15) from the link manager
// while it is registered; the protocol handler parses its bytes on that channel.
//
// The link's state (state(), nextRetryMsecs()) may be read from any thread;
// stateChanged is emitted on the thread that changed it (the UDP link's own
// thread for its bind), so main-thread users connect to it queued or
// automatically (LinkConfiguration mirrors it for the pages).
class LinkInterface : public QThread
{
    Q_OBJECT

    Q_PROPERTY(bool isPX4Flow  READ isPX4Flow  CONSTANT)
    Q_PROPERTY(bool isMockLink READ isMockLink CONSTANT)

public:
    static constexpr uint8_t invalidMavlinkChannel = 255;

    enum State {
        StateDisconnected,   // not open: never opened, failed, or closed
        StateConnecting,     // the first attempt to open it is under way
        StateConnected,      // open: bytes flow both ways
        StateRetrying,       // its peer went away; it connects again in the background
    };
    Q_ENUM(State)

    ~LinkInterface() override;

    // Closes the connection and emits disconnected.
    Q_INVOKABLE virtual void disconnect() = 0;
    virtual bool isConnected() const = 0;
    virtual bool isLogReplay() const { return false; }

    SharedLinkConfigurationPtr configuration() const { return _config; }

    bool isPX4Flow() const  { return _isPX4Flow; }
    bool isMockLink() const { return false; }

    // The channel, or 255 (with a warning) when none is allocated.
    uint8_t mavlinkChannel() const;
    bool    mavlinkChannelIsSet() const { return _mavlinkChannel != invalidMavlinkChannel; }

    bool decodedFirstMavlinkPacket() const                   { return _decodedFirstMavlinkPacket; }
    void setDecodedFirstMavlinkPacket(bool decodedFirstMavlinkPacket) { _decodedFirstMavlinkPacket = decodedFirstMavlinkPacket; }

    // Copies the bytes and queues them to _writeBytes on the link's own thread.
    // Callable from any thread.
    void writeBytesQueued(const uint8_t* bytes, int length);
    void writeBytesQueued(const QByteArray& bytes);

    State state() const { return static_cast<State>(_state.load()); }
    // While retrying: when the next background attempt starts, in ms since
    // the epoch (in the past while an attempt is under way); -1 otherwise.
    qint64 nextRetryMsecs() const { return _nextRetryMsecs.load(); }

    // Vehicles count their use of the link; the link disconnects itself when
    // the last vehicle lets go of it.
    void addVehicleReference();
    void removeVehicleReference();
    int  vehicleReferenceCount() const { return _vehicleReferenceCount; }

signals:
    void bytesReceived(LinkInterface* link, QByteArray data);
    void bytesSent(LinkInterface* link, QByteArray data);
    void connected();
    void disconnected();
    void communicationError(const QString& title, const QString& error);
    // state() or nextRetryMsecs() changed.
    void stateChanged();
    void _invokeWriteBytes(QByteArray data);

protected:
    // The link manager is the one that allocates channels; linkManager may be
    // null for a link made outside the manager (it then never gets a channel).
    LinkInterface(const SharedLinkConfigurationPtr& config, bool isPX4Flow = false, LinkManager* linkManager = nullptr);

    // Ask the link manager for a channel. True when the link has one afterwards.
    virtual bool _allocateMavlinkChannel();
    // Give the channel back to the link manager; the link has none afterwards.
    virtual void _freeMavlinkChannel();

    // The manager that made the link, or null (a link made outside it, or a
    // manager already gone). The manager stops every link's thread before it
    // goes, so a link's own thread may read it too.
    LinkManager* linkManager() const;

    // Sets the state (and the next retry's time, -1 unless retrying) and
    // emits stateChanged when either changed. connected() and disconnected()
    // set StateConnected and StateDisconnected by themselves.
    void _setState(State state, qint64 nextRetryMsecs = -1);

    SharedLinkConfigurationPtr _config;

private slots:
    // Writes on the link object's own thread.
    virtual void _writeBytes(const QByteArray data) = 0;

private:
    // Opens the connection; true on success (or, for threaded kinds, when the
    // attempt has been started).
    virtual bool _connect() = 0;

    QPointer<LinkManager> _linkManager;
    uint8_t _mavlinkChannel            = invalidMavlinkChannel;
    bool    _decodedFirstMavlinkPacket = false;
    bool    _isPX4Flow                 = false;
    int     _vehicleReferenceCount     = 0;
    std::atomic<int>    _state{StateDisconnected};
    std::atomic<qint64> _nextRetryMsecs{-1};

    friend class LinkManager;
};
