/*
 * Translates between the bridge's raw parameters and the values the WiFi page shows, and sends the
 * bridge its two commands. Reads go to the parameter facts each time, except the IP address, which
 * is kept after the first read. Writes go to the same facts, whose change signals make the page
 * read again. A command sets a wait type first, and the command result clears it; an accepted
 * restore also reloads the bridge's parameters.
 */
#include "ESP8266ComponentController.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleCommandQueue.h"
#include "VntLoggingCategory.h"

#include <QHostAddress>
#include <QtEndian>

VNT_LOGGING_CATEGORY(ESP8266ComponentControllerLog, "ESP8266ComponentControllerLog")

namespace {

// The network names and passwords are prefixes: the digits 1 to 4 are appended to reach the four
// words. The other names are complete.
const QString kSsid        = QStringLiteral("WIFI_SSID");
const QString kPassword    = QStringLiteral("WIFI_PASSWORD");
const QString kSsidSta     = QStringLiteral("WIFI_SSIDSTA");
const QString kPasswordSta = QStringLiteral("WIFI_PWDSTA");
const QString kBaudRate    = QStringLiteral("UART_BAUDRATE");
const QString kVersion     = QStringLiteral("SW_VER");
const QString kIpAddress   = QStringLiteral("WIFI_IPADDRESS");

// Shown when the bridge does not report its address: the bridge's own
// default access-point address.
const QString kDefaultIpAddress = QStringLiteral("192.168.4.1");

// The order defines the baud index, since the page's list is built from this array. baudIndex and
// setBaudIndex rely on there being five entries, with 4 the last index.
constexpr int kBaudValues[] = { 57600, 115200, 230400, 460800, 921600 };

} // namespace

ESP8266ComponentController::ESP8266ComponentController(QObject* parent)
    : FactPanelController(parent)
{
    for (int channel = 1; channel <= 11; ++channel) {
        _channels.append(QString::number(channel));
    }
    for (int baud : kBaudValues) {
        _baudRates.append(QString::number(baud));
    }

    if (_vehicle) {
        connect(_vehicle, &Vehicle::mavCommandResult, this, &ESP8266ComponentController::_mavCommandResult);
    }

    // Every word of a packed text is watched: a new name that differs only in
    // its first bytes must still reach the page.
    _watchPacked(kSsid, &ESP8266ComponentController::_ssidChanged);
    _watchPacked(kPassword, &ESP8266ComponentController::_passwordChanged);
    if (Fact* baud = _bridgeFact(kBaudRate)) {
        connect(baud, &Fact::valueChanged, this, &ESP8266ComponentController::_baudChanged);
    }
    if (Fact* version = _bridgeFact(kVersion)) {
        connect(version, &Fact::valueChanged, this, &ESP8266ComponentController::_versionChanged);
    }
}

Fact* ESP8266ComponentController::_bridgeFact(const QString& name)
{
    // Names the bridge's component explicitly, since these parameters belong to it and not to the
    // autopilot. Callers check the result for null.
    return getParameterFact(bridgeComponentId, name);
}

// One text change can alter up to four words, so the slot may run several times for it. Words
// without a fact are skipped.
void ESP8266ComponentController::_watchPacked(const QString& prefix, void (ESP8266ComponentController::*slot)(const QVariant&))
{
    for (int word = 1; word <= 4; ++word) {
        if (Fact* fact = _bridgeFact(prefix + QString::number(word))) {
            connect(fact, &Fact::valueChanged, this, slot);
        }
    }
}

// Example: 15 ASCII letters followed by a two-byte character make 17 bytes. Byte 16 is a
// continuation byte, so the end moves back to 15 and the whole last character is dropped.
QByteArray ESP8266ComponentController::packableBytes(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= packedTextBytes) {
        return bytes;
    }
    int end = packedTextBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the
    // character that would be cut.
    while (end > 0 && (static_cast<uchar>(bytes.at(end)) & 0xC0) == 0x80) {
        --end;
    }
    return bytes.left(end);
}

