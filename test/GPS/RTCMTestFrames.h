#pragma once

#include "RTCM3Parser.h"

#include <QByteArray>

#include <cstdint>

// RTCM 3 frames for tests: preamble, 10-bit payload length, payload, CRC-24Q.
namespace RTCMTestFrames
{
    inline QByteArray frameWithPayload(const QByteArray& payload)
    {
        QByteArray frame;
        frame.append(static_cast<char>(RTCM3Parser::preamble));
        frame.append(static_cast<char>((payload.size() >> 8) & 0x03));
        frame.append(static_cast<char>(payload.size() & 0xFF));
        frame.append(payload);
        const uint32_t crc = RTCM3Parser::crc24q(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size());
        frame.append(static_cast<char>((crc >> 16) & 0xFF));
        frame.append(static_cast<char>((crc >> 8) & 0xFF));
        frame.append(static_cast<char>(crc & 0xFF));
        return frame;
    }

    // A whole frame of frameSize bytes (at least 6) whose payload counts up from seed.
    inline QByteArray frameOfSize(int frameSize, uint8_t seed = 0)
    {
        QByteArray payload(frameSize - 6, '\0');
        for (int i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<char>(seed + i);
        }
        return frameWithPayload(payload);
    }

    // Big-endian bit fields, as RTCM 3 writes them.
    class BitWriter
    {
    public:
        void put(uint64_t value, int bits)
        {
            for (int i = bits - 1; i >= 0; --i) {
                if (_bitCount % 8 == 0) {
                    _bytes.append('\0');
                }
                // Fields wider than 64 bits are zero-extended.
                if (i < 64 && ((value >> i) & 1u)) {
                    _bytes[_bitCount / 8] = static_cast<char>(_bytes[_bitCount / 8] | (0x80 >> (_bitCount % 8)));
                }
                ++_bitCount;
            }
        }

        QByteArray bytes() const { return _bytes; }

    private:
        QByteArray _bytes;
        int        _bitCount = 0;
    };
}
