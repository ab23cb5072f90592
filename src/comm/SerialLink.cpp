/*
 * Stores a serial port's settings and runs a link over that port on the caller's thread, reopening
 * the port when its device goes away under a vehicle. _connect goes through _hardwareConnect,
 * which waits out a bootloader, and _openPort, which makes the port and hooks its signals to
 * _readBytes and linkError. Received bytes leave through bytesReceived, and outgoing ones are
 * announced through bytesSent before they are written. When an open port loses its device,
 * linkError either disconnects the link or sets _deviceLost and starts the timer cycle of
 * _scheduleReopen and _tryReopen. A null _port means closed, and disconnect() ends both the open
 * and the waiting state.
 */
#include "SerialLink.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QSerialPortInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <iterator>

VNT_LOGGING_CATEGORY(SerialLinkLog, "SerialLinkLog")

namespace {

constexpr int openAttempts     = 3;
constexpr int bootloaderLooks  = 12;
constexpr int bootloaderWaitMs = 500;
constexpr int eventStepMs      = 5;
constexpr int closeSettleSteps = 10;

} // namespace

//-----------------------------------------------------------------------------
// SerialConfiguration

SerialConfiguration::SerialConfiguration(const QString& name)
    : LinkConfiguration(name)
{
}

SerialConfiguration::SerialConfiguration(const SerialConfiguration* source)
    : LinkConfiguration(source)
{
    _copyFrom(source);
}

// Emits even when the value is unchanged, unlike setUsbDirect.
void SerialConfiguration::setBaud(int baud)
{
    _baud = baud;
    emit baudChanged();
}

void SerialConfiguration::setPortName(const QString& portName)
{
    // _isBootloader compares the trimmed name of each listed port with the stored one, so stray
    // spaces here would keep them from matching.
    const QString name = portName.trimmed();
    if (name.isEmpty() || name == _portName) {
        return;
    }
    _portName        = name;
    // This replaces a display name set earlier, so a caller that wants its own must call
    // setPortDisplayName after setPortName.
    _portDisplayName = cleanPortDisplayName(name);
}

void SerialConfiguration::setUsbDirect(bool usbDirect)
{
    if (usbDirect != _usbDirect) {
        _usbDirect = usbDirect;
        emit usbDirectChanged(_usbDirect);
    }
}

QString SerialConfiguration::cleanPortDisplayName(const QString& name)
{
    QString displayName = name;
    // The escaped literal stands for two backslashes, a dot and a backslash: "\\.\COM12" becomes
    // "COM12", while a name without the prefix comes back as it is.
    displayName.remove(QStringLiteral("\\\\.\\"));
    return displayName;
}

void SerialConfiguration::copyFrom(const LinkConfiguration* source)
{
    // The base class copy runs before the type check, so a source of another kind has already gone
    // through it when the warning is logged; only the serial fields are then left alone.
    LinkConfiguration::copyFrom(source);
    const auto serialSource = qobject_cast<const SerialConfiguration*>(source);
    if (!serialSource) {
        qWarning() << "Internal error";
        return;
    }
    _copyFrom(serialSource);
}

// Assigns the fields directly, so no change signal is emitted and the display name is taken over
// rather than derived again. A null source leaves the fields as they are.
void SerialConfiguration::_copyFrom(const SerialConfiguration* source)
{
    if (!source) {
        return;
    }
    _baud            = source->_baud;
    _dataBits        = source->_dataBits;
    _flowControl     = source->_flowControl;
    _stopBits        = source->_stopBits;
    _parity          = source->_parity;
    _portName        = source->_portName;
    _portDisplayName = source->_portDisplayName;
    _usbDirect       = source->_usbDirect;
}

void SerialConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("baud"), _baud);
    settings.setValue(QStringLiteral("dataBits"), _dataBits);
    settings.setValue(QStringLiteral("flowControl"), _flowControl);
    settings.setValue(QStringLiteral("stopBits"), _stopBits);
    settings.setValue(QStringLiteral("parity"), _parity);
    settings.setValue(QStringLiteral("portName"), _portName);
    settings.setValue(QStringLiteral("portDisplayName"), _portDisplayName);
    settings.endGroup();
}

void SerialConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    // Only the keys present change a field.
    settings.beginGroup(root);
    // A key that is present but does not hold a number sets the field to 0, since toInt gives 0 on
    // failure; an absent key keeps the current value.
    auto readInt = [&settings](const char* key, int& field) {
        const QString name = QString::fromLatin1(key);
        if (settings.contains(name)) {
            field = settings.value(name).toInt();
        }
    };
    readInt("baud", _baud);
    readInt("dataBits", _dataBits);
    readInt("flowControl", _flowControl);
    readInt("stopBits", _stopBits);
    readInt("parity", _parity);
    if (settings.contains(QStringLiteral("portName"))) {
        // Assigned directly rather than through setPortName, which would derive a new display name
        // even when no portDisplayName key follows to replace it.
        _portName = settings.value(QStringLiteral("portName")).toString();
    }
    if (settings.contains(QStringLiteral("portDisplayName"))) {
        _portDisplayName = settings.value(QStringLiteral("portDisplayName")).toString();
    }
    settings.endGroup();
}

