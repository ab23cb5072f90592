#pragma once

#include <QObject>

// A small table-driven sequencer: a subclass lists its steps as plain
// functions, and the machine runs them one after another. Each step decides
// itself when the next one starts, by calling advance() at once or leaving
// that to whatever answer it waits for. GUI thread only; not reentrant.
class StateMachine : public QObject
{
    Q_OBJECT

public:
    using StateFn = void (*)(StateMachine* machine);

    explicit StateMachine(QObject* parent = nullptr);

    // Makes the machine active and runs the first step.
    void start();
    // Runs the next step; after the last one the machine turns inactive and
    // statesCompleted() is called. Does nothing while inactive.
    void advance();

    bool active() const     { return _active; }
    int  stateIndex() const { return _stateIndex; }

    virtual int            stateCount() const = 0;
    virtual const StateFn* states() const = 0;
    virtual void           statesCompleted() {}

private:
    bool _active     = false;
    int  _stateIndex = -1;
};
