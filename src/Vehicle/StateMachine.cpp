/*
 * Walks the subclass's step table by index, which begins at -1 so that the first advance() runs
 * entry 0.
 */
#include "StateMachine.h"

StateMachine::StateMachine(QObject* parent)
    : QObject(parent)
{
}

void StateMachine::start()
{
    _active = true;
    advance();
}

void StateMachine::advance()
{
    if (!_active) {
        return;
    }
    _stateIndex++;
    if (_stateIndex < stateCount()) {
        (*states()[_stateIndex])(this);
        return;
    }
    _active = false;
    statesCompleted();
}
