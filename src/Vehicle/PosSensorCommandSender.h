#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class Vehicle;

// The one way the station asks a vehicle's position sensors for their
// descriptions (MAV_CMD_MORVIK_POS_SENSOR_INFO, sent at once without an
// acknowledgement). Several pages ask on every SYS_STATUS; they all go through
// the vehicle's one sender, which drops a repeat of the same (index, param2,
// param3) within repeatWindowMs, so the flight controller sees one stream.
// The window is a little under the 1 s SYS_STATUS period: the pages' requests
// of one status collapse into one, while the next second's request passes even
// when the status arrives a few milliseconds early.
// GUI thread only.
class PosSensorCommandSender : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 repeatWindowMs = 900;
    using Clock = std::function<qint64()>;   // monotonic milliseconds

    // The vehicle's sender (a child of the vehicle), created on first use.
    static PosSensorCommandSender* forVehicle(Vehicle* vehicle);

    // Sends the command for sensor index unless the same three values went
    // out less than repeatWindowMs ago; true when it was sent.
    bool send(int index, float param2, float param3);

    // Commands sent and repeats dropped since the sender was made.
    int sentCount() const    { return _sent; }
    int droppedCount() const { return _dropped; }

    // Replaces the monotonic clock (tests decide how time passes).
    void setClock(Clock clock);

private:
    explicit PosSensorCommandSender(Vehicle* vehicle);

    struct Key {
        int   index;
        float param2;
        float param3;
        bool operator==(const Key& other) const
        {
            return index == other.index && param2 == other.param2 && param3 == other.param3;
        }
    };
    friend uint qHash(const Key& key, uint seed) { return qHash(key.index, seed) ^ qHash(key.param2 * 7 + key.param3, seed); }

    Vehicle*            _vehicle;
    Clock               _clock;
    QHash<Key, qint64>  _lastSent;
    int                 _sent    = 0;
    int                 _dropped = 0;
};
