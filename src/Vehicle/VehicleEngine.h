/*
 * Declares the QML-facing state of one engine. Callers construct it with the identity fields, then
 * feed records to decodeStatus(), which fills the members behind the properties and emits
 * infoChanged once and faultChanged per decoded word. Fault words are numbered from 1 throughout
 * the interface, and their texts are kept in ten separate lists so that each can be its own
 * property. Messages collect in a model that the engine creates and owns.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class QmlObjectListModel;

// One of the vendor's fuel engines, as its device-data records describe it:
// identity, measurements in the device's raw units, working status, ten fault
// words with their text lists, and the messages (at most 60, oldest dropped
// first) that set fault bits and failed sensors produce.
//
// Every property is writable from QML; writing an equal value does nothing.
// GUI thread only.
class VehicleEngine : public QObject
{
    Q_OBJECT

    Q_PROPERTY(int        componentID            MEMBER _componentID            NOTIFY infoChanged)
    Q_PROPERTY(QString    name                   MEMBER _name                   NOTIFY infoChanged)
    Q_PROPERTY(QString    brand                  MEMBER _brand                  NOTIFY infoChanged)
    Q_PROPERTY(QString    productionDateYear     MEMBER _productionDateYear     NOTIFY infoChanged)
    Q_PROPERTY(QString    productionDateMonth    MEMBER _productionDateMonth    NOTIFY infoChanged)
    Q_PROPERTY(QString    productionDateDay      MEMBER _productionDateDay      NOTIFY infoChanged)
    Q_PROPERTY(QString    productionSeq          MEMBER _productionSeq          NOTIFY infoChanged)
    Q_PROPERTY(QString    firmwareVersionMain    MEMBER _firmwareVersionMain    NOTIFY infoChanged)
    Q_PROPERTY(QString    firmwareVersionSub     MEMBER _firmwareVersionSub     NOTIFY infoChanged)
    Q_PROPERTY(QString    engineWorkingStatusStr MEMBER _engineWorkingStatusStr NOTIFY infoChanged)
    Q_PROPERTY(double     cylinderTemp1          MEMBER _cylinderTemp1          NOTIFY infoChanged)
    Q_PROPERTY(double     cylinderTemp2          MEMBER _cylinderTemp2          NOTIFY infoChanged)
    Q_PROPERTY(double     coolantTemperature1    MEMBER _coolantTemperature1    NOTIFY infoChanged)
    Q_PROPERTY(double     coolantTemperature2    MEMBER _coolantTemperature2    NOTIFY infoChanged)
    Q_PROPERTY(double     motorCoilTemperature   MEMBER _motorCoilTemperature   NOTIFY infoChanged)
    Q_PROPERTY(double     intakeAirTemperature   MEMBER _intakeAirTemperature   NOTIFY infoChanged)
    Q_PROPERTY(int        motorRpm1              MEMBER _motorRpm1              NOTIFY infoChanged)
    Q_PROPERTY(int        motorRpm2              MEMBER _motorRpm2              NOTIFY infoChanged)
    Q_PROPERTY(double     voltageOutput1         MEMBER _voltageOutput1         NOTIFY infoChanged)
    Q_PROPERTY(double     voltageOutput2         MEMBER _voltageOutput2         NOTIFY infoChanged)
    Q_PROPERTY(double     currentOutput1         MEMBER _currentOutput1         NOTIFY infoChanged)
    Q_PROPERTY(double     currentOutput2         MEMBER _currentOutput2         NOTIFY infoChanged)
    Q_PROPERTY(double     batteryVoltage1        MEMBER _batteryVoltage1        NOTIFY infoChanged)
    Q_PROPERTY(double     batteryVoltage2        MEMBER _batteryVoltage2        NOTIFY infoChanged)
    Q_PROPERTY(double     batteryCurrent1        MEMBER _batteryCurrent1        NOTIFY infoChanged)
    Q_PROPERTY(double     batteryCurrent2        MEMBER _batteryCurrent2        NOTIFY infoChanged)
    Q_PROPERTY(double     baro                   MEMBER _baro                   NOTIFY infoChanged)
    Q_PROPERTY(double     throttlePosition       MEMBER _throttlePosition       NOTIFY infoChanged)
    Q_PROPERTY(double     instanFuelConsumption  MEMBER _instanFuelConsumption  NOTIFY infoChanged)
    Q_PROPERTY(double     gasolineLevel          MEMBER _gasolineLevel          NOTIFY infoChanged)
    Q_PROPERTY(qlonglong  systemRumTime          MEMBER _systemRumTime          NOTIFY infoChanged)
    Q_PROPERTY(qlonglong  remainingMaintenanceTime MEMBER _remainingMaintenanceTime NOTIFY infoChanged)
    Q_PROPERTY(qlonglong  remainingLockTime      MEMBER _remainingLockTime      NOTIFY infoChanged)

    Q_PROPERTY(QStringList faultStringList          MEMBER _faultStringList          NOTIFY faultChanged)
    Q_PROPERTY(QStringList fault2StringList         MEMBER _fault2StringList         NOTIFY faultChanged)
    Q_PROPERTY(QStringList generalFault1StringList  MEMBER _generalFault1StringList  NOTIFY faultChanged)
    Q_PROPERTY(QStringList generalFault2StringList  MEMBER _generalFault2StringList  NOTIFY faultChanged)
    Q_PROPERTY(QStringList generalFault3StringList  MEMBER _generalFault3StringList  NOTIFY faultChanged)
    Q_PROPERTY(QStringList generalFault4StringList  MEMBER _generalFault4StringList  NOTIFY faultChanged)
    Q_PROPERTY(QStringList abnormalAlarm1StringList MEMBER _abnormalAlarm1StringList NOTIFY faultChanged)
    Q_PROPERTY(QStringList abnormalAlarm2StringList MEMBER _abnormalAlarm2StringList NOTIFY faultChanged)
    Q_PROPERTY(QStringList abnormalAlarm3StringList MEMBER _abnormalAlarm3StringList NOTIFY faultChanged)
    Q_PROPERTY(QStringList abnormalAlarm4StringList MEMBER _abnormalAlarm4StringList NOTIFY faultChanged)

    Q_PROPERTY(QmlObjectListModel* engineMsgModel READ engineMsgModel NOTIFY engineMsgModelChanged)

public:
    // Fixes the size of Record, so the decoder can index the payload without length checks.
    static constexpr int recordLength  = 48;   // device-data payload
    // Checked after each append: the 61st message pushes out the first.
    static constexpr int maxMessages   = 60;
    static constexpr int faultWordCount = 10;

    using Record = std::array<uint8_t, recordLength>;

    // Whether deviceType names an engine (25, 26 or 27).
    static bool isEngineType(int deviceType);

    // deviceType decides how later records are decoded: which bytes feed which fault word, the
    // status texts and whether sensors are checked. It is not validated here; decodeStatus()
    // ignores records for a type that is not an engine.
    VehicleEngine(uint8_t deviceType, uint16_t engineId, const QString& name, const QString& brand,
                  const QString& year, const QString& month, const QString& day, const QString& sequence,
                  QObject* parent);

    // Backed by the same member as the componentID property, so a write from QML changes this
    // result and the way records are decoded.
    int      deviceType() const { return _componentID; }
    uint16_t engineId() const   { return _engineId; }
    // The raw status byte, 0 before the first record; the readable form is engineWorkingStatusStr.
    int      workingStatus() const { return _workingStatus; }
    // The last byte decoded into the word, so 0..255; 0 also for a word outside the range.
    int      faultWord(int word) const;                 // word 1..10
    // A copy of the word's list in bit order, where blank entries appear as empty strings; empty
    // for a word outside the range.
    QStringList faultTexts(int word) const;             // word 1..10
    // Owned by the engine; the pointer stays the same for its whole life.
    QmlObjectListModel* engineMsgModel() const { return _engineMsgModel; }

    // Applies a status record (kind 2): measurements, sensor checks of type
    // 27 engines, working status, fault words; then infoChanged.
    void decodeStatus(const Record& record);

    // Appends a message; beyond 60 the oldest goes.
    void addEngineMsg(const QString& msg, const QString& color);

    // Decodes byte into fault word (1..10): one message per set bit with a
    // text, the word's text list rebuilt. Words 9 and 10 are decoded only
    // when their byte changed.
    void decodeFault(int word, uint8_t byte, const QString& color);

    // Empties the messages and zeroes the fault words (so words 9 and 10
    // announce again); the text lists stay.
    Q_INVOKABLE void clearEngineMsg();

signals:
    // Sent when the messages are cleared, not when one is added; additions show through the model
    // itself and errorMsgChanged.
    void engineMsgModelChanged();
    // Shared by all measurement and identity properties, so one emission makes QML re-read every
    // binding on them.
    void infoChanged();
    // Shared by all ten text lists. A status record emits it once per decoded word, for words 1 to
    // 8 even when nothing changed.
    void faultChanged();
    void errorChanged();
    // Carries each new message with its colour, "yellow" or "red" for those that a status record
    // produces.
    void errorMsgChanged(QString color, QString msg);

private:
    // Points to the member list of a word from 1 to 10, null otherwise; the caller may write
    // through it.
    QStringList* _faultList(int word);
    // The text of the measurement that a fault message quotes; empty when there is none to quote.
    QString      _faultValueText(int value) const;
    // Adds a red message for each measurement that holds its failure value. Call it only after the
    // measurements have been read.
    void         _checkSensors();
    // Stores the code and updates the status text; a type 27 code without a text leaves the
    // previous text in place.
    void         _setWorkingStatus(uint8_t code);

    int      _componentID = 0;
    // Set at construction and not exposed as a property, so it stays fixed.
    uint16_t _engineId    = 0;
    QString  _name;
    QString  _brand;
    QString  _productionDateYear;
    QString  _productionDateMonth;
    QString  _productionDateDay;
    QString  _productionSeq;
    // Not part of a status record; decodeStatus() leaves both version fields alone.
    QString  _firmwareVersionMain;
    QString  _firmwareVersionSub;
    QString  _engineWorkingStatusStr;

    // A record delivers temperatures as signed bytes, -128..127, so -6000 cannot be a reading and
    // marks a value that has not arrived yet.
    double _cylinderTemp1        = -6000.0;
    double _cylinderTemp2        = -6000.0;
    double _coolantTemperature1  = -6000.0;
    double _coolantTemperature2  = -6000.0;
    double _motorCoilTemperature = -6000.0;
    double _intakeAirTemperature = -6000.0;

    // Unsigned 16-bit in the record, held as int so that the failure value 65535 stays positive
    // and can be compared directly.
    int _motorRpm1 = 0;
    // Left alone by decodeStatus(), as are the second voltage, current and battery values and both
    // battery voltages.
    int _motorRpm2 = 0;

    // Electrical values keep the record's raw integers, without scaling; zero until the first
    // status record.
    double _voltageOutput1        = 0;
    double _voltageOutput2        = 0;
    double _currentOutput1        = 0;
    double _currentOutput2        = 0;
    double _batteryVoltage1       = 0;
    double _batteryVoltage2       = 0;
    double _batteryCurrent1       = 0;
    double _batteryCurrent2       = 0;
    // A single unsigned byte in the record, so 0..255.
    double _baro                  = 0;
    double _throttlePosition      = 0;
    double _instanFuelConsumption = 0;
    double _gasolineLevel         = 0;

    int _workingStatus = 0;

    // The record's unsigned 32-bit value can exceed the range of int; 64 bits hold it without
    // turning negative.
    qlonglong _systemRumTime            = 0;
    // Both remaining times come from 16-bit fields, so a record sets them to 0..65535.
    qlonglong _remainingMaintenanceTime = 0;
    qlonglong _remainingLockTime        = 0;

    // Word n is at index n - 1. The values are kept to detect changes in words 9 and 10 and to
    // answer faultWord().
    int _faultWords[faultWordCount] = {};

    // Lists of words 1 and 2. Each list is replaced as a whole when its word is decoded, so
    // cleared bits drop out.
    QStringList _faultStringList;
    QStringList _fault2StringList;
    // Words 3 to 6.
    QStringList _generalFault1StringList;
    QStringList _generalFault2StringList;
    QStringList _generalFault3StringList;
    QStringList _generalFault4StringList;
    // Words 7 to 10. Words 9 and 10 keep their list while their byte is unchanged.
    QStringList _abnormalAlarm1StringList;
    QStringList _abnormalAlarm2StringList;
    QStringList _abnormalAlarm3StringList;
    QStringList _abnormalAlarm4StringList;

    // A child of the engine, created in the constructor, so it is not null afterwards.
    QmlObjectListModel* _engineMsgModel = nullptr;
};