// Unused bytes stay zero, which is how unpackText finds the end. Example: "AB" is the bytes 0x41
// 0x42, so word 1 is 0x00004241 and the other three are 0.
QList<quint32> ESP8266ComponentController::packText(const QString& text)
{
    QByteArray buffer(packedTextBytes, '\0');
    const QByteArray bytes = packableBytes(text);
    std::copy(bytes.cbegin(), bytes.cend(), buffer.begin());
    QList<quint32> words;
    for (int word = 0; word < 4; ++word) {
        words.append(qFromLittleEndian<quint32>(buffer.constData() + word * 4));
    }
    return words;
}

QString ESP8266ComponentController::unpackText(const QList<quint32>& words)
{
    QByteArray buffer(packedTextBytes, '\0');
    for (int word = 0; word < 4 && word < words.size(); ++word) {
        qToLittleEndian<quint32>(words.at(word), buffer.data() + word * 4);
    }
    // A full group of 16 bytes has no terminator, so then the whole buffer is the text.
    const int zero = buffer.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? buffer : buffer.left(zero));
}

QString ESP8266ComponentController::_readPacked(const QString& prefix, bool optional)
{
    // Word 1 stands for the whole group: without it an optional text reads as empty.
    if (optional && !parameterExists(bridgeComponentId, prefix + QStringLiteral("1"))) {
        return QString();
    }
    QList<quint32> words;
    for (int word = 1; word <= 4; ++word) {
        Fact* fact = _bridgeFact(prefix + QString::number(word));
        // A missing word counts as zero and so ends the text at that place.
        words.append(fact ? fact->rawValue().toUInt() : 0u);
    }
    return unpackText(words);
}

void ESP8266ComponentController::_writePacked(const QString& prefix, bool optional, const QString& text)
{
    if (optional && !parameterExists(bridgeComponentId, prefix + QStringLiteral("1"))) {
        return;
    }
    const QList<quint32> words = packText(text);
    // All four words are written even for a short text, so the tail of a longer earlier one is
    // cleared.
    for (int word = 1; word <= 4; ++word) {
        if (Fact* fact = _bridgeFact(prefix + QString::number(word))) {
            fact->setRawValue(words.at(word - 1));
        }
    }
}

QString ESP8266ComponentController::wifiSSID()        { return _readPacked(kSsid, false); }
QString ESP8266ComponentController::wifiPassword()    { return _readPacked(kPassword, false); }
QString ESP8266ComponentController::wifiSSIDSta()     { return _readPacked(kSsidSta, true); }
QString ESP8266ComponentController::wifiPasswordSta() { return _readPacked(kPasswordSta, true); }

void ESP8266ComponentController::setWifiSSID(const QString& text)        { _writePacked(kSsid, false, text); }
void ESP8266ComponentController::setWifiPassword(const QString& text)    { _writePacked(kPassword, false, text); }
void ESP8266ComponentController::setWifiSSIDSta(const QString& text)     { _writePacked(kSsidSta, true, text); }
void ESP8266ComponentController::setWifiPasswordSta(const QString& text) { _writePacked(kPasswordSta, true, text); }

QString ESP8266ComponentController::version()
{
    Fact* fact = _bridgeFact(kVersion);
    const quint32 v = fact ? fact->rawValue().toUInt() : 0u;
    // Major is the top byte, minor the next, and the build the low 16 bits. Example: 0x01020003
    // gives "1.2.3"; a missing fact gives "0.0.0".
    return QStringLiteral("%1.%2.%3").arg(v >> 24).arg((v >> 16) & 0xFF).arg(v & 0xFFFF);
}