//-----------------------------------------------------------------------------
// SerialLink

constexpr int SerialLink::reopenDelaysMs[];

// _serialConfig is a plain pointer into the shared configuration and is null when that is of
// another type, which is why later methods check it. The delays are copied into a vector so that
// setReopenDelays can replace them.
SerialLink::SerialLink(const SharedLinkConfigurationPtr& config, bool isPX4Flow, LinkManager* linkManager)
    : LinkInterface(config, isPX4Flow, linkManager)
    , _serialConfig(qobject_cast<SerialConfiguration*>(config.get()))
    , _reopenTimer(new QTimer(this))
    , _reopenDelays(std::begin(reopenDelaysMs), std::end(reopenDelaysMs))
{
    // One shot per attempt: _tryReopen arms the timer again itself after a failure, with the delay
    // that then applies.
    _reopenTimer->setSingleShot(true);
    QObject::connect(_reopenTimer, &QTimer::timeout, this, &SerialLink::_tryReopen);
    if (!_serialConfig) {
        qWarning() << "Internal error";
        return;
    }
    qCDebug(SerialLinkLog) << "Create SerialLink portName:baud:flowControl:parity:dataButs:stopBits"
                           << _serialConfig->portName() << _serialConfig->baud() << _serialConfig->flowControl()
                           << _serialConfig->parity() << _serialConfig->dataBits() << _serialConfig->stopBits();
}

SerialLink::~SerialLink()
{
    // No signals from a dying link: just let go of the port.
    if (_port) {
        QObject::disconnect(_port, nullptr, this, nullptr);
        _port->close();
        delete _port;
        _port = nullptr;
    }
}

bool SerialLink::isConnected() const
{
    // False while the link waits for a lost device, because _dropPort has cleared _port by then.
    return _port && _port->isOpen();
}

bool SerialLink::_connect()
{
    qCDebug(SerialLinkLog) << "CONNECT CALLED";
    if (_port) {
        qCWarning(SerialLinkLog) << "connect called while already connected";
        return true;
    }
    if (!_serialConfig) {
        return false;
    }

    // These two values also tell the caller which failure it was: they stay at NoError and empty
    // for a bootloader, and _openPort fills them from the port when opening fails.
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString errorString;
    if (_hardwareConnect(error, errorString)) {
        return true;
    }

    // A board that stayed in its bootloader was never opened: the log
    // warning is all, no message box.
    if (error == QSerialPort::NoError && errorString.isEmpty()) {
        return false;
    }

    // A port another program holds is expected while auto-connecting: stay quiet.
    if (!(_serialConfig->isAutoConnect() && error == QSerialPort::PermissionError)) {
        _emitLinkError(tr("Error connecting: Could not create port. %1").arg(errorString));
    }
    return false;
}

