#pragma once

#include "LinkInterface.h"

#include <QObject>
#include <QString>

class QSettings;

// The saved, editable description of one connection: its name, its kind, when
// it connects and what the data on it is used for. Each kind of link has its
// own subclass adding its own fields and settings keys.
//
// Every setter stores the value and emits its signal even when the value is
// unchanged (the QML pages rely on that to refresh). Main thread only, except
// where a subclass says otherwise.
class LinkConfiguration : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString        name          READ name          WRITE setName          NOTIFY nameChanged)
    Q_PROPERTY(LinkInterface* link          READ link                                 NOTIFY linkChanged)
    // The live link's LinkInterface::State (StateDisconnected without a link)
    // and, while it retries, when its next attempt starts (ms since the epoch).
    Q_PROPERTY(int            linkState      READ linkState      NOTIFY linkStateChanged)
    Q_PROPERTY(qint64         nextRetryMsecs READ nextRetryMsecs NOTIFY linkStateChanged)
    Q_PROPERTY(LinkType       linkType      READ type                                 CONSTANT)
    Q_PROPERTY(bool           dynamic       READ isDynamic     WRITE setDynamic       NOTIFY dynamicChanged)
    Q_PROPERTY(bool           autoConnect   READ isAutoConnect WRITE setAutoConnect   NOTIFY autoConnectChanged)
    Q_PROPERTY(QString        settingsURL   READ settingsURL                          CONSTANT)
    Q_PROPERTY(QString        settingsTitle READ settingsTitle                        CONSTANT)
    Q_PROPERTY(bool           highLatency   READ isHighLatency WRITE setHighLatency   NOTIFY highLatencyChanged)
    Q_PROPERTY(bool           mavlinkStream READ mavlinkStream WRITE setMavlinkStream NOTIFY MavlinkStreamChanged)
    Q_PROPERTY(bool           videoStream   READ videoStream   WRITE setVideoStream   NOTIFY VideoStreamChanged)
    Q_PROPERTY(bool           rtcmStream    READ rtcmStream    WRITE setRtcmStream    NOTIFY RtcmStreamChanged)

public:
    enum LinkType {
        TypeSerial,
        TypeUdp,
        TypeTcp,
        TypeLogReplay,
        TypeLast,   // number of kinds; never the kind of a configuration
    };
    Q_ENUM(LinkType)

    explicit LinkConfiguration(const QString& name);
    explicit LinkConfiguration(const LinkConfiguration* copy);
    ~LinkConfiguration() override;

    // A new configuration of kind type named name, with the kind's defaults;
    // nullptr for any other type.
    static LinkConfiguration* create(int type, const QString& name);
    // A new configuration of source's kind with all of source's fields, for
    // editing without touching source; nullptr without a source.
    static LinkConfiguration* createCopy(const LinkConfiguration* source);

    QString name() const { return _name; }
    void    setName(const QString& name);

    // The live link made from this configuration, or nullptr.
    LinkInterface* link() const { return _link.lock().get(); }
    void           setLink(const SharedLinkInterfacePtr& link);

    int    linkState() const;
    qint64 nextRetryMsecs() const;

    bool isDynamic() const      { return _dynamic; }
    bool isAutoConnect() const  { return _autoConnect; }
    bool isHighLatency() const  { return _highLatency; }
    bool mavlinkStream() const  { return _mavlinkStream; }
    bool videoStream() const    { return _videoStream; }
    bool rtcmStream() const     { return _rtcmStream; }

    void setDynamic(bool dynamic);
    void setAutoConnect(bool autoConnect);
    void setHighLatency(bool highLatency);
    void setMavlinkStream(bool mavlinkStream);
    void setVideoStream(bool videoStream);
    void setRtcmStream(bool rtcmStream);

    virtual LinkType type() const = 0;
    // Read and write the kind's own keys with root as the settings group.
    virtual void loadSettings(QSettings& settings, const QString& root) = 0;
    virtual void saveSettings(QSettings& settings, const QString& root) = 0;
    // The QML page that edits this kind and its title.
    virtual QString settingsURL() const = 0;
    virtual QString settingsTitle() const = 0;
    // Copies the link reference, the name and the six flags; kinds add their fields.
    virtual void copyFrom(const LinkConfiguration* source);

signals:
    void nameChanged(const QString& name);
    void dynamicChanged();
    void autoConnectChanged();
    void highLatencyChanged();
    void linkChanged();
    // The link's state changed, or the link itself (delivered on the main
    // thread whichever thread the link changed on).
    void linkStateChanged();
    void MavlinkStreamChanged();
    void VideoStreamChanged();
    void RtcmStreamChanged();
    // Emitted by the RTCM paths each time they forward correction data.
    void RtcmStreamExist();

private:
    void _followLinkState();

    WeakLinkInterfacePtr _link;
    QMetaObject::Connection _linkStateConnection;
    QString              _name;
    bool                 _dynamic       = false;
    bool                 _autoConnect   = false;
    bool                 _highLatency   = false;
    bool                 _mavlinkStream = true;
    bool                 _videoStream   = false;
    bool                 _rtcmStream    = false;
};
