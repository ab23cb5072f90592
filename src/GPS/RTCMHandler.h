#pragma once

#include "RTCM3Parser.h"

#include <QByteArray>
#include <QThread>

#include <cstdint>

class LinkInterface;
class VntToolbox;

// Cuts the byte stream of a link flagged as an RTCM stream (a serial or UDP
// link carrying corrections) into RTCM 3 frames and forwards each intact frame
// to every vehicle as GPS_RTCM_DATA messages (see RTCMForwarding).
//
// Frames may arrive split over any number of reads; bytes outside a frame are
// dropped and the stream resynchronises on the next frame preamble. A frame
// whose CRC does not match is dropped rather than passed to the vehicles.
//
// Threads: the object is a thread so the link manager can run it like its
// other correction paths, but its thread only idles. Framing and forwarding
// run in RTCMDataUpdate on the thread that owns the object, the GUI thread
// (a link reading on its own thread reaches it by a queued call).
class RTCMHandler : public QThread
{
    Q_OBJECT

public:
    explicit RTCMHandler(VntToolbox* toolbox, QObject* parent = nullptr);
    ~RTCMHandler() override;

    // Sequence number the next frame is sent with, 0 to 31.
    uint8_t sequenceId() const { return _sequenceId; }

public slots:
    // Frames the bytes a link received. link may be null (no RTCM status then).
    void RTCMDataUpdate(LinkInterface* link, QByteArray b);

protected:
    void run() override;

private:
    void _forwardFrame(LinkInterface* link, const QByteArray& frame);

    VntToolbox* _toolbox    = nullptr;
    uint8_t     _sequenceId = 0;
    RTCM3Parser _parser;
};
