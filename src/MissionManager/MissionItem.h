#pragma once

#include "Fact.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QObject>

class QTextStream;

// One wire-level mission item: the content of a MISSION_ITEM / MISSION_ITEM_INT
// message (command, frame, seven parameters and flags) plus the sequence number
// the item had when it was written to a plan file.
//
// Parameters 5, 6 and 7 hold latitude, longitude and altitude (or X, Y, Z).
// A NaN parameter means "not given": the vehicle leaves that value unchanged.
// NaN travels unchanged through every form (null in JSON).
//
// The values live in Facts so that the plan editor can bind to them directly;
// the accessors below read the Facts' raw values. GUI thread only.
class MissionItem : public QObject
{
    Q_OBJECT

public:
    explicit MissionItem(QObject* parent = nullptr);
    MissionItem(int sequenceNumber, int command, int frame,
                double param1, double param2, double param3, double param4,
                double param5, double param6, double param7,
                bool autoContinue, bool isCurrentItem, QObject* parent = nullptr);
    MissionItem(const MissionItem& other, QObject* parent = nullptr);
    ~MissionItem() override;

    // Copies everything but the QObject identity; sequence number and current
    // flag changes are signalled.
    const MissionItem& operator=(const MissionItem& other);

    int    command() const;         // MAV_CMD
    int    frame() const;           // MAV_FRAME
    bool   autoContinue() const;
    double param1() const;
    double param2() const;
    double param3() const;
    double param4() const;
    double param5() const;
    double param6() const;
    double param7() const;
    int    sequenceNumber() const { return _sequenceNumber; }
    bool   isCurrentItem() const  { return _isCurrentItem; }
    // The sequence number the item had in the plan file it was loaded from
    // (jump targets refer to it); -1 when unknown.
    int    doJumpId() const       { return _doJumpId; }

    // (param5, param6, param7) when param5 and param6 are finite, else invalid.
    QGeoCoordinate coordinate() const;

    // The speed a change-speed item sets (param2 when > 0), else NaN.
    double specifiedFlightSpeed() const;
    // Pitch (param1) and yaw (param3) of a mount-control item in MAVLink
    // targeting mode (param7 == 2), else NaN.
    double specifiedGimbalPitch() const;
    double specifiedGimbalYaw() const;

    void setCommand(int command);
    void setFrame(int frame);
    void setAutoContinue(bool autoContinue);
    // A NaN is always written, even over NaN.
    void setParam1(double param);
    void setParam2(double param);
    void setParam3(double param);
    void setParam4(double param);
    void setParam5(double param);
    void setParam6(double param);
    void setParam7(double param);
    void setSequenceNumber(int sequenceNumber);
    void setIsCurrentItem(bool isCurrentItem);

    // The Facts behind the values, for the plan editor's item.
    Fact* autoContinueFact() { return &_autoContinueFact; }
    Fact* commandFact()      { return &_commandFact; }
    Fact* frameFact()        { return &_frameFact; }
    Fact* param1Fact()       { return &_param1Fact; }
    Fact* param2Fact()       { return &_param2Fact; }
    Fact* param3Fact()       { return &_param3Fact; }
    Fact* param4Fact()       { return &_param4Fact; }
    Fact* param5Fact()       { return &_param5Fact; }
    Fact* param6Fact()       { return &_param6Fact; }
    Fact* param7Fact()       { return &_param7Fact; }

    // Empty when the wire can carry the item as it is; else what it cannot
    // carry, e.g. "latitude 91 is outside -90 to 90": a command above 65535,
    // a frame above 255, a parameter beyond a float's range, or in a global
    // frame a latitude or longitude off the globe. NaN ("not given") passes.
    QString wireProblem() const;
    static QString wireProblem(double command, double frame, const double (&params)[7]);
    // wireProblem() of a waypoint text line's values; empty also for a line
    // without the 12 fields (load refuses that on its own).
    static QString textLineProblem(const QString& line);

    // Writes the plan-file form of the item into json (other keys are kept).
    // "doJumpId" receives the current sequence number.
    void save(QJsonObject& json) const;

    // Reads the plan-file form, or one of its two older forms. On failure returns
    // false with errorString set and leaves the item unchanged. The item takes
    // sequenceNumber and is never the current item afterwards.
    bool load(const QJsonObject& json, int sequenceNumber, QString& errorString);

    // Reads the next line of a waypoint text file: 12 tab-separated fields.
    // Any other field count, or values wireProblem() refuses, return false
    // and leave the item unchanged; unparsable numbers read as 0.
    bool load(QTextStream& loadStream);

signals:
    void isCurrentItemChanged(bool isCurrentItem);
    void sequenceNumberChanged(int sequenceNumber);
    void specifiedFlightSpeedChanged(double flightSpeed);
    void specifiedGimbalYawChanged(double gimbalYaw);
    void specifiedGimbalPitchChanged(double gimbalPitch);

private slots:
    void _param1Changed(QVariant value);
    void _param2Changed(QVariant value);
    void _param3Changed(QVariant value);

private:
    // First plan-file form: separate "param1".."param4" keys.
    bool convertParamKeysToArray(const QJsonObject& json, QJsonObject& convertedJson, QString& errorString) const;
    // Second form: a "params" array of four plus a "coordinate" array.
    bool convertCoordinateToParams(QJsonObject& json, int sequenceNumber, QString& errorString) const;

    void _setParam(Fact& fact, double param);
    void _connectParamSignals(bool includeParam1);

    int  _sequenceNumber = 0;
    int  _doJumpId       = -1;
    bool _isCurrentItem  = false;

    Fact _autoContinueFact;
    Fact _commandFact;
    Fact _frameFact;
    Fact _param1Fact;
    Fact _param2Fact;
    Fact _param3Fact;
    Fact _param4Fact;
    Fact _param5Fact;
    Fact _param6Fact;
    Fact _param7Fact;
};
