#pragma once

#include "Fact.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QObject>

#include <memory>

class QTextStream;

// One wire-level mission item: the content of a MISSION_ITEM / MISSION_ITEM_INT
// message (command, frame, seven parameters and flags) plus the sequence number
// the item had when it was written to a plan file.
//
// Parameters 5, 6 and 7 hold latitude, longitude and altitude (or X, Y, Z).
// A NaN parameter means "not given": the vehicle leaves that value unchanged.
// NaN travels unchanged through every form (null in JSON).
//
// The values live in plain members. The Facts the plan editor binds to are
// made on the first request for one: a downloaded plan holds up to 65,535
// items, most of them never edited, and a fact is a QObject of its own.
// Once made, a fact and the value it shows are kept equal both ways.
// GUI thread only.
class MissionItem : public QObject
{
    Q_OBJECT

public:
    // What fieldChanged() reports.
    enum Field : quint8 {
        CommandField, FrameField, AutoContinueField,
        Param1Field, Param2Field, Param3Field, Param4Field, Param5Field, Param6Field, Param7Field,
        SequenceNumberField,
    };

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

    int    command() const      { return _command; }   // MAV_CMD
    int    frame() const        { return _frame; }     // MAV_FRAME
    bool   autoContinue() const { return _autoContinue; }
    double param1() const       { return _params[0]; }
    double param2() const       { return _params[1]; }
    double param3() const       { return _params[2]; }
    double param4() const       { return _params[3]; }
    double param5() const       { return _params[4]; }
    double param6() const       { return _params[5]; }
    double param7() const       { return _params[6]; }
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

    // The Facts behind the values, for the plan editor's item; the first
    // request makes all of them.
    Fact* autoContinueFact() { return _fact(AutoContinueField); }
    Fact* commandFact()      { return _fact(CommandField); }
    Fact* frameFact()        { return _fact(FrameField); }
    Fact* param1Fact()       { return _fact(Param1Field); }
    Fact* param2Fact()       { return _fact(Param2Field); }
    Fact* param3Fact()       { return _fact(Param3Field); }
    Fact* param4Fact()       { return _fact(Param4Field); }
    Fact* param5Fact()       { return _fact(Param5Field); }
    Fact* param6Fact()       { return _fact(Param6Field); }
    Fact* param7Fact()       { return _fact(Param7Field); }
    // Whether the facts above were made.
    bool  hasFacts() const   { return static_cast<bool>(_facts); }

    // Empty when the wire can carry the item as it is; else what it cannot
    // carry, e.g. "latitude 91 is outside -90 to 90": a command above 65535,
    // a frame above 255, a parameter beyond a float's range, or in a global
    // frame a latitude or longitude off the globe. NaN ("not given") passes.
    QString wireProblem() const;
    static QString wireProblem(double command, double frame, const double (&params)[7]);
    // True for the frames whose X and Y are latitude and longitude in
    // degrees (the global frames, in their float and integer forms).
    static bool isGlobalFrame(int frame);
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
    // Every change of the command, frame, auto-continue flag, a parameter or
    // the sequence number, made through a setter or through a fact: the one
    // signal an owner follows instead of one per fact.
    void fieldChanged(MissionItem::Field field);
    void isCurrentItemChanged(bool isCurrentItem);
    void sequenceNumberChanged(int sequenceNumber);
    void specifiedFlightSpeedChanged(double flightSpeed);
    void specifiedGimbalYawChanged(double gimbalYaw);
    void specifiedGimbalPitchChanged(double gimbalPitch);

private:
    // First plan-file form: separate "param1".."param4" keys.
    bool convertParamKeysToArray(const QJsonObject& json, QJsonObject& convertedJson, QString& errorString) const;
    // Second form: a "params" array of four plus a "coordinate" array.
    bool convertCoordinateToParams(QJsonObject& json, int sequenceNumber, QString& errorString) const;

    struct Facts;

    Fact* _fact(Field field);
    void  _setField(Field field, double value);
    void  _factEdited(Field field);
    void  _changed(Field field);
    double _fieldValue(Field field) const;

    int    _sequenceNumber = 0;
    int    _doJumpId       = -1;
    bool   _isCurrentItem  = false;
    // Items made blank (for the editor) name their facts for a global frame
    // and report gimbal pitch changes; items made from values or copied do not.
    bool   _blank          = false;
    bool   _writingFact    = false;
    bool   _autoContinue   = false;
    int    _command        = 16;    // MAV_CMD_NAV_WAYPOINT
    int    _frame          = 3;     // MAV_FRAME_GLOBAL_RELATIVE_ALT
    double _params[7]      = { 0, 0, 0, 0, 0, 0, 0 };
    std::unique_ptr<Facts> _facts;
};