QString ESP8266ComponentController::wifiIPAddress()
{
    // The first answer is kept for the controller's lifetime, in line with the property being
    // constant.
    if (_ipAddress.isEmpty()) {
        if (parameterExists(bridgeComponentId, kIpAddress)) {
            const quint32 raw = _bridgeFact(kIpAddress)->rawValue().toUInt();
            // The first octet travels in the least significant byte.
            _ipAddress = QHostAddress(qbswap(raw)).toString();
        } else {
            _ipAddress = kDefaultIpAddress;
        }
    }
    return _ipAddress;
}

// Looks through the first four rates only; whatever does not match, a missing fact included, is
// shown as the last entry. Example: 115200 gives 1 and 921600 gives 4.
int ESP8266ComponentController::baudIndex()
{
    Fact* fact = _bridgeFact(kBaudRate);
    const int baud = fact ? fact->rawValue().toInt() : 0;
    for (int index = 0; index < 4; ++index) {
        if (kBaudValues[index] == baud) {
            return index;
        }
    }
    return 4;
}

void ESP8266ComponentController::setBaudIndex(int index)
{
    // A negative index means no selection. Choosing the index already shown sends nothing.
    if (index < 0 || index == baudIndex()) {
        return;
    }
    if (Fact* fact = _bridgeFact(kBaudRate)) {
        // An index past the end takes the last rate, for example 7 becomes 4 and writes 921600.
        fact->setRawValue(kBaudValues[qMin(index, 4)]);
    }
}

void ESP8266ComponentController::_setWaitType(WaitType waitType)
{
    if (_waitType != waitType) {
        _waitType = waitType;
        emit busyChanged();
    }
}

void ESP8266ComponentController::restoreDefaults()
{
    // The wait type is set before the command is queued, so a result reported during queueing
    // already finds it.
    _setWaitType(WaitRestore);
    _restoreDefaults();
}

void ESP8266ComponentController::reboot()
{
    _setWaitType(WaitReboot);
    _reboot();
}

void ESP8266ComponentController::_restoreDefaults()
{
    if (_vehicle) {
        // In this MAVLink command a first parameter of 2 resets the parameters to their defaults.
        _vehicle->queueCommand(bridgeComponentId, MAV_CMD_PREFLIGHT_STORAGE, true /* showError */, 2);
    }
    qCDebug(ESP8266ComponentControllerLog) << "_restoreDefaults()";
}

void ESP8266ComponentController::_reboot()
{
    if (_vehicle) {
        // The first parameter, 0, leaves the autopilot running; the second, 1, reboots the
        // companion component.
        _vehicle->queueCommand(bridgeComponentId, MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN, true /* showError */, 0, 1);
    }
    qCDebug(ESP8266ComponentControllerLog) << "_reboot()";
}

void ESP8266ComponentController::_mavCommandResult(int /*vehicleId*/, int component, int command, int result, int failureCode)
{
    if (component != bridgeComponentId) {
        return;
    }
    // Only the answer to the command being waited for ends the wait. An accepted reboot while a
    // restore is pending changes nothing here.
    const bool matchesWait = (_waitType == WaitReboot && command == MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN)
                          || (_waitType == WaitRestore && command == MAV_CMD_PREFLIGHT_STORAGE);
    if (result != MAV_RESULT_ACCEPTED) {
        qCWarning(ESP8266ComponentControllerLog) << "ESP8266ComponentController command" << command << "rejected.";
        // A refused or unanswered request is over (the command queue has shown
        // why); a duplicate means the first one is still on its way.
        if (matchesWait && failureCode != VehicleCommandQueue::DuplicateCommand) {
            _setWaitType(WaitNone);
        }
        return;
    }
    if (!matchesWait) {
        return;
    }
    _setWaitType(WaitNone);
    qCDebug(ESP8266ComponentControllerLog) << "_commandAck for" << command;
    // After a restore the facts still hold the old values, so they are loaded again from the
    // bridge. A reboot needs no reload here.
    if (command == MAV_CMD_PREFLIGHT_STORAGE && _vehicle) {
        _vehicle->parameterManager()->refreshAllParameters(bridgeComponentId);
    }
}
