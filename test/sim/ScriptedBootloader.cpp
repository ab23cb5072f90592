/*
 * Plays the device end of a serial firmware upgrade on a pseudo-terminal, with one thread that
 * reads bytes and answers them. The mode flag sends a byte either to the radio text handler or to
 * the command handler, which then pulls its arguments from the same read buffer. Erase,
 * programming and read-back work on one flash array through a running address. The mutex covers
 * the flash and the faults shared with the test's thread, while counters and simple switches are
 * atomics. stop() joins the thread before it closes the descriptors.
 */
#include "ScriptedBootloader.h"

#include <QMutexLocker>

#include <chrono>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum : uint8_t {
    PROTO_OK = 0x10, PROTO_INSYNC = 0x12, PROTO_FAILED = 0x11, PROTO_EOC = 0x20,
    PROTO_GET_SYNC = 0x21, PROTO_GET_DEVICE = 0x22, PROTO_CHIP_ERASE = 0x23, PROTO_CHIP_VERIFY = 0x24,
    PROTO_PROG_MULTI = 0x27, PROTO_READ_MULTI = 0x28, PROTO_GET_CRC = 0x29, PROTO_BOOT = 0x30,
};

// A radio's flash: the radio reports no size, its images use 16-bit addresses.
const int radioFlashSize = 0x10000;

} // namespace

ScriptedBootloader::ScriptedBootloader(const Config& config)
    : _config(config)
{
    const int flashSize = config.radio ? radioFlashSize : static_cast<int>(config.flashSize);
    // Starts as all 0xFF, the same content that a chip erase leaves.
    _flash        = QByteArray(flashSize, static_cast<char>(0xFF));
    // A plain board takes protocol commands from the start; a radio does so at once only if
    // configured that way, and otherwise begins with AT text.
    _inBootloader = !config.radio || config.radioInBootloader;
}

ScriptedBootloader::~ScriptedBootloader()
{
    stop();
}

bool ScriptedBootloader::start()
{
    struct termios raw;
    cfmakeraw(&raw);
    char name[256] = {};
    if (::openpty(&_masterFd, &_slaveFd, name, &raw, nullptr) != 0) {
        return false;
    }
    _portName = QString::fromLocal8Bit(name);
    // Started last, so the thread finds the descriptors and the port name already set.
    _thread   = std::thread([this]() { _run(); });
    return true;
}

void ScriptedBootloader::stop()
{
    // The poll in _readByte times out after 20 ms, so an idle thread soon sees the flag. Joining
    // before the closes below keeps the thread from using a closed descriptor; a second stop()
    // finds nothing left to do.
    _stop = true;
    if (_thread.joinable()) {
        _thread.join();
    }
    if (_masterFd >= 0) {
        ::close(_masterFd);
        _masterFd = -1;
    }
    // The terminal side is held open until here, so the master never reads a
    // hang-up while the station closes and reopens its port.
    if (_slaveFd >= 0) {
        ::close(_slaveFd);
        _slaveFd = -1;
    }
}

void ScriptedBootloader::setFault(uint8_t command, const Fault& fault)
{
    QMutexLocker lock(&_mutex);
    _faults.insert(command, fault);
}

QByteArray ScriptedBootloader::flash() const
{
    QMutexLocker lock(&_mutex);
    return _flash;
}

