#pragma once

#include "NTRIPMsmDecoder.h"
#include "QmlObjectListModel.h"
#include "RTCM3Parser.h"

#include <QByteArray>
#include <QGeoCoordinate>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVariantList>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>

class LinkInterface;
class LinkManager;
class MAVLinkProtocol;
class MultiVehicleManager;
class VntPositionManager;
class VntToolbox;
class satelliteInfo;

// The NTRIP client of a TCP link to an NTRIP caster (a link whose configuration
// is flagged as an RTCM stream).
//
// It logs in to the caster with an NTRIP 1.0 request (repeated about every 3 s
// until the caster answers "ICY 200 OK") and then reports the rover's
// approximate position as a GGA sentence once a second. Every chunk of
// corrections received after the login is passed on to every connected
// MAVLink link as GPS_RTCM_DATA messages; the RTCM 3 frames in it are parsed
// to list the message types seen and to decode the MSM4 observations of GPS
// (1074), GLONASS (1084) and BeiDou (1124) into signal lists and a model of
// satellites with their carrier-to-noise ratio, which the RTCM data page shows.
//
// Threads: the object lives on the GUI thread, where ntripRecieveByte, the
// timers and every property run. Its own thread (run) only sends the login
// and the GGA reports. That thread touches nothing the GUI thread owns: the
// GUI thread refreshes a snapshot of what it needs (link state, mount point,
// credentials, position to report) twice a second under a mutex, and the
// thread's bytes reach the link by a queued signal back to the GUI thread.
// The login state is shared as an atomic flag. The password is never logged.
class TcpNtripHandler : public QThread
{
    Q_OBJECT

    Q_PROPERTY(QVariantList satelliteID1074 READ satelliteID1074 WRITE setSatelliteID1074 NOTIFY rtcmDataChanged)
    Q_PROPERTY(QVariantList signalID1074    READ signalID1074    WRITE setSignalID1074    NOTIFY rtcmDataChanged)
    Q_PROPERTY(QVariantList cnr1074         READ cnr1074         WRITE setCnr1074         NOTIFY rtcmDataChanged)
    Q_PROPERTY(QVariantList satelliteID1084 READ satelliteID1084 WRITE setSatelliteID1084 NOTIFY rtcmDataChanged)
    Q_PROPERTY(QVariantList signalID1084    READ signalID1084    WRITE setSignalID1084    NOTIFY rtcmDataChanged)
    Q_PROPERTY(QVariantList cnr1084         READ cnr1084         WRITE setCnr1084         NOTIFY rtcmDataChanged)
    Q_PROPERTY(QVariantList satelliteID1124 READ satelliteID1124 WRITE setSatelliteID1124 NOTIFY rtcmDataChanged)
    Q_PROPERTY(QVariantList signalID1124    READ signalID1124    WRITE setSignalID1124    NOTIFY rtcmDataChanged)
    Q_PROPERTY(QVariantList cnr1124         READ cnr1124         WRITE setCnr1124         NOTIFY rtcmDataChanged)
    Q_PROPERTY(QVariantList messageTypes    READ messageTypes    WRITE setMessageTypes    NOTIFY messageTypesChanged)
    Q_PROPERTY(int          byteRate        READ byteRate        WRITE setByteRate        NOTIFY byteRateChanged)
    Q_PROPERTY(bool         isLogin         READ isLogin         WRITE setIsLogin         NOTIFY isLoginChanged)
    Q_PROPERTY(uint         byteTotal       READ byteTotal       WRITE setByteTotal       NOTIFY byteTotalChanged)
    Q_PROPERTY(int          satelliteCnt    READ satelliteCnt    WRITE setSatelliteCnt    NOTIFY satelliteCntChanged)
    Q_PROPERTY(QmlObjectListModel* satellites READ satellites CONSTANT)

public:
    static constexpr int rateTimeoutMs       = 1500;
    static constexpr int snapshotIntervalMs  = 500;
    static constexpr int linkWaitMs          = 1000;
    static constexpr int loginRetryMs        = 3000;
    static constexpr int positionIntervalMs  = 1000;

    // toolbox gives the link manager, the protocol handler, the vehicle
    // registry and the position manager (each may be missing; tests set them).
    // link is the caster's link, normally a TCP link with a TCPConfiguration.
    TcpNtripHandler(VntToolbox* toolbox, LinkInterface* link);
    ~TcpNtripHandler() override;

    // The peers taken from the toolbox.
    void setLinkManager(LinkManager* linkManager)                     { _linkManager = linkManager; }
    void setMavlinkProtocol(MAVLinkProtocol* protocol)                { _mavlinkProtocol = protocol; }
    void setMultiVehicleManager(MultiVehicleManager* vehicleManager)  { _multiVehicleManager = vehicleManager; }
    void setPositionManager(VntPositionManager* positionManager)      { _positionManager = positionManager; }

