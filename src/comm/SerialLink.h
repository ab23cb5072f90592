#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"

#include <QSerialPort>
#include <QString>
#include <QVector>

class QTimer;

// The saved settings of a serial link: the port and its line settings.
//
// Only baud and the USB-direct flag signal their changes; the other line
// settings are stored silently (the settings page reads them back when it
// opens). Main thread only.
class SerialConfiguration : public LinkConfiguration
{
    Q_OBJECT

    Q_PROPERTY(int     baud            READ baud            WRITE setBaud            NOTIFY baudChanged)
    Q_PROPERTY(int     dataBits        READ dataBits        WRITE setDataBits        NOTIFY dataBitsChanged)
    Q_PROPERTY(int     flowControl     READ flowControl     WRITE setFlowControl     NOTIFY flowControlChanged)
    Q_PROPERTY(int     stopBits        READ stopBits        WRITE setStopBits        NOTIFY stopBitsChanged)
    Q_PROPERTY(int     parity          READ parity          WRITE setParity          NOTIFY parityChanged)
    Q_PROPERTY(QString portName        READ portName        WRITE setPortName        NOTIFY portNameChanged)
    Q_PROPERTY(QString portDisplayName READ portDisplayName WRITE setPortDisplayName NOTIFY portDisplayNameChanged)
    Q_PROPERTY(bool    usbDirect       READ usbDirect       WRITE setUsbDirect       NOTIFY usbDirectChanged)

public:
    static constexpr int defaultBaud = 57600;

    explicit SerialConfiguration(const QString& name);
    explicit SerialConfiguration(const SerialConfiguration* source);

    int     baud() const            { return _baud; }
    int     dataBits() const        { return _dataBits; }
    int     flowControl() const     { return _flowControl; }
    int     stopBits() const        { return _stopBits; }
    int     parity() const          { return _parity; }
    QString portName() const        { return _portName; }
    QString portDisplayName() const { return _portDisplayName; }
    bool    usbDirect() const       { return _usbDirect; }

    void setBaud(int baud);
    void setDataBits(int dataBits)                       { _dataBits = dataBits; }
    void setFlowControl(int flowControl)                 { _flowControl = flowControl; }
    void setStopBits(int stopBits)                       { _stopBits = stopBits; }
    void setParity(int parity)                           { _parity = parity; }
    // Trims the name; an empty or unchanged name is ignored. The display name
    // becomes the name without the Windows device prefix.
    void setPortName(const QString& portName);
    void setPortDisplayName(const QString& portDisplayName) { _portDisplayName = portDisplayName; }
    void setUsbDirect(bool usbDirect);

    // The port name without the Windows device prefix "\\.\".
    static QString cleanPortDisplayName(const QString& name);

    // LinkConfiguration
    LinkType type() const override { return LinkConfiguration::TypeSerial; }
    void     loadSettings(QSettings& settings, const QString& root) override;
    void     saveSettings(QSettings& settings, const QString& root) override;
    QString  settingsURL() const override   { return QStringLiteral("SerialSettings.qml"); }
    QString  settingsTitle() const override { return tr("Serial Link Settings"); }
    void     copyFrom(const LinkConfiguration* source) override;

signals:
    void baudChanged();
    void dataBitsChanged();
    void flowControlChanged();
    void stopBitsChanged();
    void parityChanged();
    void portNameChanged();
    void portDisplayNameChanged();
    void usbDirectChanged(bool usbDirect);

private:
    void _copyFrom(const SerialConfiguration* source);

    int     _baud        = defaultBaud;
    int     _dataBits    = QSerialPort::Data8;
    int     _flowControl = QSerialPort::NoFlowControl;
    int     _stopBits    = QSerialPort::OneStop;
    int     _parity      = QSerialPort::NoParity;
    QString _portName;
    QString _portDisplayName;
    bool    _usbDirect   = false;
};

// A MAVLink link over a serial port (USB or a real COM port).
//
// Lives and works on the main thread: it does not run the thread of its
// LinkInterface base. Connecting refuses a board that is still in its
// bootloader and waits up to about six seconds for it to leave, sleeping the
// main thread in 5 ms steps while its events (other than user input) run.
//
// A device that goes away while a vehicle uses the link (a USB radio pulled)
// leaves the link registered: the vehicle goes the lost-link way, and the
// link tries to open the port again (reopenDelaysMs, the back-off of the TCP
// link, the last delay repeating) until the device is back or disconnect() is called.
// Without a vehicle the link disconnects.
class SerialLink : public LinkInterface
{
    Q_OBJECT

public:
    // Delays before the attempts to open the port again after its device went away.
    static constexpr int reopenDelaysMs[] = { 1000, 2000, 4000, 8000 };

    SerialLink(const SharedLinkConfigurationPtr& config, bool isPX4Flow = false, LinkManager* linkManager = nullptr);
    ~SerialLink() override;

    // LinkInterface
    void disconnect() override;
    bool isConnected() const override;

    // The device went away under a vehicle and the link waits for it.
    bool isWaitingForDevice() const { return _deviceLost; }
    // Attempts to open the port again since the device went away.
    int  reopenAttempts() const { return _reopenAttempts; }
    // Tests shorten the delays between attempts; empty keeps the current ones.
    void setReopenDelays(const QVector<int>& delaysMs);

public slots:
    // The device going away (a resource error, or a read error) closes the
    // port, and disconnects the link unless a vehicle still uses it (the link
    // then waits for the device); other errors are left to the reads and writes.
    void linkError(QSerialPort::SerialPortError error);

private slots:
    // LinkInterface
    void _writeBytes(const QByteArray data) override;
    void _readBytes();

private:
    // LinkInterface
    bool _connect() override;

    bool _hardwareConnect(QSerialPort::SerialPortError& error, QString& errorString);
    // Makes and opens the port with the configured line settings.
    bool _openPort(QSerialPort::SerialPortError& error, QString& errorString);
    void _dropPort();
    void _scheduleReopen();
    void _tryReopen();
    bool _isBootloader() const;
    void _emitLinkError(const QString& errorMsg);
    static void _waitWithEvents(int msecs);

    SerialConfiguration* _serialConfig = nullptr;
    QSerialPort*         _port         = nullptr;
    bool                 _deviceLost   = false;   // closed under a vehicle that still holds the link
    int                  _reopenAttempts = 0;
    QTimer*              _reopenTimer  = nullptr;
    QVector<int>         _reopenDelays;
};
