#pragma once

#include "FactPanelController.h"

#include <QByteArray>
#include <QStringList>

// Controller of the WiFi bridge page. The bridge keeps its configuration in
// MAVLink parameters of component 240: network names and passwords packed
// 16 UTF-8 bytes into four little-endian 32-bit words, the serial baud rate,
// its firmware version and IP address. It also takes two commands, reboot and
// restore defaults; `busy` is true until the pending one is answered.
// Passwords are never logged. GUI thread only.
class ESP8266ComponentController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(int         componentID     READ componentID     CONSTANT)
    Q_PROPERTY(QString     version         READ version         NOTIFY versionChanged)
    Q_PROPERTY(QString     wifiIPAddress   READ wifiIPAddress   CONSTANT)
    Q_PROPERTY(QString     wifiSSID        READ wifiSSID        WRITE setWifiSSID        NOTIFY wifiSSIDChanged)
    Q_PROPERTY(QString     wifiPassword    READ wifiPassword    WRITE setWifiPassword    NOTIFY wifiPasswordChanged)
    Q_PROPERTY(QString     wifiSSIDSta     READ wifiSSIDSta     WRITE setWifiSSIDSta     NOTIFY wifiSSIDStaChanged)
    Q_PROPERTY(QString     wifiPasswordSta READ wifiPasswordSta WRITE setWifiPasswordSta NOTIFY wifiPasswordStaChanged)
    Q_PROPERTY(QStringList wifiChannels    MEMBER _channels     CONSTANT)
    Q_PROPERTY(QStringList baudRates       MEMBER _baudRates    CONSTANT)
    Q_PROPERTY(int         baudIndex       READ baudIndex       WRITE setBaudIndex       NOTIFY baudIndexChanged)
    Q_PROPERTY(bool        busy            READ busy            NOTIFY busyChanged)

public:
    static constexpr int bridgeComponentId = 240;   // MAV_COMP_ID_UDP_BRIDGE
    static constexpr int packedTextBytes   = 16;

    explicit ESP8266ComponentController(QObject* parent = nullptr);

    int     componentID() const { return bridgeComponentId; }
    QString version();
    QString wifiIPAddress();
    QString wifiSSID();
    QString wifiPassword();
    QString wifiSSIDSta();
    QString wifiPasswordSta();
    int     baudIndex();
    bool    busy() const { return _waitType != WaitNone; }

    void setWifiSSID(const QString& text);
    void setWifiPassword(const QString& text);
    void setWifiSSIDSta(const QString& text);
    void setWifiPasswordSta(const QString& text);
    void setBaudIndex(int index);

    Q_INVOKABLE void restoreDefaults();
    Q_INVOKABLE void reboot();

    // The UTF-8 bytes of text as stored in a packed group: at most 16 bytes,
    // cut at a character boundary, so a long text never ends in half a
    // character. The page shows what is kept.
    static QByteArray packableBytes(const QString& text);
    // The four words of a packed group for text, word 1 first.
    static QList<quint32> packText(const QString& text);
    // The text of a packed group's four words (up to the first zero byte).
    static QString unpackText(const QList<quint32>& words);

signals:
    void versionChanged();
    void wifiSSIDChanged();
    void wifiPasswordChanged();
    void wifiSSIDStaChanged();
    void wifiPasswordStaChanged();
    void baudIndexChanged();
    void busyChanged();

public slots:
    void _mavCommandResult(int vehicleId, int component, int command, int result, int failureCode);

private slots:
    void _ssidChanged(const QVariant&)     { emit wifiSSIDChanged(); }
    void _passwordChanged(const QVariant&) { emit wifiPasswordChanged(); }
    void _baudChanged(const QVariant&)     { emit baudIndexChanged(); }
    void _versionChanged(const QVariant&)  { emit versionChanged(); }

private:
    enum WaitType { WaitNone, WaitReboot, WaitRestore };

    // The parameters "<prefix>1" to "<prefix>4" of one packed text.
    QString _readPacked(const QString& prefix, bool optional);
    void    _writePacked(const QString& prefix, bool optional, const QString& text);
    void    _watchPacked(const QString& prefix, void (ESP8266ComponentController::*slot)(const QVariant&));
    Fact*   _bridgeFact(const QString& name);
    void    _setWaitType(WaitType waitType);
    void    _reboot();
    void    _restoreDefaults();

    QStringList _channels;
    QStringList _baudRates;
    QString     _ipAddress;
    WaitType    _waitType = WaitNone;
};
