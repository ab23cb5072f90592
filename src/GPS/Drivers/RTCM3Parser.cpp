#include "RTCM3Parser.h"

RTCM3Parser::Result RTCM3Parser::addByte(uint8_t byte)
{
    if (_size == 0) {
        if (byte != preamble) {
            return Result::NotFrame;
        }
        _buffer[_size++] = byte;
        _frameSize = 0;
        return Result::InFrame;
    }

    if (_size == 1 && (byte & 0xFC) != 0) {
        // The six reserved bits after the preamble are zero in every frame; a
        // stray 0xD3 must not swallow up to a kilobyte of other messages. The
        // byte after a stray one may itself be the real frame's preamble.
        if (byte == preamble) {
            return Result::InFrame;
        }
        reset();
        return Result::NotFrame;
    }

    _buffer[_size++] = byte;
    if (_size == 3) {
        const int payloadLength = ((_buffer[1] & 0x03) << 8) | _buffer[2];
        _frameSize = 3 + payloadLength + 3;
    }
    if (_frameSize == 0 || _size < _frameSize) {
        return Result::InFrame;
    }

    const int      bodySize = _frameSize - 3;
    const uint32_t crc      = (uint32_t(_buffer[bodySize]) << 16) | (uint32_t(_buffer[bodySize + 1]) << 8) | _buffer[bodySize + 2];
    const bool     intact   = crc == crc24q(_buffer, bodySize);
    _size = 0;  // frame()/frameSize() stay readable until the next byte
    return intact ? Result::FrameComplete : Result::FrameCorrupt;
}

uint32_t RTCM3Parser::crc24q(const uint8_t* data, int length)
{
    uint32_t crc = 0;
    for (int i = 0; i < length; ++i) {
        crc ^= uint32_t(data[i]) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x1000000) {
                crc ^= 0x1864CFB;
            }
        }
    }
    return crc & 0xFFFFFF;
}
