#pragma once

#include "LinkInterface.h"

#include <QList>
#include <QObject>
#include <QStringList>

class LinkManager;
class Vehicle;

// The links one vehicle is heard on. It holds a shared reference to each link
// (so the link object lives while the vehicle may send on it) and counts the
// vehicle as a user of the link; it picks the primary link for outbound
// traffic and asks for the vehicle to be closed once the last link is gone.
//
// GUI thread only. The primary link is handed out weakly: lock it for each use.
class VehicleLinkManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString     primaryLinkName READ primaryLinkName NOTIFY primaryLinkChanged)
    Q_PROPERTY(QStringList linkNames       READ linkNames       NOTIFY linkNamesChanged)

public:
    VehicleLinkManager(Vehicle* vehicle, LinkManager* linkManager);
    ~VehicleLinkManager() override;

    // Bookkeeping for a message of the vehicle that arrived on link: a new
    // link is added. RADIO_STATUS is ignored (radios send it under their own id).
    void mavlinkMessageReceived(LinkInterface* link, uint32_t messageId);

    // Empty when there is no primary link or it has gone.
    WeakLinkInterfacePtr primaryLink() const { return _primaryLink; }

    // Whether link is one of the vehicle's links.
    bool containsLink(const LinkInterface* link) const { return _linkIndex(link) != -1; }

    QString     primaryLinkName() const;
    QStringList linkNames() const;

    // Lets go of every link and asks for the vehicle to be closed.
    Q_INVOKABLE void closeVehicle();

    // Adds link to the vehicle's links (its creating link, later links through
    // mavlinkMessageReceived). A link the link manager no longer owns is not added.
    void _addLink(LinkInterface* link);

signals:
    void primaryLinkChanged();
    void allLinksRemoved(Vehicle* vehicle);
    void linkNamesChanged();

private slots:
    void _linkDisconnected();

private:
    struct LinkRecord {
        SharedLinkInterfacePtr link;
        bool                   commLost = false;
    };

    int  _linkIndex(const LinkInterface* link) const;
    void _removeLink(LinkInterface* link);
    // Re-chooses the primary link; true when it changed.
    bool _updatePrimaryLink();
    SharedLinkInterfacePtr _bestActivePrimaryLink() const;
    static bool _isHighLatency(const SharedLinkInterfacePtr& link);

    Vehicle*             _vehicle     = nullptr;
    LinkManager*         _linkManager = nullptr;
    QList<LinkRecord>    _rgLinkInfo;
    WeakLinkInterfacePtr _primaryLink;
};
