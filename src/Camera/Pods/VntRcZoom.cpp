/*
 * Turns stick positions into zoom starts and stops, carrying state and hold from one update to the
 * next.
 */
#include "VntRcZoom.h"

VntRcZoom::Step VntRcZoom::update(int percent, int direction)
{
    Step step;
    if (percent > 60) {
        // After a start hold is 4, so a reversed stick gives four stops; the fourth flips state
        // and the fifth update starts.
        if (state == ZoomingDown) {
            step.stop = true;
            if (hold > 0) {
                hold--;
            }
            if (hold == 0) {
                state = ZoomingUp;
            }
        } else {
            step.start = direction;
            hold       = 4;
            state      = ZoomingUp;
        }
    } else if (percent < 40) {
        if (state == ZoomingUp) {
            step.stop = true;
            if (hold > 0) {
                hold--;
            }
            if (hold == 0) {
                state = ZoomingDown;
            }
        } else {
            step.start = -direction;
            hold       = 4;
            state      = ZoomingDown;
        }
    } else if (hold > 0) {
        // Once hold is 0, the centre band asks for nothing more.
        hold--;
        step.stop = true;
        state     = Stopped;
    }
    return step;
}
