#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "UDPLink.h"
#include "VntSerialPortCache.h"
#include "VntTool.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cstdint>

class AppSettings;
class AutoConnectSettings;
class GPSManager;
class LogReplayLink;
class MAVLinkProtocol;
class MultiVehicleManager;
class QmlObjectListModel;
class QSerialPort;
class RTCMHandler;
class TcpNtripHandler;
class VntPositionManager;

// Owns every link configuration and every live link of the station.
//
// It keeps the saved configurations in the settings group "LinkConfigurations",
// lets the QML link pages create, edit, remove and connect configurations,
// turns a configuration into a live link (createConnectedLink), wires MAVLink
// links to the protocol handler and the RTCM link to the correction path, hands
// out the MAVLink channels 1 to 15 and runs the once-a-second auto-connect pass.
//
// The correction path of the RTCM link is owned here: a TCP RTCM link gets an
// NTRIP client (TcpNtripHandler, offered to QML as ntripHandler), any other
// RTCM link the RTCM framing handler. Each is made when its link connects and
// deleted, its thread stopped, when the link fails to open, disconnects or the
// manager goes.
//
// Main thread only. Links on other threads reach it through queued signals.
class LinkManager : public VntTool
{
    Q_OBJECT

    Q_PROPERTY(bool                isBluetoothAvailable      READ isBluetoothAvailable      CONSTANT)
    Q_PROPERTY(QmlObjectListModel* linkConfigurations        READ linkConfigurations        CONSTANT)
    Q_PROPERTY(QStringList         linkTypeStrings           READ linkTypeStrings           CONSTANT)
    Q_PROPERTY(QStringList         serialBaudRates           READ serialBaudRates           CONSTANT)
    Q_PROPERTY(QStringList         serialPortStrings         READ serialPortStrings         NOTIFY commPortStringsChanged)
    Q_PROPERTY(QStringList         serialPorts               READ serialPorts               NOTIFY commPortsChanged)
    Q_PROPERTY(QStringList         hardWareSerialBaudRates   READ hardWareSerialBaudRates   CONSTANT)
    Q_PROPERTY(QStringList         hardWareSerialPortStrings READ hardWareSerialPortStrings NOTIFY commPortStringsChanged)
    Q_PROPERTY(QStringList         hardWareSerialPorts       READ hardWareSerialPorts       NOTIFY commPortsChanged)
    Q_PROPERTY(bool                rtcmStatus                READ rtcmStatus                NOTIFY rtcmStatusChanged)
    Q_PROPERTY(TcpNtripHandler*    ntripHandler              READ ntripHandler WRITE setNtripHandler NOTIFY ntripHandlerChanged)

public:
    LinkManager(VntApplication* app, VntToolbox* toolbox);
    ~LinkManager() override;

    static constexpr const char* settingsRoot          = "LinkConfigurations";
    static constexpr const char* forwardingLinkName    = "MAVLink Forwarding Link";
    static constexpr int         maxMavlinkChannels    = 16;

    static constexpr int         shutdownVehicleWaitMs = 3000;
    static constexpr int         autoconnectWaitPasses = 6;   // a new port waits this many seconds

    // VntTool: takes the settings, the protocol handler, the vehicle registry,
    // the position and GPS managers, starts the timers.
    void setToolbox(VntToolbox* toolbox) override;

    // The peers setToolbox takes from the toolbox (tests set them directly).
    void setMavlinkProtocol(MAVLinkProtocol* protocol) { _mavlinkProtocol = protocol; }
    void setMultiVehicleManager(MultiVehicleManager* manager) { _multiVehicleManager = manager; }
    void setSettings(AppSettings* appSettings, AutoConnectSettings* autoConnectSettings);
    void setPositionManager(VntPositionManager* positionManager);
    void setGPSManager(GPSManager* gpsManager);
    // Starts the once-a-second auto-connect pass (setToolbox starts it).
    void startAutoConnect();

    MAVLinkProtocol*     mavlinkProtocol() const     { return _mavlinkProtocol; }
    AppSettings*         appSettings() const         { return _appSettings; }
    AutoConnectSettings* autoConnectSettings() const { return _autoConnectSettings; }

    // Whether the vehicle registry has an active vehicle, or any vehicle.
    bool hasActiveVehicle() const { return _hasActiveVehicle(); }
    bool hasVehicles() const      { return _vehicleCount() > 0; }