// Counts only the sleeps, so the time spent in event handlers comes on top: 500 ms is 100 steps of
// 5 ms plus that time. A length that is not a multiple of the step is rounded up, 7 ms to two
// steps. Timers and queued slots run inside this call.
void SerialLink::_waitWithEvents(int msecs)
{
    for (int waited = 0; waited < msecs; waited += eventStepMs) {
        QThread::msleep(eventStepMs);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

bool SerialLink::_hardwareConnect(QSerialPort::SerialPortError& error, QString& errorString)
{
    if (_port) {
        qCDebug(SerialLinkLog) << "SerialLink:" << QString::number(reinterpret_cast<quintptr>(this), 16) << "closing port";
        _port->close();
        for (int i = 0; i < closeSettleSteps; i++) {
            QThread::msleep(eventStepMs);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        delete _port;
        _port = nullptr;
    }

    qCDebug(SerialLinkLog) << "SerialLink: hardwareConnect to " << _serialConfig->portName();

    if (_isBootloader()) {
        qCDebug(SerialLinkLog) << "Not connecting to a bootloader, waiting for 2nd chance";
        bool stillBootloader = true;
        // The first look follows the check above at once, and each look that still finds the
        // bootloader costs 500 ms, so twelve of them take 6 s. A board gone at the third look
        // costs two waits and the settling one, 1.5 s. A port missing from the list also counts as
        // having left the bootloader, as when a board is coming up again on USB.
        for (int look = 0; look < bootloaderLooks; look++) {
            if (!_isBootloader()) {
                // Give the board a moment to bring up its application port.
                _waitWithEvents(bootloaderWaitMs);
                stillBootloader = false;
                break;
            }
            _waitWithEvents(bootloaderWaitMs);
        }
        if (stillBootloader) {
            qCWarning(SerialLinkLog) << "Timeout waiting for something other than booloader";
            error       = QSerialPort::NoError;
            errorString.clear();
            return false;
        }
    }

    if (!_openPort(error, errorString)) {
        return false;
    }

    // Emitted here and not in _openPort, so that _tryReopen can clear its waiting state before it
    // announces the connection.
    emit connected();

    qCDebug(SerialLinkLog) << "Connection SeriaLink: " << "with settings" << _serialConfig->portName()
                           << _serialConfig->baud() << _serialConfig->dataBits() << _serialConfig->parity()
                           << _serialConfig->stopBits();
    return true;
}

// Shared by the first connection and the reopen attempts. On success _port is open and configured;
// on failure it is null again, with the reason in error and errorString, and no message is shown,
// so each caller decides whether to report it.
bool SerialLink::_openPort(QSerialPort::SerialPortError& error, QString& errorString)
{
    _port = new QSerialPort(_serialConfig->portName(), this);
    // Connected before opening, so errors of a failed open reach linkError too; it ignores them
    // because the port is not open yet.
    QObject::connect(_port, &QSerialPort::errorOccurred, this, &SerialLink::linkError);
    QObject::connect(_port, &QIODevice::readyRead, this, &SerialLink::_readBytes);

    bool opened = false;
    // The attempts follow each other without a pause; the longer waits between tries belong to the
    // reopen timer.
    for (int attempt = 0; attempt < openAttempts && !opened; attempt++) {
        opened = _port->open(QIODevice::ReadWrite);
    }

    if (!opened) {
        // Taken before the cleanup below, which deletes the port object that holds them.
        error       = _port->error();
        errorString = _port->errorString();
        qCDebug(SerialLinkLog) << "open failed" << errorString
                               << QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error)
                               << _serialConfig->name() << "autconnect:" << _serialConfig->isAutoConnect();
        QObject::disconnect(_port, nullptr, this, nullptr);
        _port->close();
        delete _port;
        _port = nullptr;
        return false;
    }

    // QSerialPort accepts this only on an open port, so it has to come after open().
    _port->setDataTerminalReady(true);
    qCDebug(SerialLinkLog) << "Configuring port";
    _port->setBaudRate(_serialConfig->baud());
    // The configuration keeps these settings as the integer values of the QSerialPort enums, so a
    // cast brings them back: 8 becomes Data8.
    _port->setDataBits(static_cast<QSerialPort::DataBits>(_serialConfig->dataBits()));
    _port->setFlowControl(static_cast<QSerialPort::FlowControl>(_serialConfig->flowControl()));
    _port->setStopBits(static_cast<QSerialPort::StopBits>(_serialConfig->stopBits()));
    _port->setParity(static_cast<QSerialPort::Parity>(_serialConfig->parity()));
    return true;
}

bool SerialLink::_isBootloader() const
{
    // Listed afresh on each call, because a board that leaves its bootloader shows up with another
    // description.
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        qCDebug(SerialLinkLog) << "PortName    : " << info.portName() << "Description : " << info.description();
        qCDebug(SerialLinkLog) << "Manufacturer: " << info.manufacturer();
        // Lowered once to match the lower-case texts below: "PX4 BL FMU v2.x" contains "px4 bl"
        // and counts as a bootloader.
        const QString description = info.description().toLower();
        if (info.portName().trimmed() == _serialConfig->portName()
                && (description.contains(QLatin1String("bootloader")) || description.contains(QLatin1String("px4 bl"))
                    || description.contains(QLatin1String("px4 fmu v1.6")))) {
            qCDebug(SerialLinkLog) << "BOOTLOADER FOUND";
            return true;
        }
    }
    return false;
}

void SerialLink::_writeBytes(const QByteArray data)
{
    // Tested before the port, which is null while waiting; otherwise each message sent to the
    // vehicle meanwhile would raise a link error.
    if (_deviceLost) {
        return;
    }
    if (!_port || !_port->isOpen()) {
        qCWarning(SerialLinkLog) << "Serial port not writeable";
        _emitLinkError(tr("Could not send data - link %1 is disconnected!").arg(_serialConfig ? _serialConfig->name() : QString()));
        return;
    }
    // Announced first so the telemetry log records what goes out.
    emit bytesSent(this, data);
    // A negative result means nothing was accepted. It is only logged, and bytesSent has gone out
    // by then.
    if (_port->write(data) < 0) {
        qCWarning(SerialLinkLog) << "SerialLink::_writeBytes error";
    }
}

void SerialLink::_readBytes()
{
    if (!_port || !_port->isOpen()) {
        qCWarning(SerialLinkLog) << "Serial port not readable";
        _emitLinkError(tr("Could not read data - link %1 is disconnected!").arg(_serialConfig ? _serialConfig->name() : QString()));
        return;
    }
    // Takes whatever has arrived, so a block can begin or end in the middle of a MAVLink frame;
    // the receiver has to join the pieces.
    const QByteArray bytes = _port->readAll();
    if (!bytes.isEmpty()) {
        emit bytesReceived(this, bytes);
    }
}

void SerialLink::linkError(QSerialPort::SerialPortError error)
{
    // A device that went away (unplugged, or a hung-up terminal) reports a
    // resource error or, on some systems, a read error on every pass of the
    // event loop: close the port at once so it stops.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) {
        return;
    }
    // Only an open port can lose its device (a failed open reports its own error).
    if (!_port || !_port->isOpen()) {
        return;
    }
    qCDebug(SerialLinkLog) << "device lost" << (_serialConfig ? _serialConfig->portName() : QString()) << error;
    if (vehicleReferenceCount() == 0) {
        // This is the link's own disconnect(), not QObject's. It may run inside the port's error
        // signal because it leaves the deletion of the port to the event loop.
        disconnect();
        return;
    }
    // A vehicle still uses the link: it stays (the vehicle goes the lost-link
    // way), what the vehicle sends meanwhile is dropped quietly, and the port
    // is opened again once the device is back.
    _dropPort();
    _deviceLost     = true;
    // Starting from zero gives each new loss the shortest delay first.
    _reopenAttempts = 0;
    _scheduleReopen();
}

