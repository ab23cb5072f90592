/*
 * Plays the receiver's end of a serial line and builds the UBX and RTCM bytes that travel over it.
 * A background thread reads what the code under test writes, stores it, and passes it to a
 * replaceable responder whose return value is written back; tests can also push bytes with send().
 * One mutex guards the stored input and the responder, a second keeps writes whole. The free
 * functions below frame, parse and fill messages, and ubxResponder() joins them into a ready-made
 * responder.
 */
#pragma once

// A scripted GPS receiver on the master side of a pseudo-terminal, and the
// frame helpers the tests use to talk to it. The code under test opens the
// slave side like any serial port.

#include "RTCM3Parser.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class FakeReceiver
{
public:
    // Gets everything received and not yet consumed; removes what it handled
    // and returns the bytes to answer with. Runs on the receiver's thread.
    using Responder = std::function<QByteArray(QByteArray& inbox)>;

    // Raw mode turns off echo and newline translation, which would otherwise alter binary frames.
    // If openpty() fails, both descriptors stay -1, no thread starts and isOpen() is false. The
    // thread starts in the body, when every member is already initialised.
    FakeReceiver()
    {
        termios raw {};
        cfmakeraw(&raw);
        cfsetspeed(&raw, B9600);
        char name[128] = {};
        if (openpty(&_master, &_slave, name, &raw, nullptr) == 0) {
            _slavePath = QString::fromLocal8Bit(name);
            _thread = std::thread([this] { _loop(); });
        }
    }

    ~FakeReceiver()
    {
        // Order matters: the thread is told to stop and joined before the descriptors close, so
        // the loop never polls a closed one.
        _stop = true;
        if (_thread.joinable()) {
            _thread.join();
        }
        if (_master >= 0) close(_master);
        if (_slave >= 0) close(_slave);
    }

    bool    isOpen()    const { return _master >= 0; }
    QString slavePath() const { return _slavePath; }
    int     slaveFd()   const { return _slave; }

    void setResponder(Responder responder)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _responder = std::move(responder);
    }

    // Sends unsolicited bytes, in chunks of `chunk` bytes with a short pause
    // between them so the reader sees them in separate reads.
    void send(const QByteArray& bytes, int chunk = 0)
    {
        // Held for the whole chunked send, pauses included, so a reply from the receiver's thread
        // cannot land in the middle of a frame. With chunk 8, 20 bytes go out as 8, 8 and 4; 0 or
        // less means no splitting.
        std::lock_guard<std::mutex> lock(_writeMutex);
        if (chunk <= 0) {
            _writeAll(bytes);
            return;
        }
        for (int i = 0; i < bytes.size(); i += chunk) {
            _writeAll(bytes.mid(i, chunk));
            usleep(5000);
        }
    }

    // The full history as a copy; what the responder removes from its inbox stays in here.
    QByteArray received() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _received;
    }

private:
    void _writeAll(const QByteArray& bytes)
    {
        int offset = 0;
        while (offset < bytes.size()) {
            // write() may take fewer bytes than offered, so the loop carries on from the offset.
            // An error ends it without telling the caller.
            const ssize_t written = ::write(_master, bytes.constData() + offset, size_t(bytes.size() - offset));
            if (written <= 0) {
                return;
            }
            offset += int(written);
        }
    }

    void _loop()
    {
        char buf[512];
        while (!_stop) {
            pollfd pfd { _master, POLLIN, 0 };
            // The 10 ms timeout lets the loop notice _stop while the line is quiet.
            const int ready = poll(&pfd, 1, 10);
            if (ready <= 0 || !(pfd.revents & POLLIN)) {
                if (ready > 0) {
                    usleep(10000);  // hang-up while nobody has the slave open
                }
                continue;
            }
            const ssize_t count = ::read(_master, buf, sizeof(buf));
            if (count <= 0) {
                usleep(10000);
                continue;
            }
            QByteArray reply;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _received.append(buf, int(count));
                _inbox.append(buf, int(count));
                if (_responder) {
                    // Runs with _mutex held, so a responder must not call received() or
                    // setResponder(): the mutex is not recursive and the thread would block on
                    // itself.
                    reply = _responder(_inbox);
                }
            }
            // Sent after _mutex is released, so a slow write does not hold up a test calling
            // received().
            if (!reply.isEmpty()) {
                send(reply);
            }
        }
    }

    int               _master = -1;
    int               _slave  = -1;
    QString           _slavePath;
    std::thread       _thread;
    std::atomic_bool  _stop { false };
    mutable std::mutex _mutex;
    std::mutex        _writeMutex;
    Responder         _responder;
    // Also fills while no responder is set; one installed later gets the backlog together with the
    // next bytes to arrive.
    QByteArray        _inbox;
    QByteArray        _received;
};

