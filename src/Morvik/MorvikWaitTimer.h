#pragma once

#include <QObject>
#include <QTimer>

// A single-shot wait that a controller starts when it sends something to the
// vehicle and stops once the vehicle has answered; timeout() ends a wait that
// was not stopped. The default runs on a precise QTimer. A test hands a
// controller a subclass that decides itself when the wait ends, so that the
// outcome does not depend on how fast the machine answers.
class MorvikWaitTimer : public QObject
{
    Q_OBJECT

public:
    explicit MorvikWaitTimer(QObject* parent = nullptr);

    // (Re)starts the wait: an earlier one that is still running ends without timeout().
    virtual void start(int msecs);
    virtual void stop();
    virtual bool isActive() const;
    // The length of the last wait started; 0 before the first.
    int interval() const { return _interval; }

signals:
    void timeout();

protected:
    int _interval = 0;

private:
    QTimer _timer;
};
