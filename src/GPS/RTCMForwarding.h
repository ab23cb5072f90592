#pragma once

#include <QByteArray>
#include <QVector>

#include <cstdint>

class LinkInterface;
class VntToolbox;
struct mavlink_message_t;

// How RTCM correction data travels to vehicles inside GPS_RTCM_DATA messages,
// whose payload holds at most 180 bytes of data.
//
// A whole RTCM frame is sent as one message when it is shorter than 180 bytes,
// else as fragments of 180 bytes (the last one holding the rest) flagged as
// fragmented and numbered 0 to 3. The flags byte carries: bit 0 fragmented,
// bits 1-2 the fragment number, bits 3-7 the frame's sequence number, so the
// vehicle can put the fragments of one frame back together. A frame that
// would need more than four fragments cannot be numbered and is not sent.
//
// Any thread: these functions keep no state; sending uses the vehicles'
// thread-safe send.
namespace RTCMForwarding
{
    constexpr int maxFragmentSize = 180;
    constexpr int maxFragments    = 4;
    constexpr int maxFrameSize    = maxFragmentSize * maxFragments;   // 720 bytes

    struct Fragment {
        uint8_t    flags = 0;
        QByteArray data;            // 1 to 180 bytes
    };

    // The messages' flags and data for one frame with sequenceId (its low 5
    // bits are used). Empty for an empty frame and for one longer than
    // maxFrameSize.
    QVector<Fragment> fragmentsForFrame(const QByteArray& frame, uint8_t sequenceId);

    // Consecutive pieces of at most 180 bytes of a raw stream chunk, each to be
    // sent unfragmented (flags 0).
    QVector<QByteArray> piecesForStream(const QByteArray& chunk);

    // Packs one GPS_RTCM_DATA message for link's MAVLink channel (data zero-filled
    // to 180 bytes) with the given sender ids. data holds at most 180 bytes.
    void packMessage(mavlink_message_t& message, uint8_t systemId, uint8_t componentId, uint8_t channel,
                     uint8_t flags, const QByteArray& data);

    // Sends the frame to every vehicle of the toolbox's vehicle registry, on each
    // vehicle's primary link. A frame too long to fragment is dropped with a
    // warning; false then. GUI thread (the registry is read).
    bool forwardFrameToVehicles(VntToolbox* toolbox, const QByteArray& frame, uint8_t sequenceId);
}