void SerialLink::setReopenDelays(const QVector<int>& delaysMs)
{
    // An empty list would make _scheduleReopen index at -1. A timer already running keeps its old
    // delay.
    if (!delaysMs.isEmpty()) {
        _reopenDelays = delaysMs;
    }
}

void SerialLink::_dropPort()
{
    if (!_port) {
        return;
    }
    // Possibly inside one of the port's own signals: it goes from the event loop.
    QObject::disconnect(_port, nullptr, this, nullptr);
    _port->close();
    _port->deleteLater();
    _port = nullptr;
}

void SerialLink::_scheduleReopen()
{
    // The index stops at the last entry: with the four default delays, 0 attempts gives 1000 ms, 3
    // gives 8000 ms, and 4 or more stays at 8000 ms.
    _reopenTimer->start(_reopenDelays.at(qMin(_reopenAttempts, _reopenDelays.count() - 1)));
}

void SerialLink::_tryReopen()
{
    // Goes on only while the link still waits and has no port, so an attempt cannot replace an
    // open one.
    if (!_deviceLost || _port || !_serialConfig) {
        return;
    }
    // Counted before the try, so that a failure picks the next delay: after the first failed
    // attempt the index is 1 and the wait 2000 ms.
    _reopenAttempts++;
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString errorString;
    // A single look at the bootloader is enough here, since the timer comes back; the port is not
    // touched while one is found. Failures stay quiet, without a message box.
    if (_isBootloader() || !_openPort(error, errorString)) {
        _scheduleReopen();
        return;
    }
    qCDebug(SerialLinkLog) << "device back" << _serialConfig->portName() << "after" << _reopenAttempts << "attempts";
    // Cleared before connected() is emitted, or _writeBytes would drop what a receiver sends in
    // answer to it.
    _deviceLost     = false;
    _reopenAttempts = 0;
    if (LinkManager* manager = linkManager()) {
        // The device may have restarted: its sequence numbers start afresh.
        if (MAVLinkProtocol* protocol = manager->mavlinkProtocol()) {
            protocol->resetMetadataForLink(this);
        }
    }
    emit connected();
}

void SerialLink::_emitLinkError(const QString& errorMsg)
{
    qCDebug(SerialLinkLog) << errorMsg;
    // Both texts go into one arg() call, which fills the places in a single pass, so a link name
    // that contains "%2" is not itself replaced.
    emit communicationError(tr("Link Error"), tr("Error on link %1. %2").arg(_serialConfig ? _serialConfig->name() : QString(), errorMsg));
}

void SerialLink::disconnect()
{
    // Stopped first so that no pending attempt opens the port again after the link was told to
    // disconnect.
    _reopenTimer->stop();
    _reopenAttempts = 0;
    if (_port) {
        // Nothing of a closing port (its reads or errors) reaches the link any more.
        QObject::disconnect(_port, nullptr, this, nullptr);
        _port->close();
        _port->deleteLater();
        _port = nullptr;
    }
    // All state is reset before the signal, so its receivers find the link neither connected nor
    // waiting. The signal is emitted even when no port was open, which is how a waiting link
    // reports its end.
    _deviceLost = false;
    emit disconnected();
}
