#pragma once

#include <QList>

#include <cstdint>

// Reads the fields the NTRIP client shows from whole RTCM 3 frames (3 header
// bytes, the payload, 3 CRC bytes; bits counted from the first header byte,
// most significant first). Every read is bounded by the payload length the
// frame's header announces and by the frame's size: a field that would lie
// beyond them makes the whole reading fail, and an inconsistent message is
// skipped instead of being read past its end. Pure functions, any thread.
namespace NTRIPMsmDecoder
{
    struct FrameHeader {
        uint16_t messageNumber = 0;
        uint16_t stationId     = 0;
        uint32_t epochTime     = 0;   // 27 bits for GLONASS 1009-1012, 30 bits otherwise
        bool     hasEpochTime  = false;
    };

    // Carrier-to-noise ratios of one MSM4 observation message.
    struct MsmSignals {
        QList<int>        satelliteIds;       // every satellite of the mask, 1 to 64, ascending
        QList<QList<int>> signalIds;          // one entry per satellite with at least one cell: its signals, 1 to 32
        QList<QList<int>> cnrs;               // same shape as signalIds: each cell's ratio, 0 to 63 dB-Hz
        QList<int>        cellSatelliteIds;   // the satellite of each signalIds/cnrs entry
    };

    // Message number and reference station (and the epoch time when the payload
    // holds it). False when the payload is too short for the two numbers.
    bool readHeader(const uint8_t* frame, int frameSize, FrameHeader& header);

    // Decodes an MSM4 message (1074, 1084, 1124, ...). False, with result
    // untouched, when the frame is shorter than its masks and cells need or
    // its masks announce more than 64 cells.
    bool decodeMsm4(const uint8_t* frame, int frameSize, MsmSignals& result);
}
