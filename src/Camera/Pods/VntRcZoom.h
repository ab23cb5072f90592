#pragma once

// Zoom driven by one RC channel: a stick above 60 % zooms one way, below 40 %
// the other, the centre band stops. A change of direction first sends stop
// commands until the hold counter has run down. One per radio and camera.
class VntRcZoom
{
public:
    enum State { None = 0, ZoomingUp = 1, ZoomingDown = 2, Stopped = 3 };

    // What one update asks for: a stop (stopZoom) and/or a start in the
    // given direction (startZoom, 0 = none).
    struct Step {
        bool stop  = false;
        int  start = 0;
    };

    // percent: the channel's 0..100 value; direction: +1 for a positive
    // mapping, -1 for a reversed one.
    Step update(int percent, int direction);

    State state = None;
    int   hold  = 5;
};
