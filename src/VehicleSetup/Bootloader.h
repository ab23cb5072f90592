#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>

class FirmwareImage;

// The station's side of the serial bootloader of PX4-family boards, PX4Flow
// boards and SiK radios (with the AT commands that move a radio from its
// normal firmware into its bootloader): identify, erase, program, verify and
// reboot one board.
//
// Every operation blocks until the board answers or a time limit passes, so
// the object lives on the upgrade worker's thread and only that thread calls
// it. Failures return false and leave a text in errorString(), each enclosing
// step putting its own prefix in front ("Get Board Info: Sync: ...").
class Bootloader : public QObject
{
    Q_OBJECT

public:
    explicit Bootloader(bool sikRadio, QObject* parent = nullptr);
    ~Bootloader() override;

    bool    open(const QString& portName);
    bool    getBoardInfo(uint32_t& bootloaderVersion, uint32_t& boardID, uint32_t& flashSize);
    bool    prepareRadioFlash();
    bool    eraseChip();
    bool    programImage(const FirmwareImage* image);
    // Checks the written flash, then reboots the board whatever the result.
    bool    verifyImage(const FirmwareImage* image);
    bool    reboot();
    void    closePort();
    QString errorString() const { return _errorString; }

    // The image checksum: CRC-32 (reflected 0xEDB88320) with the register
    // starting at crc and no final inversion; chain calls to fold more bytes.
    static uint32_t crc32(const char* data, qint64 size, uint32_t crc = 0);

    // Protocol bytes.
    enum : uint8_t {
        PROTO_OK           = 0x10,
        PROTO_FAILED       = 0x11,
        PROTO_INSYNC       = 0x12,
        PROTO_INVALID      = 0x13,
        PROTO_BAD_SILICON  = 0x14,
        PROTO_EOC          = 0x20,
        PROTO_GET_SYNC     = 0x21,
        PROTO_GET_DEVICE   = 0x22,
        PROTO_CHIP_ERASE   = 0x23,
        PROTO_CHIP_VERIFY  = 0x24,   // PX4 boards: read back from the start of the flash
        PROTO_LOAD_ADDRESS = 0x24,   // radio bootloader: set the address (low byte, high byte)
        PROTO_PROG_MULTI   = 0x27,
        PROTO_READ_MULTI   = 0x28,
        PROTO_GET_CRC      = 0x29,
        PROTO_BOOT         = 0x30,
    };

    // Device-information items of PROTO_GET_DEVICE.
    enum : uint8_t {
        INFO_BL_REV     = 1,
        INFO_BOARD_ID   = 2,
        INFO_FLASH_SIZE = 4,
    };

    static constexpr int progMultiMax = 64;   // bytes per PROTO_PROG_MULTI
    static constexpr int readMultiMax = 40;   // bytes per PROTO_READ_MULTI

    static constexpr uint32_t boardIdPX4FMUV2      = 9;
    static constexpr uint32_t boardIdPX4FMUV3      = 255;   // virtual: an FMU V2 with the larger flash
    static constexpr uint32_t boardIdPX4Flow       = 6;
    static constexpr uint32_t boardIdSiKRadio1000  = 78;
    static constexpr uint32_t fmuV2SmallFlashLimit = 0xFC000;

    static constexpr int eraseTimeoutMs     = 20000;
    static constexpr int crcTimeoutMs       = 5000;
    static constexpr int replyTimeoutMs     = 2000;
    static constexpr int radioReadyTimeoutMs = 1500;

signals:
    void updateProgress(int curr, int total);

private:
    bool _write(const char* data, qint64 size);
    bool _write(uint8_t byte);
    bool _readBytes(char* data, qint64 count, int timeoutMs);
    bool _flushAndReadBytes(char* data, qint64 count, int timeoutMs);
    bool _readResponse(int timeoutMs);
    // One PROTO_PROG_MULTI of size bytes and its reply.
    bool _programChunk(const char* data, int size);
    // One PROTO_READ_MULTI of size bytes and its reply.
    bool _readChunk(char* data, int size);
    // Sets the compare error at the first difference; address is that of expected[0].
    bool _compareChunk(const char* expected, const char* actual, int size, uint32_t address);
    bool _sendCommandPair(uint8_t command, int timeoutMs);
    bool _syncBootloader();
    bool _getDeviceItem(uint8_t item, uint32_t& value);
    bool _getPX4BoardInfo();
    bool _getRadioBoardInfo();
    bool _setAddress(uint16_t address);
    QString _readRadioLine();
    bool _programBinFile(const FirmwareImage* image);
    bool _ihxProgram(const FirmwareImage* image);
    bool _verifyBinFileBytes(const FirmwareImage* image);
    bool _ihxVerifyBytes(const FirmwareImage* image);
    bool _verifyFlashCrc();

    QSerialPort _port;
    bool        _sikRadio          = false;
    bool        _inBootloaderMode  = false;
    uint32_t    _boardID           = 0;
    uint32_t    _boardFlashSize    = 0;
    uint32_t    _bootloaderVersion = 0;
    uint32_t    _imageCRC          = 0;
    QString     _errorString;
};
