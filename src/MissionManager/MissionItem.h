#pragma once

#include <QGeoCoordinate>
#include <QObject>

// One wire-level mission item: command, frame, seven parameters and flags.
// Parameters 5, 6 and 7 hold latitude, longitude and altitude (or X, Y, Z);
// a NaN parameter means "not given".
class MissionItem : public QObject
{
    Q_OBJECT

public:
    explicit MissionItem(QObject* parent = nullptr) : QObject(parent) {}
    MissionItem(int sequenceNumber, int command, int frame,
                double param1, double param2, double param3, double param4,
                double param5, double param6, double param7,
                bool autoContinue, bool isCurrentItem, QObject* parent = nullptr);

    int    sequenceNumber() const { return _sequenceNumber; }
    int    command() const        { return _command; }
    int    frame() const          { return _frame; }
    bool   autoContinue() const   { return _autoContinue; }
    bool   isCurrentItem() const  { return _isCurrentItem; }
    double param1() const { return _params[0]; }
    double param2() const { return _params[1]; }
    double param3() const { return _params[2]; }
    double param4() const { return _params[3]; }
    double param5() const { return _params[4]; }
    double param6() const { return _params[5]; }
    double param7() const { return _params[6]; }

    // (param5, param6, param7) when param5 and param6 are finite, else invalid.
    QGeoCoordinate coordinate() const;

private:
    int    _sequenceNumber = 0;
    int    _command        = 16;   // MAV_CMD_NAV_WAYPOINT
    int    _frame          = 3;    // MAV_FRAME_GLOBAL_RELATIVE_ALT
    bool   _autoContinue   = true;
    bool   _isCurrentItem  = false;
    double _params[7]      = { 0, 0, 0, 0, 0, 0, 0 };
};