    // QML
    bool                isBluetoothAvailable() const { return false; }
    QmlObjectListModel* linkConfigurations() const   { return _qmlConfigurations; }
    QStringList         linkTypeStrings() const;
    QStringList         serialBaudRates() const;
    QStringList         serialPortStrings();
    QStringList         serialPorts();
    QStringList         hardWareSerialBaudRates() const   { return QStringList(); }
    QStringList         hardWareSerialPortStrings() const { return _hardWareSerialPortStrings; }
    QStringList         hardWareSerialPorts() const       { return _hardWareSerialPorts; }
    bool                rtcmStatus() const                { return _rtcmStatus; }
    // The NTRIP client of the connected TCP RTCM link, or null.
    TcpNtripHandler*    ntripHandler() const              { return _ntripHandler; }
    // Stores handler and emits ntripHandlerChanged when it differs. The manager
    // owns the handler it holds: one it replaces is deleted (its thread stopped).
    void                setNtripHandler(TcpNtripHandler* handler);
    // The RTCM framing handler of the connected non-TCP RTCM link, or null.
    RTCMHandler*        rtcmHandler() const               { return _rtcmHandler; }

    Q_INVOKABLE LinkConfiguration* createConfiguration(int type, const QString& name);
    Q_INVOKABLE LinkConfiguration* startConfigurationEditing(LinkConfiguration* config);
    Q_INVOKABLE void               cancelConfigurationEditing(LinkConfiguration* config) { delete config; }
    Q_INVOKABLE bool               endConfigurationEditing(LinkConfiguration* config, LinkConfiguration* editedConfig);
    Q_INVOKABLE bool               endCreateConfiguration(LinkConfiguration* config);
    Q_INVOKABLE void               removeConfiguration(LinkConfiguration* config);
    Q_INVOKABLE void               saveConfiguration() { saveLinkConfigurationList(); }
    Q_INVOKABLE void               shutdown();
    Q_INVOKABLE void               createConnectedLink(LinkConfiguration* config);
    // Registers a replay configuration for logFile and connects it; the live
    // link, or null when it could not be made.
    Q_INVOKABLE LogReplayLink*     startLogReplay(const QString& logFile);

    // Makes the link of config, registers and connects it. False when the link
    // could not be made, got no channel or did not connect; nothing of it stays
    // registered then.
    bool createConnectedLink(const SharedLinkConfigurationPtr& config);

    // The registered links (MAVLink links and the forwarding link), in creation order.
    QList<SharedLinkInterfacePtr> links() const { return _rgLinks; }
    // Every known configuration, in creation order.
    QList<SharedLinkConfigurationPtr> configurations() const { return _rgLinkConfigs; }

    // The shared reference that owns link, or an empty one (with a warning
    // unless ignoreNull). Never dereferences link, so a stale pointer is safe.
    SharedLinkInterfacePtr sharedLinkInterfacePointerForLink(const LinkInterface* link, bool ignoreNull = false) const;
    // Grows whenever a link leaves the link list: a caller that looked a link
    // up need not look again while this stays the same. GUI thread only.
    quint64 linkRemovals() const { return _linkRemovals; }
    // The first registered UDP or TCP link named "MAVLink Forwarding Link", or empty.
    SharedLinkInterfacePtr forwardingLink() const;
    // The configuration of the UDP link the auto-connect pass keeps listening
    // on the auto-connect setting udpListenPort while autoConnectUDP is on;
    // empty while there is none. Dynamic: never saved.
    SharedLinkConfigurationPtr autoConnectUdpConfiguration() const { return _autoConnectUdpConfig; }

    // Lowest free channel (parser reset, sending MAVLink 1), or 255 when all are taken.
    uint8_t allocateMavlinkChannel();
    void    freeMavlinkChannel(uint8_t channel);

    void loadLinkConfigurationList();
    void saveLinkConfigurationList();
    void disconnectAll();

    // Appends config (ownership passes) to the known configurations.
    SharedLinkConfigurationPtr _registerConfiguration(LinkConfiguration* config);

    // Stops the auto-connect pass while a log replay plays or after shutdown
    // (nothing lifts a shutdown).
    void setConnectionsSuspended(const QString& reason);
    void setConnectionsAllowed();
    bool connectionsSuspended() const { return _connectionsSuspended; }
    QString connectionsSuspendedReason() const { return _connectionsSuspendedReason; }

signals:
    void commPortStringsChanged();
    void commPortsChanged();
    void rtcmStatusChanged();
    void ntripHandlerChanged();

public slots:
    void setRtcmStatusFalse();
    void setRtcmStatusTrue();

public:
    // What the auto-connect pass looks at of one serial port.
    using SerialPortEntry = VntSerialPortEntry;

