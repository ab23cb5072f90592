#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

class MotorOutputAction;
class QmlObjectListModel;

Q_DECLARE_LOGGING_CATEGORY(MotorOutputButtonLog)

// A named button of the flight view holding a short program of output steps
// (MotorOutputAction). A press runs the program against the active vehicle or
// every connected vehicle: PWM steps send DO_SET_SERVO at once, without
// acknowledgement, paced by a single-shot step timer. Its texts go to the
// indicator line (MorvikMessages). GUI thread only.
class MotorOutputButton : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* motorActions READ motorActions CONSTANT)
    Q_PROPERTY(QString             name         READ name         WRITE setName NOTIFY nameChanged)

public:
    static constexpr int kStartMsecs   = 1;     // from the press to the first step
    static constexpr int kStepMsecs    = 100;   // between steps that are not delays
    static constexpr int kMessageMsecs = 3000;  // indicator messages
    static constexpr int kDoSetServo   = 183;
    static constexpr int kServoParam7  = 128;   // the vendor's marker on param7

    MotorOutputButton(const QString& name, QObject* parent);
    ~MotorOutputButton() override;

    QmlObjectListModel* motorActions() const { return _motorActions; }
    QString             name() const         { return _name; }
    void                setName(const QString& name);

    Q_INVOKABLE void appendMotorAction(int type, double delaySec);
    Q_INVOKABLE void deleteMotorAction(int index);
    Q_INVOKABLE void buttonClick(bool multiVehiclesApply);

    // True from a press until the program has ended.
    bool running() const;

    // Tests drive the program on their own clock: with manual stepping the
    // step timer is never started; pendingStepMsecs() is the interval the
    // next step waits for (-1: none armed) and runPendingStep() runs it.
    void setManualStepping(bool manual);
    int  pendingStepMsecs() const { return _pendingMsecs; }
    void runPendingStep();

signals:
    void nameChanged();

private slots:
    void actionOutput();

private:
    void _arm(int msecs);
    void _show(const QString& text);

    QmlObjectListModel* _motorActions;
    QString             _name;
    bool                _multiVehiclesApply = false;
    int                 _nextPosition       = 0;
    QTimer              _stepTimer;
    bool                _manualStepping     = false;
    int                 _pendingMsecs       = -1;
    // Position of a jump step -> jumps still to make.
    QMap<int, int>      _jumpCounters;
};

// The file "MotorAction.set" of the settings folder. The file steers the
// flight controller's outputs, so it is read only below kMaxFileBytes and a
// step with a channel outside 0..31 or a value outside 0..65535 is dropped.
namespace MotorOutputFile
{
    constexpr qint64 kMaxFileBytes = 1024 * 1024;
    constexpr double kMaxChannelValue = 65535;

    QString fileName();   // "MotorAction.set"
    // The buttons of a document, in list order, made with parent as parent;
    // empty for a document that does not parse.
    QList<MotorOutputButton*> parse(const QByteArray& bytes, QObject* parent);
    QByteArray serialize(const QmlObjectListModel* buttons);
    // Reads path (nothing when absent, too large or unreadable).
    QList<MotorOutputButton*> read(const QString& path, QObject* parent);
}
