/*
 * Walks a list of pending messages with one index, handing an entry to the send function at each
 * timer tick and removing it once its sends are used up; adding a message sends nothing by itself.
 */
#include "VehicleRepeatSender.h"

#include <cstring>

VehicleRepeatSender::VehicleRepeatSender(SendFunction send, QObject* parent)
    : QObject(parent)
    , _send(std::move(send))
{
    _timer.setInterval(tickMsecs);
    connect(&_timer, &QTimer::timeout, this, &VehicleRepeatSender::sendNext);
}

void VehicleRepeatSender::add(const mavlink_message_t& message)
{
    for (Entry& entry : _entries) {
        if (entry.message.msgid == message.msgid && entry.message.len == message.len
                && memcmp(entry.message.payload64, message.payload64, message.len) == 0) {
            entry.sendsLeft = sendsPerMessage;
            return;
        }
    }
    _entries.append(Entry { message, sendsPerMessage });
}

void VehicleRepeatSender::sendNext()
{
    if (_index < _entries.count()) {
        Entry& entry = _entries[_index];
        if (_send) {
            _send(entry.message);
        }
        if (--entry.sendsLeft <= 0) {
            // The index now points at the entry after the removed one.
            _entries.removeAt(_index);
        } else {
            _index++;
        }
    }
    // Also covers removal at the end: with three entries and index 2 removed, the count is 2 and
    // the index returns to 0.
    if (_index >= _entries.count()) {
        _index = 0;
    }
}
