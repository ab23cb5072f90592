#pragma once

#include "LinkInterface.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

class LinkManager;
class Vehicle;

// The links one vehicle is heard on. It holds a shared reference to each link
// (so the link object lives while the vehicle may send on it) and counts the
// vehicle as a user of the link; it picks the primary link for outbound
// traffic, notices links falling silent (more than 3500 ms without a message,
// checked every second, never on high-latency links) and coming back, moves
// the primary role and announces all of it, and asks for the vehicle to be
// closed once the last link is gone.
//
// GUI thread only. The primary link is handed out weakly: lock it for each use.
class VehicleLinkManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool        isLogReplayLink          READ isLogReplayLink          NOTIFY primaryLinkChanged)
    Q_PROPERTY(bool        primaryLinkIsPX4Flow     READ primaryLinkIsPX4Flow     NOTIFY primaryLinkChanged)
    Q_PROPERTY(QString     primaryLinkName          READ primaryLinkName          WRITE setPrimaryLinkByName NOTIFY primaryLinkChanged)
    Q_PROPERTY(QStringList linkNames                READ linkNames                NOTIFY linkNamesChanged)
    Q_PROPERTY(QStringList linkStatuses             READ linkStatuses             NOTIFY linkStatusesChanged)
    Q_PROPERTY(bool        communicationLost        READ communicationLost        NOTIFY communicationLostChanged)
    Q_PROPERTY(bool        communicationLostEnabled READ communicationLostEnabled WRITE setCommunicationLostEnabled NOTIFY communicationLostEnabledChanged)
    Q_PROPERTY(bool        autoDisconnect           READ autoDisconnect           WRITE setAutoDisconnect           NOTIFY autoDisconnectChanged)

public:
    VehicleLinkManager(Vehicle* vehicle, LinkManager* linkManager);
    ~VehicleLinkManager() override;

    static constexpr int commLostCheckIntervalMsecs = 1000;
    static constexpr int heartbeatMaxElapsedMsecs   = 3500;
    static constexpr int mavCmdControlHighLatency   = 2600;   // MAV_CMD_CONTROL_HIGH_LATENCY

    // Bookkeeping for a message of the vehicle that arrived on link: a new
    // link is added, a known one is alive again. RADIO_STATUS is ignored
    // (radios send it under their own id, so it is no sign of the vehicle).
    void mavlinkMessageReceived(LinkInterface* link, uint32_t messageId);

    // Empty when there is no primary link or it has gone.
    WeakLinkInterfacePtr primaryLink() const { return _primaryLink; }

    // Whether link is one of the vehicle's links.
    bool containsLink(const LinkInterface* link) const { return _linkIndex(link) != -1; }

    bool        isLogReplayLink() const;
    bool        primaryLinkIsPX4Flow() const;
    QString     primaryLinkName() const;
    QStringList linkNames() const;
    // Per link, aligned with linkNames: "Comm Lost" for a silent link, else empty.
    QStringList linkStatuses() const;
    bool        communicationLost() const        { return _communicationLost; }
    bool        communicationLostEnabled() const { return _communicationLostEnabled; }
    bool        autoDisconnect() const           { return _autoDisconnect; }

    // Every link whose configuration is called name becomes primary in turn.
    void setPrimaryLinkByName(const QString& name);
    void setCommunicationLostEnabled(bool enabled);
    void setAutoDisconnect(bool autoDisconnect);

    // Lets go of every link and asks for the vehicle to be closed.
    Q_INVOKABLE void closeVehicle();

    // Adds link to the vehicle's links (its creating link, later links through
    // mavlinkMessageReceived). A link the link manager no longer owns is not added.
    void _addLink(LinkInterface* link);

signals:
    void primaryLinkChanged();
    void allLinksRemoved(Vehicle* vehicle);
    void communicationLostChanged(bool communicationLost);
    void communicationLostEnabledChanged(bool communicationLostEnabled);
    void linkNamesChanged();
    void linkStatusesChanged();
    void autoDisconnectChanged(bool autoDisconnect);

private slots:
    void _linkDisconnected();
    void _commLostCheck();

private:
    struct LinkRecord {
        SharedLinkInterfacePtr link;
        bool                   commLost = false;
        QElapsedTimer          heartbeatTimer;   // never started on high-latency links
    };

    int  _linkIndex(const LinkInterface* link) const;
    void _removeLink(LinkInterface* link);
    void _commRegainedOnLink(int index);
    // Re-chooses the primary link; true when it changed.
    bool _updatePrimaryLink();
    SharedLinkInterfacePtr _bestActivePrimaryLink() const;
    bool _isPrimary(const LinkInterface* link) const { return _primaryLink.lock().get() == link; }
    void _sendHighLatencyControl(bool start);
    void _sendHighLatencyStop(LinkInterface* link);
    // "Vehicle %1 " while several vehicles are connected, else empty.
    QString _speechPrefix() const;
    static void _say(const QString& text);
    static bool _isHighLatency(const SharedLinkInterfacePtr& link);

    Vehicle*             _vehicle     = nullptr;
    LinkManager*         _linkManager = nullptr;
    QTimer               _commLostCheckTimer;
    QList<LinkRecord>    _rgLinkInfo;
    WeakLinkInterfacePtr _primaryLink;
    bool                 _communicationLost        = false;
    bool                 _communicationLostEnabled = true;
    bool                 _autoDisconnect           = false;
};
