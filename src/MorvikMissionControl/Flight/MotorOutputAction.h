#pragma once

#include <QObject>
#include <QVariantList>

class MotorOutputButton;

// One step of a motor-output button's program: set PWM outputs, wait, or jump
// back to an earlier step a number of times. Its parent is the button.
class MotorOutputAction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList channelEnable READ channelEnable NOTIFY channelEnableChanged)
    Q_PROPERTY(int          index         READ index         CONSTANT)
    Q_PROPERTY(int          type          READ type          WRITE setType         NOTIFY typeChanged)
    Q_PROPERTY(int          jumpIndex     READ jumpIndex     WRITE setJumpIndex    NOTIFY jumpIndexChanged)
    Q_PROPERTY(int          repeatCnt     READ repeatCnt     WRITE setRepeatCnt    NOTIFY repeatCntChanged)
    Q_PROPERTY(double       delaySec      READ delaySec      WRITE setDelaySec     NOTIFY delaySecChanged)
    Q_PROPERTY(double       channelValue  READ channelValue  WRITE setChannelValue NOTIFY channelValueChanged)

public:
    enum motorActionType {
        ActionNone  = 0,
        ActionPWM   = 1,
        ActionDelay = 2,
        ActionJump  = 3,
    };
    Q_ENUM(motorActionType)

    static constexpr int    kChannelCount        = 32;
    static constexpr double kDefaultChannelValue = 2000.0;

    MotorOutputAction(int index, int type, double delaySec, MotorOutputButton* parent);

    QVariantList channelEnable() const { return _channelEnable; }
    int          index() const         { return _index; }
    int          type() const          { return _type; }
    int          jumpIndex() const     { return _jumpIndex; }
    int          repeatCnt() const     { return _repeatCnt; }
    double       delaySec() const      { return _delaySec; }
    double       channelValue() const  { return _channelValue; }

    // Entry index (0..31) of channelEnable; other indexes do nothing. The
    // signal comes also when the entry is unchanged.
    Q_INVOKABLE void setChannelEnable(int index, bool res);
    bool channelEnabled(int index) const;
    // The outputs the flight controller takes: bit i for channel i, i < 16.
    // The extension channels (16..31) stay in the file and on the page.
    uint16_t channelMask() const;

    void setType(int type);
    void setJumpIndex(int index);
    void setRepeatCnt(int count);
    void setDelaySec(double seconds);
    void setChannelValue(double value);

signals:
    void channelEnableChanged();
    void typeChanged();
    void jumpIndexChanged();
    void delaySecChanged();
    void repeatCntChanged();
    void channelValueChanged();

private:
    QVariantList _channelEnable;
    int          _index;
    int          _type;
    int          _jumpIndex    = 0;
    int          _repeatCnt    = 1;
    double       _delaySec;
    double       _channelValue = kDefaultChannelValue;
};
