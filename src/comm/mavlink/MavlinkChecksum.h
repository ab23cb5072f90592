// X.25 checksum (CRC-16/MCRF4XX: reflected polynomial 0x1021, initial value
// 0xFFFF, no final xor) used by every MAVLink frame.
#pragma once

#include <cstddef>
#include <cstdint>

#define X25_INIT_CRC 0xffff

// One step of the checksum by value. Frames are packed structures: their
// checksum field may sit at an odd address, so the parser updates it through
// this form instead of through a pointer to the field.
inline uint16_t crc_step(uint16_t crc, uint8_t data)
{
    uint8_t tmp = static_cast<uint8_t>(data ^ static_cast<uint8_t>(crc & 0xff));
    tmp = static_cast<uint8_t>(tmp ^ (tmp << 4));
    return static_cast<uint16_t>((crc >> 8) ^ (tmp << 8) ^ (tmp << 3) ^ (tmp >> 4));
}

inline void crc_init(uint16_t* crcAccum)
{
    *crcAccum = X25_INIT_CRC;
}

inline void crc_accumulate(uint8_t data, uint16_t* crcAccum)
{
    *crcAccum = crc_step(*crcAccum, data);
}

inline void crc_accumulate_buffer(uint16_t* crcAccum, const char* pBuffer, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        crc_accumulate(static_cast<uint8_t>(pBuffer[i]), crcAccum);
    }
}

inline uint16_t crc_calculate(const uint8_t* pBuffer, size_t length)
{
    uint16_t crc;
    crc_init(&crc);
    crc_accumulate_buffer(&crc, reinterpret_cast<const char*>(pBuffer), length);
    return crc;
}
