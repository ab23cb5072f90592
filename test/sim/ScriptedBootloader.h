#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

// A board's serial bootloader for the firmware-upgrade tests: the PX4
// bootloader protocol, or a SiK radio (AT commands in its normal firmware,
// the radio bootloader after "AT&UPDATE"), behind the terminal side of a
// pseudo-terminal pair. The station opens portName() like any serial port.
//
// The device answers on a thread of its own, so a blocking caller on any
// thread gets its replies. It keeps a flash memory that programming writes
// and read-back and CRC requests read. Faults are injected per command.
class ScriptedBootloader
{
public:
    struct Config {
        uint32_t bootloaderVersion = 5;
        uint32_t boardId           = 50;
        uint32_t flashSize         = 2 * 1024 * 1024;   // 0 for a radio: it reports none
        bool     radio             = false;
        bool     radioInBootloader = false;             // a radio that starts in its bootloader
        int      replyDelayUs      = 0;                 // before every protocol reply
        int      eraseDelayMs      = 0;
    };

    // What the device does instead of its normal reply to a command byte.
    enum class FaultKind { Silent, Reply };
    struct Fault {
        FaultKind  kind = FaultKind::Silent;
        QByteArray reply;   // the two reply bytes for FaultKind::Reply
    };

    explicit ScriptedBootloader(const Config& config);
    ~ScriptedBootloader();

    bool    start();
    void    stop();
    QString portName() const { return _portName; }

    // Faults; set before the station talks to the device.
    void setFault(uint8_t command, const Fault& fault);
    void setCrcMismatch(bool mismatch) { _crcMismatch = mismatch; }
    void setCompareFailureAddress(int64_t address) { _compareFailureAddress = address; }
    void setRadioSilent(bool silent) { _radioSilent = silent; }

    QByteArray flash() const;
    int        rebootCount() const { return _rebootCount; }
    int        eraseCount() const { return _eraseCount; }
    qint64     bytesProgrammed() const { return _bytesProgrammed; }
    // Time spent holding replies back for replyDelayUs, as actually slept.
    qint64     delayedNs() const { return _delayedNs; }

    // The image checksum over a whole flash: CRC-32 from 0 without final
    // inversion, computed bit by bit here to check the station's table-driven one.
    static uint32_t referenceCrc(const QByteArray& bytes, uint32_t crc = 0);

private:
    void _run();
    bool _readByte(uint8_t& byte);
    bool _readBytes(QByteArray& bytes, int count);
    void _send(const QByteArray& bytes);
    // The two reply bytes of command, or the fault set for it. False when silent.
    void _reply(uint8_t command, uint8_t status = 0x10);
    void _handleRadioText(uint8_t byte);
    void _handleCommand(uint8_t command);

    Config            _config;
    int               _masterFd = -1;
    int               _slaveFd  = -1;
    QString           _portName;
    std::thread       _thread;
    std::atomic<bool> _stop { false };
    QByteArray        _readBuffer;   // device thread only
    int               _readPos = 0;

    mutable QMutex           _mutex;   // guards the flash, the faults and the mode
    QByteArray               _flash;
    QHash<uint8_t, Fault>    _faults;
    bool                     _inBootloader = true;
    bool                     _commandMode  = false;
    QByteArray               _radioText;
    uint32_t                 _address      = 0;

    std::atomic<bool>    _crcMismatch { false };
    std::atomic<int64_t> _compareFailureAddress { -1 };
    std::atomic<bool>    _radioSilent { false };
    std::atomic<int>     _rebootCount { 0 };
    std::atomic<int>     _eraseCount { 0 };
    std::atomic<qint64>  _bytesProgrammed { 0 };
    std::atomic<qint64>  _delayedNs { 0 };
};
