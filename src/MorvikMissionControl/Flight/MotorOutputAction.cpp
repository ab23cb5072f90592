/*
 * Holds one step's settings, with a signal from the scalar setters only on a real change, and
 * turns the channel switches into the bit mask for the flight controller.
 */
#include "MotorOutputAction.h"

#include "MotorOutputButton.h"

MotorOutputAction::MotorOutputAction(int index, int type, double delaySec, MotorOutputButton* parent)
    : QObject(parent)
    , _index(index)
    , _type(type)
    , _delaySec(delaySec)
{
    // Filled to full length once, so setChannelEnable and channelEnabled need only a range check
    // before they index it.
    for (int i = 0; i < kChannelCount; i++) {
        _channelEnable.append(false);
    }
}

void MotorOutputAction::setChannelEnable(int index, bool res)
{
    if (index >= 0 && index < kChannelCount) {
        _channelEnable[index] = res;
        emit channelEnableChanged();
    }
}

bool MotorOutputAction::channelEnabled(int index) const
{
    return index >= 0 && index < kChannelCount && _channelEnable.at(index).toBool();
}

uint16_t MotorOutputAction::channelMask() const
{
    uint16_t mask = 0;
    for (int i = 0; i < 16; i++) {
        if (channelEnabled(i)) {
            // Channels 0 and 3 give 1 + 8 = 9; the loop ends at 16 because the mask has 16 bits.
            mask |= uint16_t(1u << i);
        }
    }
    return mask;
}

void MotorOutputAction::setType(int type)
{
    if (type != _type) {
        _type = type;
        emit typeChanged();
    }
}

void MotorOutputAction::setJumpIndex(int index)
{
    if (index != _jumpIndex) {
        _jumpIndex = index;
        emit jumpIndexChanged();
    }
}

void MotorOutputAction::setRepeatCnt(int count)
{
    if (count != _repeatCnt) {
        _repeatCnt = count;
        emit repeatCntChanged();
    }
}

void MotorOutputAction::setDelaySec(double seconds)
{
    if (!(seconds == _delaySec)) {
        _delaySec = seconds;
        emit delaySecChanged();
    }
}

void MotorOutputAction::setChannelValue(double value)
{
    // Exact comparison: a change from 1500.0 to 1500.1 is stored and announced.
    if (!(value == _channelValue)) {
        _channelValue = value;
        emit channelValueChanged();
    }
}
