#pragma once

#include <cstdint>

// Cuts RTCM 3 frames out of a receiver's byte stream, one byte at a time, and
// checks each frame's CRC-24Q so that only intact frames are passed on.
class RTCM3Parser
{
public:
    static constexpr uint8_t preamble     = 0xD3;
    static constexpr int     maxFrameSize = 3 + 1023 + 3;   // header, payload, CRC

    enum class Result {
        NotFrame,       // the byte does not belong to a frame: the caller may decode it
        InFrame,        // taken into the current frame
        FrameComplete,  // the frame is whole and intact: frame()/frameSize()
        FrameCorrupt,   // the frame ended with a bad CRC and was dropped
    };

    Result addByte(uint8_t byte);

    bool           inFrame()   const { return _size > 0; }
    const uint8_t* frame()     const { return _buffer; }
    int            frameSize() const { return _frameSize; }

    void reset() { _size = 0; _frameSize = 0; }

    static uint32_t crc24q(const uint8_t* data, int length);

private:
    uint8_t _buffer[maxFrameSize];
    int     _size      = 0;     // bytes of the current frame collected
    int     _frameSize = 0;     // total size of the current frame once its header is read
};
