/*
 * Turns the sequence numbers of arriving frames into a running lost count and a ring of received
 * and lost slots. note and noteIfNext look the sender up with _find; a counted frame goes to
 * _count, which writes one slot per skipped number and one for the frame itself. _writeSlot keeps
 * the ring's totals in step, so lossPercent needs no scan. _frames serves as a clock: its value at
 * a sender's last counted frame decides who is replaced in a full table.
 */
#include "VntLinkLossCounter.h"

#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(VntLinkLossCounterLog, "VntLinkLossCounterLog")

void VntLinkLossCounter::reset()
{
    *this = VntLinkLossCounter();
}

VntLinkLossCounter::Sender* VntLinkLossCounter::_find(uint16_t id)
{
    // The count check matters: an unused place has id 0, so in an empty table a lookup of id 0
    // would otherwise match.
    if (_senderCount > 0 && _senders[_lastFound].id == id) {
        return &_senders[_lastFound];
    }
    for (int i = 0; i < _senderCount; i++) {
        if (_senders[i].id == id) {
            _lastFound = i;
            return &_senders[i];
        }
    }
    return nullptr;
}

VntLinkLossCounter::Sender& VntLinkLossCounter::_add(uint16_t id)
{
    int place = _senderCount;
    if (_senderCount < maxSenders) {
        _senderCount++;
    } else {
        place = 0;
        for (int i = 1; i < _senderCount; i++) {
            if (_senders[i].lastHeard < _senders[place].lastHeard) {
                place = i;
            }
        }
        qCDebug(VntLinkLossCounterLog) << "sender" << (_senders[place].id >> 8) << (_senders[place].id & 0xFF)
                                       << "gives way to" << (id >> 8) << (id & 0xFF);
    }
    _senders[place] = Sender();
    _senders[place].id = id;
    _lastFound = place;
    return _senders[place];
}

void VntLinkLossCounter::_writeSlot(bool received)
{
    bool& slot = _window[_windowPosition];
    // The overwritten slot leaves the total before the new one enters. Slots not yet written are
    // false and take nothing away.
    if (slot) {
        _windowReceived--;
    }
    slot = received;
    if (received) {
        _windowReceived++;
    }
    _windowPosition = (_windowPosition + 1) % windowSize;
    if (_windowFilled < windowSize) {
        _windowFilled++;
    }
}

void VntLinkLossCounter::note(uint8_t systemId, uint8_t componentId, uint8_t sequence)
{
    const auto id = static_cast<uint16_t>(systemId << 8 | componentId);
    if (Sender* sender = _find(id)) {
        _count(*sender, sequence);
        return;
    }
    // The first frame only tells where the sender's numbers stand.
    Sender& sender = _add(id);
    sender.lastSequence = sequence;
    sender.lastHeard    = ++_frames;
    _writeSlot(true);
}

void VntLinkLossCounter::noteIfNext(uint8_t systemId, uint8_t componentId, uint8_t sequence)
{
    Sender* sender = _find(static_cast<uint16_t>(systemId << 8 | componentId));
    if (!sender) {
        return;
    }
    // The cast wraps the sum to a byte, so 0 follows 255.
    if (sequence == static_cast<uint8_t>(sender->lastSequence + 1)) {
        _count(*sender, sequence);
        return;
    }
    // Out of turn: numbered apart, or the frame before it was lost. Which one
    // shows when the next counted frame arrives.
    sender->heldAside[sequence >> 6] |= uint64_t(1) << (sequence & 63);
}

void VntLinkLossCounter::_count(Sender& sender, uint8_t sequence)
{
    sender.lastHeard = ++_frames;
    if (sequence == sender.lastSequence) {
        // The same frame again (a repeating radio): neither received nor lost anew.
        return;
    }
    // The mask handles the wrap: from 250 to 3 gives -248, masked to 8, for the missing numbers
    // 251 to 255 and 0 to 2.
    const int gap = (sequence - sender.lastSequence - 1) & 0xFF;
    int lost = 0;
    for (int i = 0; i < gap; i++) {
        const auto missing = static_cast<uint8_t>(sender.lastSequence + 1 + i);
        const bool heldAside = (sender.heldAside[missing >> 6] >> (missing & 63)) & 1;
        _writeSlot(heldAside);
        lost += heldAside ? 0 : 1;
    }
    _writeSlot(true);
    _lost += static_cast<uint64_t>(lost);
    sender.lastSequence = sequence;
    // Held numbers apply to this gap only. Left set, they would hide a real loss one lap later.
    for (uint64_t& bits : sender.heldAside) {
        bits = 0;
    }
}

float VntLinkLossCounter::lossPercent() const
{
    if (_windowFilled == 0) {
        return 0.0f;
    }
    return 100.0f - static_cast<float>(_windowReceived) * 100.0f / static_cast<float>(_windowFilled);
}