// ---- UBX ----

struct UbxFrame
{
    uint8_t    msgClass = 0;
    uint8_t    msgId    = 0;
    QByteArray payload;
};

// Two sync bytes, class, id, little-endian length, payload, then two running 8-bit sums over
// everything between the sync bytes and the checksum. An ACK with payload 06 01 gives B5 62 05 01
// 02 00 06 01 0F 38.
inline QByteArray ubxFrame(uint8_t msgClass, uint8_t msgId, const QByteArray& payload = QByteArray())
{
    QByteArray frame;
    frame.append(char(0xB5)).append(char(0x62)).append(char(msgClass)).append(char(msgId));
    frame.append(char(payload.size() & 0xFF)).append(char(payload.size() >> 8));
    frame.append(payload);
    uint8_t ckA = 0;
    uint8_t ckB = 0;
    for (int i = 2; i < frame.size(); ++i) {
        ckA = uint8_t(ckA + uint8_t(frame[i]));
        ckB = uint8_t(ckB + ckA);
    }
    frame.append(char(ckA)).append(char(ckB));
    return frame;
}

// Takes the complete, well-formed UBX frames out of `bytes` (dropping anything
// before them); an incomplete frame at the end stays.
inline QVector<UbxFrame> takeUbxFrames(QByteArray& bytes)
{
    QVector<UbxFrame> frames;
    for (;;) {
        const int start = bytes.indexOf("\xB5\x62");
        if (start < 0) {
            // A trailing B5 may be the first half of a sync pair whose 62 comes with the next
            // read, so it is kept.
            bytes = bytes.right(bytes.endsWith('\xB5') ? 1 : 0);
            return frames;
        }
        bytes.remove(0, start);
        // Eight bytes is the smallest frame: six of header and two of checksum.
        if (bytes.size() < 8) {
            return frames;
        }
        const int length = uint8_t(bytes[4]) | (uint8_t(bytes[5]) << 8);
        if (bytes.size() < 8 + length) {
            return frames;
        }
        const QByteArray frame = bytes.left(8 + length);
        const UbxFrame parsed { uint8_t(frame[2]), uint8_t(frame[3]), frame.mid(6, length) };
        // Rebuilding the frame from its parsed parts and comparing the bytes checks the checksum
        // without a second implementation.
        if (ubxFrame(parsed.msgClass, parsed.msgId, parsed.payload) == frame) {
            frames.append(parsed);
            bytes.remove(0, 8 + length);
        } else {
            // Drops just the sync pair, not the claimed length, so a real frame that begins inside
            // the bad one is still found.
            bytes.remove(0, 2);
        }
    }
}

// Takes its argument by value, so the caller's bytes stay as they were.
inline QVector<UbxFrame> allUbxFrames(QByteArray bytes)
{
    return takeUbxFrames(bytes);
}

enum class UbxAnswer { Ack, Nak, Silent };

// A receiver that answers every CFG message as `policy` says (ACK by default).
inline FakeReceiver::Responder ubxResponder(std::function<UbxAnswer(const UbxFrame&)> policy = nullptr)
{
    return [policy](QByteArray& inbox) {
        QByteArray reply;
        for (const UbxFrame& frame : takeUbxFrames(inbox)) {
            // Frames outside the CFG class 0x06 are taken from the inbox but get no answer.
            if (frame.msgClass != 0x06) {
                continue;
            }
            const UbxAnswer answer = policy ? policy(frame) : UbxAnswer::Ack;
            if (answer == UbxAnswer::Silent) {
                continue;
            }
            QByteArray ack;
            ack.append(char(frame.msgClass)).append(char(frame.msgId));
            // The answer class is 0x05, with id 1 for ACK and 0 for NAK; its payload names the
            // class and id being answered.
            reply += ubxFrame(0x05, answer == UbxAnswer::Ack ? 0x01 : 0x00, ack);
        }
        return reply;
    };
}

// Little-endian field writers for building payloads.
inline void putLE(QByteArray& payload, int offset, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        payload[offset + i] = char((value >> (8 * i)) & 0xFF);
    }
}

inline uint32_t getLE(const QByteArray& payload, int offset, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        // The cast to uint8_t stops bytes from 0x80 up from being sign-extended into the higher
        // bits.
        value |= uint32_t(uint8_t(payload[offset + i])) << (8 * i);
    }
    return value;
}