    QVariantList satelliteID1074() const { return _satelliteID[Gps]; }
    QVariantList signalID1074() const    { return _signalID[Gps]; }
    QVariantList cnr1074() const         { return _cnr[Gps]; }
    QVariantList satelliteID1084() const { return _satelliteID[Glonass]; }
    QVariantList signalID1084() const    { return _signalID[Glonass]; }
    QVariantList cnr1084() const         { return _cnr[Glonass]; }
    QVariantList satelliteID1124() const { return _satelliteID[BeiDou]; }
    QVariantList signalID1124() const    { return _signalID[BeiDou]; }
    QVariantList cnr1124() const         { return _cnr[BeiDou]; }
    QVariantList messageTypes() const    { return _messageTypes; }
    int          byteRate() const        { return _byteRate; }
    bool         isLogin() const         { return _isLogin; }
    uint         byteTotal() const       { return _byteTotal; }
    int          satelliteCnt() const    { return _satelliteCnt; }
    QmlObjectListModel* satellites() const { return _satellites; }

    // Each stores the value and emits the property's signal only on a change.
    void setSatelliteID1074(const QVariantList& value) { _setList(_satelliteID[Gps], value); }
    void setSignalID1074(const QVariantList& value)    { _setList(_signalID[Gps], value); }
    void setCnr1074(const QVariantList& value)         { _setList(_cnr[Gps], value); }
    void setSatelliteID1084(const QVariantList& value) { _setList(_satelliteID[Glonass], value); }
    void setSignalID1084(const QVariantList& value)    { _setList(_signalID[Glonass], value); }
    void setCnr1084(const QVariantList& value)         { _setList(_cnr[Glonass], value); }
    void setSatelliteID1124(const QVariantList& value) { _setList(_satelliteID[BeiDou], value); }
    void setSignalID1124(const QVariantList& value)    { _setList(_signalID[BeiDou], value); }
    void setCnr1124(const QVariantList& value)         { _setList(_cnr[BeiDou], value); }
    void setMessageTypes(const QVariantList& messageTypes);
    void setByteRate(int byteRate);
    void setIsLogin(bool isLogin);
    void setByteTotal(uint byteTotal);
    void setSatelliteCnt(int satelliteCnt);

signals:
    void rtcm1074Changed();
    void rtcm1084Changed();
    void rtcm1124Changed();
    void rtcmDataChanged();
    void byteRateChanged();
    void isLoginChanged();
    void byteTotalChanged();
    void messageTypesChanged();
    void satelliteCntChanged();

    // From the worker thread to the GUI thread: bytes for the caster.
    void _sendToCaster(QByteArray bytes);

public slots:
    // A chunk the caster link received. GUI thread.
    void ntripRecieveByte(LinkInterface* link, QByteArray datas);

protected:
    void run() override;

private slots:
    void _refreshSnapshot();
    void _writeToCaster(QByteArray bytes);
    void _rateTimeout();

private:
    enum System { Gps, Glonass, BeiDou, SystemCount };

    // What the worker thread needs, copied on the GUI thread.
    struct Snapshot {
        bool           linkConnected = false;
        QString        mountPoint;
        QString        account;
        QString        password;
        QGeoCoordinate position;   // invalid: nothing to report
    };

    void _handleLoginReply(const QByteArray& datas);
    void _handleCorrections(const QByteArray& datas);
    void _parseFrame(const uint8_t* frame, int frameSize, bool decoded[SystemCount]);
    void _updateSatellites();
    void _forwardToLinks(const QByteArray& chunk);
    void _setList(QVariantList& member, const QVariantList& value);
    Snapshot _takeSnapshot() const;
    // Waits up to ms or until the handler is being destroyed; false then.
    bool _sleep(int ms);

    VntToolbox*             _toolbox             = nullptr;
    QPointer<LinkInterface> _link;
    LinkManager*            _linkManager         = nullptr;
    MAVLinkProtocol*        _mavlinkProtocol     = nullptr;
    MultiVehicleManager*    _multiVehicleManager = nullptr;
    VntPositionManager*     _positionManager     = nullptr;

    std::atomic<bool> _isLogin{false};
    // Set by the worker with each login request, taken by the first reply to
    // it, so a refused login is shown once per attempt.
    std::atomic<bool> _awaitingLoginReply{false};

    RTCM3Parser _parser;
    int         _byteRate     = 0;
    uint        _byteTotal    = 0;
    int         _satelliteCnt = 0;
    QTimer      _rateTimer;
    QTimer      _snapshotTimer;

    QmlObjectListModel*         _satellites = nullptr;
    QMap<int, satelliteInfo*>   _satelliteMaps[SystemCount];

    int32_t  _lastEpochTime     = 0;
    uint16_t _lastMessageNumber = 0;
    uint16_t _lastStationId     = 0;

    QVariantList                _messageTypes;
    QVariantList                _satelliteID[SystemCount];
    QVariantList                _signalID[SystemCount];
    QVariantList                _cnr[SystemCount];
    NTRIPMsmDecoder::MsmSignals _msm[SystemCount];

    mutable QMutex _snapshotMutex;
    Snapshot       _snapshot;
    QMutex         _sleepMutex;
    QWaitCondition _wake;
};