uint32_t ScriptedBootloader::referenceCrc(const QByteArray& bytes, uint32_t crc)
{
    // Works from the lowest bit up. From crc 0, the single byte 0x80 shifts right seven times to
    // 1, and the eighth step gives 0xEDB88320. Passing an earlier result as crc continues the
    // checksum over the next piece.
    for (const char ch : bytes) {
        crc ^= static_cast<uint8_t>(ch);
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc;
}

bool ScriptedBootloader::_readByte(uint8_t& byte)
{
    // Buffered: a chunk of programming data is one read, not one per byte.
    while (_readPos >= _readBuffer.size()) {
        if (_stop) {
            return false;
        }
        struct pollfd pfd = { _masterFd, POLLIN, 0 };
        // A timeout goes back to the top of the loop, where _stop is checked again.
        if (::poll(&pfd, 1, 20) <= 0) {
            continue;
        }
        char data[4096];
        const ssize_t n = ::read(_masterFd, data, sizeof(data));
        if (n > 0) {
            _readBuffer = QByteArray(data, static_cast<int>(n));
            _readPos    = 0;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
    byte = static_cast<uint8_t>(_readBuffer.at(_readPos++));
    return true;
}

bool ScriptedBootloader::_readBytes(QByteArray& bytes, int count)
{
    bytes.clear();
    // Waits until count bytes have come and gives up only on stop or a read error. The callers
    // then drop the command without a reply.
    while (bytes.size() < count) {
        uint8_t byte = 0;
        if (!_readByte(byte)) {
            return false;
        }
        bytes.append(static_cast<char>(byte));
    }
    return true;
}

void ScriptedBootloader::_send(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 remaining = bytes.size();
    while (remaining > 0 && !_stop) {
        const ssize_t n = ::write(_masterFd, data, static_cast<size_t>(remaining));
        if (n > 0) {
            data += n;
            remaining -= n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
    }
}

void ScriptedBootloader::_reply(uint8_t command, uint8_t status)
{
    if (_config.replyDelayUs > 0) {
        // A board answers after its delay, not after whatever a loaded
        // machine makes of a sleep: sleep most of it, spin the rest.
        const auto start    = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::microseconds(_config.replyDelayUs);
        // With a delay of 1000 us this sleeps 800 and spins the last 200; a delay of 200 us or
        // less is spun entirely.
        const auto sleepFor = std::chrono::microseconds(_config.replyDelayUs) - std::chrono::microseconds(200);
        if (sleepFor.count() > 0) {
            std::this_thread::sleep_for(sleepFor);
        }
        while (std::chrono::steady_clock::now() < deadline) {
        }
        _delayedNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    }
    Fault fault;
    bool  faulty = false;
    {
        // The fault is copied under the lock and sent after its release, so a slow write does not
        // block setFault() or flash().
        QMutexLocker lock(&_mutex);
        if (_faults.contains(command)) {
            fault  = _faults.value(command);
            faulty = true;
        }
    }
    // A fault replaces just these status bytes: data that a handler sent beforehand has already
    // gone out. A Silent fault matches neither branch and sends nothing.
    if (!faulty) {
        _send(QByteArray(1, static_cast<char>(PROTO_INSYNC)) + QByteArray(1, static_cast<char>(status)));
    } else if (fault.kind == FaultKind::Reply) {
        _send(fault.reply);
    }
}

void ScriptedBootloader::_run()
{
    uint8_t byte = 0;
    while (_readByte(byte)) {
        bool inBootloader;
        {
            // Looked up again for each command or text byte, because the handler of the previous
            // one may have switched the mode.
            QMutexLocker lock(&_mutex);
            inBootloader = _inBootloader;
        }
        if (inBootloader) {
            _handleCommand(byte);
        } else {
            _handleRadioText(byte);
        }
    }
}

void ScriptedBootloader::_handleRadioText(uint8_t byte)
{
    _radioText.append(static_cast<char>(byte));
    if (!_commandMode) {
        // Matches the end of the gathered text, so other characters may come before it. A silent
        // radio discards the text and stays out of command mode.
        if (_radioText.endsWith("+++")) {
            _radioText.clear();
            if (!_radioSilent) {
                _commandMode = true;
                _send("OK\r\n");
            }
        }
        return;
    }
    if (!_radioText.endsWith("\r\n")) {
        return;
    }
    const QByteArray command = _radioText.trimmed();
    _radioText.clear();
    if (command == "ATI2") {
        _send("ATI2\r\n" + QByteArray::number(_config.boardId) + "\r\n");
    } else if (command == "AT&UPDATE") {
        // The echo goes out before the switch; the next byte read is then handled as a protocol
        // command.
        _send("AT&UPDATE\r\n");
        QMutexLocker lock(&_mutex);
        _inBootloader = true;
        _commandMode  = false;
    } else if (command == "ATZ") {
        // Counted as a reboot and not answered; the radio needs a new "+++" before it takes
        // further AT commands.
        _rebootCount++;
        _commandMode = false;
    }
}

void ScriptedBootloader::_handleCommand(uint8_t command)
{
    QByteArray args;
    switch (command) {
    case PROTO_GET_SYNC:
        if (_readBytes(args, 1) && static_cast<uint8_t>(args.at(0)) == PROTO_EOC) {
            _reply(command);
        }
        break;

    case PROTO_GET_DEVICE:
        if (_config.radio) {
            if (_readBytes(args, 1)) {
                _send(QByteArray(1, static_cast<char>(_config.boardId)) + QByteArray(1, static_cast<char>(0x43)));
                _reply(command);
            }
        } else if (_readBytes(args, 2)) {
            // An unknown selector leaves value at 0, which is sent like a normal answer.
            uint32_t value = 0;
            switch (static_cast<uint8_t>(args.at(0))) {
            case 1: value = _config.bootloaderVersion; break;
            case 2: value = _config.boardId; break;
            case 4: value = _config.flashSize; break;
            default: break;
            }
            QByteArray data;
            // Lowest byte first: a flash size of 0x200000 goes out as 00 00 20 00.
            for (int i = 0; i < 4; i++) {
                data.append(static_cast<char>((value >> (8 * i)) & 0xFF));
            }
            _send(data);
            _reply(command);
        }
        break;

    case PROTO_CHIP_ERASE:
        if (_readBytes(args, 1)) {
            if (_config.eraseDelayMs > 0) {
                ::usleep(static_cast<useconds_t>(_config.eraseDelayMs) * 1000);
            }
            {
                QMutexLocker lock(&_mutex);
                _flash.fill(static_cast<char>(0xFF));
                // Rewound so that the programming that follows an erase starts at the beginning of
                // the flash.
                _address = 0;
            }
            _eraseCount++;
            _reply(command);
        }
        break;

    case PROTO_CHIP_VERIFY:   // PROTO_LOAD_ADDRESS on the radio bootloader
        if (_config.radio) {
            if (_readBytes(args, 3)) {
                // Low byte first: 0x34 0x12 sets address 0x1234. The third byte is consumed but
                // not checked.
                _address = static_cast<uint8_t>(args.at(0)) | (static_cast<uint32_t>(static_cast<uint8_t>(args.at(1))) << 8);
                _reply(command);
            }
        } else if (_readBytes(args, 1)) {
            // Rewinds to 0 so that read-back starts at the first byte; no comparison happens on
            // the device.
            _address = 0;
            _reply(command);
        }
        break;

    case PROTO_PROG_MULTI: {
        QByteArray count;
        // The count byte is followed by that many data bytes and one closing byte, which is cut
        // off below: a count of 252 reads 253 bytes.
        if (!_readBytes(count, 1) || !_readBytes(args, static_cast<uint8_t>(count.at(0)) + 1)) {
            break;
        }
        const QByteArray data = args.left(args.size() - 1);
        bool fits;
        {
            QMutexLocker lock(&_mutex);
            // A chunk that would pass the end is refused whole, with flash and address unchanged.
            // In a flash of 0x10000 bytes, 8 bytes at 0xFFFC would end at 0x10004 and get
            // PROTO_FAILED.
            fits = _address + static_cast<uint32_t>(data.size()) <= static_cast<uint32_t>(_flash.size());
            if (fits) {
                _flash.replace(static_cast<int>(_address), data.size(), data);
                _address += static_cast<uint32_t>(data.size());
            }
        }
        _bytesProgrammed += data.size();
        _reply(command, fits ? PROTO_OK : PROTO_FAILED);
        break;
    }

    case PROTO_READ_MULTI: {
        if (!_readBytes(args, 2)) {
            break;
        }
        const int count = static_cast<uint8_t>(args.at(0));
        QByteArray data;
        {
            QMutexLocker lock(&_mutex);
            data = _flash.mid(static_cast<int>(_address), count);
        }
        const int64_t failAt = _compareFailureAddress;
        // Inverts one byte of the reply, not of the stored flash. With address 0x100, count 64 and
        // failAt 0x110, that is index 16; the default of -1 matches no address.
        if (failAt >= _address && failAt < _address + count) {
            data[static_cast<int>(failAt - _address)] = static_cast<char>(~data.at(static_cast<int>(failAt - _address)));
        }
        _address += static_cast<uint32_t>(count);
        _send(data);
        _reply(command);
        break;
    }

    case PROTO_GET_CRC:
        if (_readBytes(args, 1)) {
            // flash() takes the mutex itself, so it must not be held here. The checksum covers the
            // whole array, including the 0xFF bytes that were not programmed.
            uint32_t crc = referenceCrc(flash());
            if (_crcMismatch) {
                crc ^= 0x1;
            }
            QByteArray data;
            for (int i = 0; i < 4; i++) {
                data.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
            }
            _send(data);
            _reply(command);
        }
        break;

    case PROTO_BOOT:
        if (_readBytes(args, 1)) {
            _rebootCount++;
            // A radio returns to AT text after booting, while a plain board keeps accepting
            // bootloader commands. Neither sends a reply.
            if (_config.radio) {
                QMutexLocker lock(&_mutex);
                _inBootloader = false;
            }
        }
        break;

    default:
        // Line noise or text for a radio's normal firmware: ignored.
        break;
    }
}
