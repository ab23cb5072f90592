#pragma once

#include <cstdint>

// Frame loss on one MAVLink channel, read from the sequence numbers of the
// frames received on it.
//
// Every sender (a system id and component id: the autopilot, its camera, a
// gimbal, a companion computer) numbers its frames on its own, so the last
// number of each sender is kept apart. The gaps of all senders fill one window
// of the channel's last windowSize slots (a received frame is a full slot, a
// frame lost an empty one), from which the loss percent is read. A sender's
// first frame only tells where its numbers stand: nothing before it counts as
// lost. A number that goes backwards is a gap of nearly a whole lap, as it
// cannot be told from one (a sender that starts its numbers over shows such a
// gap once). Frames that some senders number apart (noteIfNext) count only
// when they carry the sender's next number; one that comes out of turn
// still fills its own slot if a later frame's gap takes in its number (it
// arrived right after a lost frame), so that it is not also counted lost.
//
// At most maxSenders are tracked: a new sender takes the place of the one
// heard from least recently, so a flood of forged ids cannot grow the memory;
// a sender that lost its place starts over, again without loss.
//
// Not thread-safe: its owner (the protocol handler) uses it on one thread.
class VntLinkLossCounter
{
public:
    static constexpr int windowSize = 300;
    static constexpr int maxSenders = 32;

    // Forgets every sender and empties the window and the lost count.
    void reset();
    // A frame of sender systemId/componentId with this sequence number arrived.
    void note(uint8_t systemId, uint8_t componentId, uint8_t sequence);
    // A frame of a kind that some senders number apart from their other
    // frames (HEARTBEAT, RADIO_STATUS) arrived: counted like any other when
    // it carries the sender's next number, else held aside (no gap, and no
    // sender begins with it): when the sender's next counted frame leaves a
    // gap that takes in this number, its slot counts as received, not lost.
    void noteIfNext(uint8_t systemId, uint8_t componentId, uint8_t sequence);

    // Frames lost since the reset.
    uint64_t lost() const { return _lost; }
    // Percent of the window's slots written since the reset that are empty.
    float lossPercent() const;
    // Senders tracked now (at most maxSenders).
    int senderCount() const { return _senderCount; }

private:
    struct Sender {
        uint16_t id           = 0;   // system id << 8 | component id
        uint8_t  lastSequence = 0;
        uint64_t lastHeard    = 0;   // _frames when its last frame arrived
        // Numbers of frames held aside since its last counted frame, one bit each.
        uint64_t heldAside[4] = {};
    };

    // The sender's place, or null when it is not tracked.
    Sender* _find(uint16_t id);
    // A new sender's place: a free one, else the one heard from least recently.
    Sender& _add(uint16_t id);
    // The frame of sender with this number arrived.
    void _count(Sender& sender, uint8_t sequence);
    void _writeSlot(bool received);

    Sender   _senders[maxSenders];
    int      _senderCount = 0;
    int      _lastFound   = 0;   // most frames in a row come from one sender
    uint64_t _frames      = 0;
    uint64_t _lost        = 0;

    bool _window[windowSize] = {};
    int  _windowPosition = 0;
    int  _windowReceived = 0;   // slots holding a received frame
    int  _windowFilled   = 0;   // slots written since the reset, at most windowSize
};
