/*
 * Drives a serial bootloader through a firmware upgrade, for PX4 boards and for SiK radios. The
 * steps build on each other in the order open(), getBoardInfo(), prepareRadioFlash(), eraseChip(),
 * programImage() and verifyImage(), which ends in a reboot. The version and flash size read from
 * the board steer the verification, and the CRC gathered while programming is compared with the
 * board's own. Calls block on the port, and a failing step returns false with the reason in
 * _errorString, which outer layers often extend with context.
 */
#include "Bootloader.h"
#include "FirmwareImage.h"
#include "VntLoggingCategory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <zlib.h>

namespace {

// Pads with zeros to eight digits, so 0x1f is shown as 0000001f.
QString hex8(uint32_t value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

QString hex2(uint8_t value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

// Sleeps of the protocol: after opening a radio and after a reboot the board
// needs the time to come up.
const unsigned long radioSettleMs = 1000;
const unsigned long rebootSettleMs = 1000;

} // namespace

Bootloader::Bootloader(bool sikRadio, QObject* parent)
    : QObject(parent)
    , _sikRadio(sikRadio)
{
}

Bootloader::~Bootloader()
{
    closePort();
}

// Continues a checksum: passing the result for one block back as crc gives the same value as a
// single call over both blocks, which _programBinFile() relies on. A size of zero returns crc
// unchanged.
uint32_t Bootloader::crc32(const char* data, qint64 size, uint32_t crc)
{
    // zlib's CRC-32 inverts the register on entry and exit; undoing both gives
    // the bootloader's form (register from 0, no final inversion).
    uLong zcrc = crc ^ 0xFFFFFFFFu;
    while (size > 0) {
        // zlib takes the length as uInt, which is narrower than qint64, so long data goes in
        // pieces of at most 1 GiB.
        const uInt part = static_cast<uInt>(qMin<qint64>(size, 1 << 30));
        // The leading :: selects zlib's function; without it the name would mean this class's own
        // method.
        zcrc = ::crc32(zcrc, reinterpret_cast<const Bytef*>(data), part);
        data += part;
        size -= part;
    }
    return static_cast<uint32_t>(zcrc) ^ 0xFFFFFFFFu;
}

bool Bootloader::open(const QString& portName)
{
    qCDebug(FirmwareUpgradeLog) << "open:" << portName;

    _port.setPortName(portName);
    _port.setBaudRate(QSerialPort::Baud115200);
    _port.setDataBits(QSerialPort::Data8);
    _port.setParity(QSerialPort::NoParity);
    _port.setStopBits(QSerialPort::OneStop);
    _port.setFlowControl(QSerialPort::NoFlowControl);

    if (!_port.open(QIODevice::ReadWrite)) {
        _errorString = tr("Open failed on port %1: %2").arg(portName, _port.errorString());
        return false;
    }

    if (_sikRadio) {
        QThread::msleep(radioSettleMs);
    }
    return true;
}

void Bootloader::closePort()
{
    if (_port.isOpen()) {
        _port.close();
    }
}

// Succeeds only if the port accepts the whole buffer. The bytes may still be queued at that point,
// which is why callers flush before waiting for an answer.
bool Bootloader::_write(const char* data, qint64 size)
{
    const qint64 written = _port.write(data, size);
    if (written == -1) {
        _errorString = tr("Write failed: %1").arg(_port.errorString());
        qWarning() << _errorString;
        return false;
    }
    if (written != size) {
        _errorString = tr("Incorrect number of bytes returned for write: actual(%1) expected(%2)").arg(written).arg(size);
        qWarning() << _errorString;
        return false;
    }
    return true;
}

bool Bootloader::_write(uint8_t byte)
{
    const char data = static_cast<char>(byte);
    return _write(&data, 1);
}

// Waits until count bytes are buffered before reading, so a timeout consumes nothing and late
// bytes stay in the port until something clears them. The limit is checked between waits of up to
// 100 ms, so a call can overrun timeoutMs by about that much.
bool Bootloader::_readBytes(char* data, qint64 count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (_port.bytesAvailable() < count) {
        if (timer.elapsed() > timeoutMs) {
            _errorString = tr("Timeout waiting for bytes to be available");
            return false;
        }
        _port.waitForReadyRead(100);
    }

    const qint64 bytesRead = _port.read(data, count);
    if (bytesRead != count) {
        _errorString = tr("Read failed: error: %1").arg(_port.errorString());
        return false;
    }
    return true;
}

// Reads the two bytes that end a reply, PROTO_INSYNC and a status. A command that returns data
// sends this pair after the data, so the payload has to be read first; otherwise its bytes would
// be taken for the sync byte.
bool Bootloader::_readResponse(int timeoutMs)
{
    uint8_t response[2];
    if (!_readBytes(reinterpret_cast<char*>(response), 2, timeoutMs)) {
        _errorString.prepend(tr("Get Command Response: "));
        return false;
    }

    if (response[0] != PROTO_INSYNC) {
        _errorString = tr("Invalid sync response: 0x%1 0x%2").arg(hex2(response[0]), hex2(response[1]));
        return false;
    }
    if (response[1] == PROTO_OK) {
        return true;
    }
    if (response[1] == PROTO_BAD_SILICON) {
        _errorString = tr("This board is using a microcontroller with faulty silicon and an incorrect configuration and should be put out of service.");
        return false;
    }

    QString responseCode;
    if (response[1] == PROTO_FAILED) {
        responseCode = QStringLiteral("PROTO_FAILED");
    } else if (response[1] == PROTO_INVALID) {
        responseCode = QStringLiteral("PROTO_INVALID");
    } else {
        responseCode = tr("Unknown response code");
    }
    _errorString = tr("Command failed: 0x%1 (%2)").arg(hex2(response[1]), responseCode);
    return false;
}

bool Bootloader::_flushAndReadBytes(char* data, qint64 count, int timeoutMs)
{
    _port.flush();
    return _readBytes(data, count, timeoutMs);
}

// Sends one frame of command, length, data and PROTO_EOC, then waits for the board to confirm it.
// The length travels in a single byte, so size must not exceed 255. No address is sent:
// consecutive chunks follow one another in flash.
bool Bootloader::_programChunk(const char* data, int size)
{
    if (!_write(PROTO_PROG_MULTI) || !_write(static_cast<uint8_t>(size)) || !_write(data, size) || !_write(PROTO_EOC)) {
        return false;
    }
    _port.flush();
    return _readResponse(replyTimeoutMs);
}

// The data comes before the status pair, so the order of the two reads is fixed. The chain stops
// at the first failure, which leaves that step's message in _errorString.
bool Bootloader::_readChunk(char* data, int size)
{
    return _write(PROTO_READ_MULTI) && _write(static_cast<uint8_t>(size)) && _write(PROTO_EOC)
           && _flushAndReadBytes(data, size, replyTimeoutMs) && _readResponse(replyTimeoutMs);
}

bool Bootloader::_compareChunk(const char* expected, const char* actual, int size, uint32_t address)
{
    for (int i = 0; i < size; i++) {
        if (expected[i] != actual[i]) {
            // address is where the chunk starts, so a mismatch at index 4 of a chunk at 0x100 is
            // reported at 00000104.
            _errorString = tr("Compare failed: expected(0x%1) actual(0x%2) at address: 0x%3")
                               .arg(hex2(static_cast<uint8_t>(expected[i])), hex2(static_cast<uint8_t>(actual[i])),
                                    hex8(address + static_cast<uint32_t>(i)));
            return false;
        }
    }
    return true;
}

// For commands without arguments or returned data. The timeout is a parameter because eraseChip()
// waits under a different limit than a sync does.
bool Bootloader::_sendCommandPair(uint8_t command, int timeoutMs)
{
    const char buf[2] = { static_cast<char>(command), static_cast<char>(PROTO_EOC) };
    if (!_write(buf, 2)) {
        _errorString.prepend(tr("Send Command: "));
        return false;
    }
    _port.flush();
    if (!_readResponse(timeoutMs)) {
        _errorString.prepend(tr("Send Command: "));
        return false;
    }
    return true;
}

bool Bootloader::_syncBootloader()
{
    // Stale input would be read as the answer and shift the two-byte framing, so it is dropped
    // before the first attempt.
    _port.clear(QSerialPort::Input);
    _port.readAll();

    for (int attempt = 0; attempt < 3; attempt++) {
        if (_sendCommandPair(PROTO_GET_SYNC, replyTimeoutMs)) {
            // The flag later selects the command set: once it is set, reboot() speaks the
            // bootloader protocol to a radio instead of AT commands, and prepareRadioFlash() has
            // nothing left to do.
            _inBootloaderMode = true;
            return true;
        }
        _errorString.prepend(tr("Sync: "));
    }
    return false;
}

bool Bootloader::_getDeviceItem(uint8_t item, uint32_t& value)
{
    const char buf[3] = { static_cast<char>(PROTO_GET_DEVICE), static_cast<char>(item), static_cast<char>(PROTO_EOC) };
    uint8_t bytes[4];
    if (!_write(buf, 3) || !_flushAndReadBytes(reinterpret_cast<char*>(bytes), 4, replyTimeoutMs)
            || !_readResponse(replyTimeoutMs)) {
        _errorString.prepend(tr("Get Device: "));
        return false;
    }
    // The low byte comes first: the bytes 00 00 10 00 make 0x100000. Widening to uint32_t before
    // the shift keeps a top byte of 0x80 or more out of the sign bit of int.
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
            | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool Bootloader::getBoardInfo(uint32_t& bootloaderVersion, uint32_t& boardID, uint32_t& flashSize)
{
    const bool success = _sikRadio ? _getRadioBoardInfo() : _getPX4BoardInfo();
    if (!success) {
        qCDebug(FirmwareUpgradeLog) << "getBoardInfo failed:" << _errorString;
        _errorString.prepend(tr("Get Board Info: "));
        return false;
    }
    // The output arguments are written only on success; after a failure the caller's variables are
    // as they were.
    bootloaderVersion = _bootloaderVersion;
    boardID           = _boardID;
    flashSize         = _boardFlashSize;
    return true;
}

bool Bootloader::_getPX4BoardInfo()
{
    if (!_syncBootloader()) {
        return false;
    }
    if (!_getDeviceItem(INFO_BL_REV, _bootloaderVersion)) {
        return false;
    }
    // Revisions 2 to 5 are accepted. verifyImage() later splits this range for binary images: 2 is
    // checked by reading back, 3 and up by CRC.
    if (_bootloaderVersion < 2 || _bootloaderVersion > 5) {
        _errorString = tr("Found unsupported bootloader version: %1").arg(_bootloaderVersion);
        return false;
    }
    if (!_getDeviceItem(INFO_BOARD_ID, _boardID)) {
        return false;
    }
    if (!_getDeviceItem(INFO_FLASH_SIZE, _boardFlashSize)) {
        qWarning() << _errorString;
        return false;
    }

    // An FMU V2 board with the larger flash is a V3 as far as firmware goes.
    if (_boardID == boardIdPX4FMUV2 && _bootloaderVersion >= 5 && _boardFlashSize > fmuV2SmallFlashLimit) {
        _boardID = boardIdPX4FMUV3;
    }
    return true;
}

// Tries the bootloader protocol first, then AT commands at 57600 baud. For a radio in normal
// operation the sync fails as expected, after up to three reply timeouts.
bool Bootloader::_getRadioBoardInfo()
{
    // Only decides the branch: a radio already in its bootloader answers.
    _syncBootloader();

    if (_inBootloaderMode) {
        qCDebug(FirmwareUpgradeLog) << "Radio in bootloader mode already";
        // The radio's form of PROTO_GET_DEVICE takes no item byte and returns two bytes, of which
        // only the first, the board id, is kept.
        const char buf[2] = { static_cast<char>(PROTO_GET_DEVICE), static_cast<char>(PROTO_EOC) };
        uint8_t bytes[2];
        if (!_write(buf, 2) || !_flushAndReadBytes(reinterpret_cast<char*>(bytes), 2, replyTimeoutMs)
                || !_readResponse(replyTimeoutMs)) {
            _errorString.prepend(tr("Get Board Id: "));
            return false;
        }
        _boardID           = bytes[0];
        _bootloaderVersion = 0;
        _boardFlashSize    = 0;
        return true;
    }

    qCDebug(FirmwareUpgradeLog) << "Radio in normal mode";
    _port.clear(QSerialPort::Input);
    _port.readAll();
    _port.setBaudRate(QSerialPort::Baud57600);

    if (!_write("+++", 3)) {
        return false;
    }
    _port.flush();
    if (!_port.waitForReadyRead(replyTimeoutMs)) {
        _errorString = tr("Unable to put radio into command mode +++");
        return false;
    }
    const QByteArray commandModeReply = _port.readAll();
    if (!commandModeReply.contains("OK")) {
        _errorString = tr("Radio did not respond to command mode");
        return false;
    }

    if (!_write("ATI2\r\n", 6)) {
        return false;
    }
    _port.flush();
    // The radio echoes the command, then answers.
    if (_readRadioLine() != QLatin1String("ATI2")) {
        _errorString = tr("Radio did not respond to ATI2 command");
        return false;
    }
    bool ok = false;
    const QString boardIdLine = _readRadioLine();
    const uint32_t boardId = boardIdLine.toUInt(&ok);
    // _readRadioLine() returns an empty string on a timeout, and text that is not a decimal number
    // clears ok; both count as no board id.
    if (boardIdLine.isEmpty() || !ok) {
        _errorString = tr("Radio did not return board id");
        return false;
    }
    _boardID           = boardId;
    _bootloaderVersion = 0;
    _boardFlashSize    = 0;
    return true;
}

// Collects characters up to a line feed, once a carriage return has been seen; carriage returns
// themselves are dropped. A line still incomplete at replyTimeoutMs is discarded, and the empty
// result looks the same as an empty line.
QString Bootloader::_readRadioLine()
{
    QString line;
    bool    pendingCarriageReturn = false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < replyTimeoutMs) {
        if (_port.bytesAvailable() == 0) {
            _port.waitForReadyRead(100);
            continue;
        }
        char ch = 0;
        if (_port.read(&ch, 1) != 1) {
            continue;
        }
        if (ch == '\r') {
            pendingCarriageReturn = true;
            continue;
        }
        if (ch == '\n' && pendingCarriageReturn) {
            return line;
        }
        line.append(QLatin1Char(ch));
    }
    return QString();
}

// Moves a radio from command mode into its bootloader. getBoardInfo() must have run on the same
// connection, because its +++ opened the command mode that AT&UPDATE needs. Boards that are not
// radios, and radios already in the bootloader, pass straight through.
bool Bootloader::prepareRadioFlash()
{
    if (!_sikRadio || _inBootloaderMode) {
        return true;
    }

    if (!_write("AT&UPDATE\r\n", 11)) {
        return false;
    }
    _port.flush();
    if (!_port.waitForReadyRead(radioReadyTimeoutMs)) {
        _errorString = tr("Unable to reboot radio (ready read)");
        return false;
    }
    // The bootloader talks at 115200, so the speed has to change before the sync, which also
    // throws away what the radio has sent so far.
    _port.setBaudRate(QSerialPort::Baud115200);
    return _syncBootloader();
}

bool Bootloader::eraseChip()
{
    // Erasing has to come before programming, also because _programBinFile() counts unwritten
    // flash as 0xFF in the CRC. The acknowledgement is awaited under eraseTimeoutMs instead of
    // replyTimeoutMs.
    if (!_sendCommandPair(PROTO_CHIP_ERASE, eraseTimeoutMs)) {
        _errorString = tr("Erase failed: %1").arg(_errorString);
        return false;
    }
    return true;
}

bool Bootloader::programImage(const FirmwareImage* image)
{
    return image->isBinFormat() ? _programBinFile(image) : _ihxProgram(image);
}

// Streams the file in chunks of up to progMultiMax bytes while extending _imageCRC over the same
// bytes. The CRC is then carried on to the end of flash, ready for _verifyFlashCrc().
bool Bootloader::_programBinFile(const FirmwareImage* image)
{
    QFile firmwareFile(image->binFilePath());
    if (!firmwareFile.open(QIODevice::ReadOnly)) {
        _errorString = tr("Unable to open firmware file %1: %2").arg(image->binFilePath(), firmwareFile.errorString());
        return false;
    }
    const qint64 imageSize = firmwareFile.size();

    _imageCRC = 0;
    qint64 bytesSent = 0;
    char   imageBuf[progMultiMax];

    while (bytesSent < imageSize) {
        const int bytesToSend = static_cast<int>(qMin<qint64>(imageSize - bytesSent, progMultiMax));
        const qint64 bytesRead = firmwareFile.read(imageBuf, bytesToSend);
        // The chunk length was derived from the file size, so a short read is an error and not the
        // end of the file.
        if (bytesRead != bytesToSend) {
            _errorString = tr("Firmware file read failed: %1").arg(firmwareFile.errorString());
            return false;
        }

        if (!_programChunk(imageBuf, bytesToSend)) {
            _errorString = tr("Flash failed: %1 at address 0x%2").arg(_errorString, hex8(static_cast<uint32_t>(bytesSent)));
            return false;
        }

        // Computed while programming so that a CRC check needs no second read.
        _imageCRC = crc32(imageBuf, bytesToSend, _imageCRC);
        bytesSent += bytesToSend;
        emit updateProgress(static_cast<int>(bytesSent), static_cast<int>(imageSize));
    }
    firmwareFile.close();

    // The board's CRC covers the whole flash; what was not written is erased.
    if (bytesSent < _boardFlashSize) {
        static const QByteArray erased(4096, static_cast<char>(0xFF));
        // For a 10000-byte image in 20000 bytes of flash, the gap of 10000 enters the CRC as
        // pieces of 4096, 4096 and 1808.
        qint64 remaining = _boardFlashSize - bytesSent;
        while (remaining > 0) {
            const qint64 part = qMin<qint64>(remaining, erased.size());
            _imageCRC = crc32(erased.constData(), part, _imageCRC);
            remaining -= part;
        }
    }
    return true;
}

// The low byte goes first: 0x1234 is sent as 34 12.
bool Bootloader::_setAddress(uint16_t address)
{
    const bool ok = _write(PROTO_LOAD_ADDRESS) && _write(static_cast<uint8_t>(address & 0xFF))
                    && _write(static_cast<uint8_t>((address >> 8) & 0xFF)) && _write(PROTO_EOC);
    if (!ok) {
        return false;
    }
    _port.flush();
    return _readResponse(replyTimeoutMs);
}

// Blocks need not adjoin, so each one sets its own start address and its chunks follow without
// another. No CRC is built here, as verifyImage() checks such images by reading them back.
bool Bootloader::_ihxProgram(const FirmwareImage* image)
{
    const QList<IhxBlock>& blocks = image->ihxBlocks();
    const int imageSize = static_cast<int>(image->imageSize());
    int bytesSent = 0;

    for (int index = 0; index < blocks.count(); index++) {
        const IhxBlock& block = blocks[index];
        qCDebug(FirmwareUpgradeVerboseLog) << QStringLiteral("Bootloader::_ihxProgram - address:0x%1 size:%2 block:%3")
                                                  .arg(hex8(block.address)).arg(block.bytes.size()).arg(index);

        if (!_setAddress(block.address)) {
            _errorString = tr("Unable to set flash start address: 0x%2").arg(hex8(block.address));
            return false;
        }

        int offset = 0;
        while (offset < block.bytes.size()) {
            const int bytesToSend = qMin(block.bytes.size() - offset, progMultiMax);
            if (!_programChunk(block.bytes.constData() + offset, bytesToSend)) {
                _errorString = tr("Flash failed: %1 at address 0x%2").arg(_errorString, hex8(block.address));
                return false;
            }
            offset    += bytesToSend;
            // offset restarts with each block while bytesSent runs over all of them, so the
            // progress does not fall back.
            bytesSent += bytesToSend;
            emit updateProgress(bytesSent, imageSize);
        }
    }
    return true;
}

// Chooses the check by image format and bootloader revision, then reboots the board whether or not
// the check passed. The result is that of the check alone; a failed reboot does not change it.
bool Bootloader::verifyImage(const FirmwareImage* image)
{
    bool ret;
    if (!image->isBinFormat()) {
        ret = _ihxVerifyBytes(image);
    } else if (_bootloaderVersion <= 2) {
        ret = _verifyBinFileBytes(image);
    } else {
        ret = _verifyFlashCrc();
    }
    reboot();
    return ret;
}

bool Bootloader::_verifyBinFileBytes(const FirmwareImage* image)
{
    QFile firmwareFile(image->binFilePath());
    if (!firmwareFile.open(QIODevice::ReadOnly)) {
        _errorString = tr("Unable to open firmware file %1: %2").arg(image->binFilePath(), firmwareFile.errorString());
        return false;
    }
    const qint64 imageSize = firmwareFile.size();

    // Sent once, before the first PROTO_READ_MULTI. No addresses are sent afterwards, so the
    // chunks have to be read in order from the start of the image.
    if (!_sendCommandPair(PROTO_CHIP_VERIFY, replyTimeoutMs)) {
        return false;
    }

    qint64 bytesVerified = 0;
    char   fileBuf[readMultiMax];
    char   flashBuf[readMultiMax];
    while (bytesVerified < imageSize) {
        const int bytesToRead = static_cast<int>(qMin<qint64>(imageSize - bytesVerified, readMultiMax));
        if (firmwareFile.read(fileBuf, bytesToRead) != bytesToRead) {
            _errorString = tr("Firmware file read failed: %1").arg(firmwareFile.errorString());
            return false;
        }

        if (!_readChunk(flashBuf, bytesToRead)) {
            _errorString = tr("Read failed: %1 at address: 0x%2").arg(_errorString, hex8(static_cast<uint32_t>(bytesVerified)));
            return false;
        }
        if (!_compareChunk(fileBuf, flashBuf, bytesToRead, static_cast<uint32_t>(bytesVerified))) {
            return false;
        }

        bytesVerified += bytesToRead;
        emit updateProgress(static_cast<int>(bytesVerified), static_cast<int>(imageSize));
    }
    return true;
}

bool Bootloader::_ihxVerifyBytes(const FirmwareImage* image)
{
    const QList<IhxBlock>& blocks = image->ihxBlocks();
    const int imageSize = static_cast<int>(image->imageSize());
    int bytesVerified = 0;

    for (int index = 0; index < blocks.count(); index++) {
        const IhxBlock& block = blocks[index];
        qCDebug(FirmwareUpgradeVerboseLog) << QStringLiteral("Bootloader::_ihxVerifyBytes - address:0x%1 size:%2 block:%3")
                                                  .arg(hex8(block.address)).arg(block.bytes.size()).arg(index);

        // Reading back uses the same address command as programming, so each block is positioned
        // before its first chunk.
        if (!_setAddress(block.address)) {
            _errorString = tr("Unable to set read start address: 0x%2").arg(hex8(block.address));
            return false;
        }

        int  offset = 0;
        char flashBuf[readMultiMax];
        while (offset < block.bytes.size()) {
            const int bytesToRead = qMin(block.bytes.size() - offset, readMultiMax);
            if (!_readChunk(flashBuf, bytesToRead)) {
                _errorString = tr("Read failed: %1 at address: 0x%2").arg(_errorString, hex8(block.address));
                return false;
            }
            if (!_compareChunk(block.bytes.constData() + offset, flashBuf, bytesToRead,
                               block.address + static_cast<uint32_t>(offset))) {
                return false;
            }
            offset        += bytesToRead;
            bytesVerified += bytesToRead;
            emit updateProgress(bytesVerified, imageSize);
        }
    }
    return true;
}

bool Bootloader::_verifyFlashCrc()
{
    const char buf[2] = { static_cast<char>(PROTO_GET_CRC), static_cast<char>(PROTO_EOC) };
    if (!_write(buf, 2)) {
        return false;
    }
    _port.flush();

    uint8_t bytes[4];
    // The four checksum bytes are awaited under their own limit, crcTimeoutMs; the status pair
    // that follows them gets the normal one.
    if (!_readBytes(reinterpret_cast<char*>(bytes), 4, crcTimeoutMs) || !_readResponse(replyTimeoutMs)) {
        return false;
    }
    const uint32_t flashCRC = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
                              | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    if (flashCRC != _imageCRC) {
        _errorString = tr("CRC mismatch: board(0x%1) file(0x%2)")
                           .arg(flashCRC, 4, 16, QLatin1Char('0')).arg(_imageCRC, 4, 16, QLatin1Char('0'));
        return false;
    }
    return true;
}

bool Bootloader::reboot()
{
    bool success;
    if (!_sikRadio || _inBootloaderMode) {
        qCDebug(FirmwareUpgradeLog) << "reboot";
        // No reply is read after PROTO_BOOT, so success means only that the request was written.
        success = _write(PROTO_BOOT) && _write(PROTO_EOC);
    } else {
        qCDebug(FirmwareUpgradeLog) << "reboot ATZ";
        _port.clear(QSerialPort::Input);
        _port.readAll();
        // A radio that is not in its bootloader is restarted with an AT command instead.
        success = _write("ATZ\r\n", 5);
    }
    _port.flush();
    if (success) {
        QThread::msleep(rebootSettleMs);
    }
    return success;
}