    // Where the pass takes the serial ports from: enumerated only when the
    // device set changed (tests replace its sources).
    VntSerialPortCache& serialPortCache() { return _serialPortCache; }

protected:
    virtual bool _hasActiveVehicle() const;
    virtual int  _vehicleCount() const;
    // The serial ports present now (the platform's list without system ports
    // and second ports of one device), from the port cache.
    virtual QList<SerialPortEntry> _availableSerialPorts();

protected slots:
    // One pass of the auto-connect work (forwarding link, NMEA input, RTK
    // receiver, serial board watch), once a second.
    void _updateAutoConnectLinks();

private slots:
    void _linkDisconnected();

private:
    // Steps of the auto-connect pass.
    void _addMAVLinkForwardingLink();
    void _updateAutoConnectUdpLink();
    void _removeAutoConnectUdpLink();
    bool _isUdpPortServedByUserLink(quint16 port) const;
    SharedLinkConfigurationPtr _forwardingConfiguration(LinkConfiguration::LinkType type);
    void _dropConfiguration(const SharedLinkConfigurationPtr& config);
    void _updateUdpNmeaInput(const QString& nmeaPortSetting);
    void _updateSerialNmeaDevice(const QString& location);
    // Hands device (or none) to the position manager as its NMEA input.
    void _setNmeaDevice(QIODevice* device);
    void _updateSerialBoards();
    void _connectSerialBoard(const QString& location, const QString& boardName, bool usbDirect);
    bool _isSerialPortInUse(const QString& location) const;

    bool _createForwardingLink(const SharedLinkConfigurationPtr& config, const SharedLinkInterfacePtr& link);
    bool _createMavlinkLink(const SharedLinkConfigurationPtr& config, const SharedLinkInterfacePtr& link);
    bool _createRtcmLink(const SharedLinkConfigurationPtr& config, const SharedLinkInterfacePtr& link);
    void _unregisterMavlinkLink(const SharedLinkInterfacePtr& link);
    void _unregisterForwardingLink(const SharedLinkInterfacePtr& link);
    void _unregisterRtcmLink(const SharedLinkInterfacePtr& link);
    // Stops and deletes the NTRIP client and the RTCM handler, when present,
    // and any retired one not deleted yet.
    void _deleteRtcmHandlers();
    // Lets go of the handler of a link that has gone: deleted (its thread
    // stopped and joined) from the event loop, or by the destructor.
    void _retireHandler(QThread* handler);
    // Keeps link alive until the current signal delivery has unwound.
    void _releaseLater(const SharedLinkInterfacePtr& link);
    void _fixUnnamed(LinkConfiguration* config);
    void _updateSerialPorts();
    static bool _isForwardingConfiguration(const LinkConfiguration* config);

    // Application services; quiet when the manager runs without an application.
    void _showAppMessage(const QString& message, const QString& title);
    void _showIndicatorMessage(int durationMs, const QString& message);
    void _connectCommunicationError(const SharedLinkInterfacePtr& link);
    void _disconnectCommunicationError(const SharedLinkInterfacePtr& link);

    // Application setting forwardProtocolType as its enum string ("Mavlink" or
    // "Json"); empty without the settings.
    QString _forwardProtocolTypeSetting() const;

    RTCMHandler*     _rtcmHandler  = nullptr;   // owned
    TcpNtripHandler* _ntripHandler = nullptr;   // owned
    QList<QPointer<QThread>> _retiredHandlers;  // owned until their deferred deletion
    bool    _rtcmStatus = false;
    QTimer  _rtcmStatusTimer;
    bool    _connectionsSuspended = false;
    bool    _shutdown = false;
    QString _connectionsSuspendedReason;
    QTimer  _portListTimer;
    uint32_t _mavlinkChannelsUsedBitMask = 1;   // channel 0 is never handed out

    MAVLinkProtocol*     _mavlinkProtocol     = nullptr;
    MultiVehicleManager* _multiVehicleManager = nullptr;
    AppSettings*         _appSettings         = nullptr;
    AutoConnectSettings* _autoConnectSettings = nullptr;
    // Tools deleted before this one in the toolbox's order.
    QPointer<VntPositionManager> _positionManager;
    QPointer<GPSManager>         _gpsManager;

    QList<SharedLinkInterfacePtr>     _rgLinks;
    quint64                           _linkRemovals = 0;
    QList<SharedLinkConfigurationPtr> _rgLinkConfigs;
    QList<SharedLinkInterfacePtr>     _rtcmLinks;
    QmlObjectListModel*               _qmlConfigurations = nullptr;

    QStringList _serialPorts;
    QStringList _serialPortStrings;
    QStringList _hardWareSerialPorts;
    QStringList _hardWareSerialPortStrings;

    // Auto-connect pass
    // The UDP link kept listening on udpListenPort while autoConnectUDP is on.
    enum class AutoConnectUdpState { None, Binding, Bound, Failed };
    SharedLinkConfigurationPtr _autoConnectUdpConfig;
    AutoConnectUdpState        _autoConnectUdpState = AutoConnectUdpState::None;
    quint32                    _autoConnectUdpPort  = 0;
    VntSerialPortCache _serialPortCache;
    QMap<QString, int> _autoconnectWaitList;   // port location -> passes seen
    QString            _autoConnectRTKPort;
    QString            _nmeaDeviceName;
    QSerialPort*       _nmeaPort = nullptr;
    uint32_t           _nmeaBaud = 0;
    UdpIODevice        _nmeaSocket;
    QIODevice*         _nmeaDevice = nullptr;   // what the position manager reads now
};
