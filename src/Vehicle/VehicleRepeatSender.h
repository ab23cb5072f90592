#pragma once

#include "MavlinkTypes.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

// Sends messages several times for lossy links: each added message goes out
// sendsPerMessage times, one message per tick, the pending messages taking
// turns. With n messages pending each is sent about every n ticks.
//
// A tick always uses up one send of the message it reaches, whether or not
// the send function could put it on a link. A message added again while
// the same one (id and payload) is still pending starts its sends over in
// its place instead of being queued twice: a request asked for again while
// its vehicle does not answer keeps going out, and the queue stays as long
// as the set of different messages.
// GUI thread only.
class VehicleRepeatSender : public QObject
{
    Q_OBJECT

public:
    static constexpr int sendsPerMessage = 5;
    static constexpr int tickMsecs       = 500;

    using SendFunction = std::function<void(const mavlink_message_t& message)>;

    explicit VehicleRepeatSender(SendFunction send, QObject* parent = nullptr);

    // Starts the repeating tick (it runs for the owner's whole life).
    void start() { _timer.start(); }

    void add(const mavlink_message_t& message);
    // One tick: sends the next message in turn.
    void sendNext();

    int pendingCount() const { return _entries.count(); }

private:
    struct Entry {
        mavlink_message_t message;
        int               sendsLeft;
    };

    SendFunction _send;
    QList<Entry> _entries;
    int          _index = 0;
    QTimer       _timer;
};