// ---- UBX navigation messages a receiver sends ----

constexpr double degToRad = 3.14159265358979323846 / 180.0;

// WGS84 latitude, longitude (degrees) and height (m) to earth-centred metres.
inline void llaToEcef(double lat, double lon, double alt, double& x, double& y, double& z)
{
    const double a  = 6378137.0;
    const double f  = 1.0 / 298.257223563;
    const double e2 = f * (2 - f);
    const double phi = lat * degToRad;
    const double lam = lon * degToRad;
    // Distance from the earth's axis along the ellipsoid normal, which varies with latitude. At
    // latitude, longitude and height 0 the result is x = 6378137, y = z = 0.
    const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    x = (n + alt) * std::cos(phi) * std::cos(lam);
    y = (n + alt) * std::cos(phi) * std::sin(lam);
    z = (n * (1 - e2) + alt) * std::sin(phi);
}

inline QByteArray navSvin(double lat, double lon, double alt, uint32_t duration, uint32_t meanAcc01mm, bool valid, bool active)
{
    double x, y, z;
    llaToEcef(lat, lon, alt, x, y, z);
    QByteArray p(40, '\0');
    putLE(p, 8, duration, 4);
    const double ecef[3] = { x, y, z };
    for (int i = 0; i < 3; ++i) {
        // The position is split into whole centimetres and a remainder in 0.1 mm: 6378137.1234 m
        // is 63781371234 tenths, giving 637813712 and 34. Division truncates toward zero, so for
        // negative coordinates both parts are negative and still add up.
        const int64_t tenthMM = std::llround(ecef[i] * 1e4);
        putLE(p, 12 + 4 * i, uint32_t(int32_t(tenthMM / 100)), 4);
        p[24 + i] = char(int8_t(tenthMM % 100));
    }
    putLE(p, 28, meanAcc01mm, 4);
    putLE(p, 32, 99, 4);
    p[36] = char(valid);
    p[37] = char(active);
    return ubxFrame(0x01, 0x3B, p);
}

inline QByteArray navPvt(int32_t lat, int32_t lon, int32_t hMsl, uint8_t numSv)
{
    QByteArray p(92, '\0');
    p[20] = 3;          // 3D
    p[21] = 0x01;       // fix OK
    p[23] = char(numSv);
    // Longitude comes before latitude in the message, the reverse of the parameter order.
    putLE(p, 24, uint32_t(lon), 4);
    putLE(p, 28, uint32_t(lat), 4);
    // Height above the ellipsoid, set a fixed 48 m above the sea-level height; both are in
    // millimetres.
    putLE(p, 32, uint32_t(hMsl + 48000), 4);
    putLE(p, 36, uint32_t(hMsl), 4);
    putLE(p, 40, 1500, 4);  // hAcc mm
    return ubxFrame(0x01, 0x07, p);
}

// An 8-byte head and 12 bytes per satellite, so 3 satellites make 44 bytes. Odd indexes carry the
// used flag, which leaves count / 2 used: for 3, just satellite 2. The count has one byte, so it
// must not exceed 255.
inline QByteArray navSat(int count)
{
    QByteArray p(8 + 12 * count, '\0');
    p[5] = char(count);
    for (int i = 0; i < count; ++i) {
        p[8 + 12 * i + 1] = char(i + 1);                 // svId
        p[8 + 12 * i + 2] = char(30 + i);                // C/N0
        putLE(p, 8 + 12 * i + 8, i % 2 ? 0x08 : 0, 4);   // every other one used
    }
    return ubxFrame(0x01, 0x35, p);
}

// ---- RTCM 3 ----

// A frame with `payloadLength` bytes of payload (message number 1005 first)
// and a correct CRC-24Q.
inline QByteArray rtcmFrame(int payloadLength, uint8_t fill = 0x5A)
{
    QByteArray frame;
    // The length has 10 bits, so payloads go up to 1023 bytes; 300 is stored as 01 2C. The payload
    // itself counts up from `fill` and wraps after 0xFF.
    frame.append(char(0xD3)).append(char((payloadLength >> 8) & 0x03)).append(char(payloadLength & 0xFF));
    for (int i = 0; i < payloadLength; ++i) {
        frame.append(char(uint8_t(fill + i)));
    }
    // The CRC covers the three header bytes as well as the payload and is appended high byte
    // first, so a frame is payloadLength + 6 bytes long.
    const uint32_t crc = RTCM3Parser::crc24q(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size());
    frame.append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return frame;
}
