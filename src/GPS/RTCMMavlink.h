#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <cstdint>

class VntToolbox;

// Forwards the RTCM frames of the GPS base station to every vehicle as
// GPS_RTCM_DATA messages (see RTCMForwarding) and prints the correction
// bandwidth to standard output about once a second.
//
// GUI thread: the base station's provider thread hands over the frames by
// queued signals.
class RTCMMavlink : public QObject
{
    Q_OBJECT

public:
    explicit RTCMMavlink(VntToolbox* toolbox, QObject* parent = nullptr);

    // Sequence number of the next frame; wraps at 256, only its low five bits
    // reach the messages.
    uint8_t sequenceId() const { return _sequenceId; }

public slots:
    // One complete RTCM frame.
    void RTCMDataUpdate(QByteArray message);

private:
    VntToolbox*   _toolbox = nullptr;
    QElapsedTimer _bandwidthTimer;
    int           _bandwidthByteCounter = 0;
    uint8_t       _sequenceId           = 0;
};
