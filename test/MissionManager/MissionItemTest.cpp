/*
 * Checks MissionItem through its public interface: construction, copying, parameter setters, the
 * speed, gimbal and coordinate values derived from parameters, and loading and saving as JSON and
 * as tab-separated text. The helpers in the unnamed namespace turn an item into plain values that
 * can be compared even when some are NaN, and Snapshot uses them to show that a rejected load left
 * the item as it was. Three tests are table-driven: a slot ending in _data builds the rows, and
 * the slot of the same name runs once per row. Every test builds its own items, so the tests share
 * no state and need no particular order.
 */
#include "MissionItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTextStream>
#include <QtTest>

#include <cmath>

namespace {

// Used both as a parameter input and as the expected result where a derived value is absent. NaN
// compares unequal to itself, so checks on it go through sameDouble or std::isnan.
const double NaN = std::nan("");

// Compares doubles treating NaN as equal to NaN.
bool sameDouble(double a, double b)
{
    // The second half is exact equality with no tolerance, so 47.1 read from JSON or text must
    // give the very same double as the literal 47.1 in the row.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Index 0 holds param1 and index 6 holds param7, the same order as the expected vectors in the
// test rows.
QVector<double> paramsOf(const MissionItem& item)
{
    return { item.param1(), item.param2(), item.param3(), item.param4(),
             item.param5(), item.param6(), item.param7() };
}

// Used for failure messages. QString::number prints six significant digits by default, so two
// values that differ only beyond that look the same in the message although sameParams rejects
// them.
QString describe(const QVector<double>& params)
{
    QStringList parts;
    for (double p : params) {
        parts << QString::number(p);
    }
    return parts.join(QLatin1Char(','));
}

bool sameParams(const QVector<double>& a, const QVector<double>& b)
{
    // Besides telling unequal lists apart, this keeps the loop below from indexing past the end of
    // b.
    if (a.size() != b.size()) {
        return false;
    }
    for (int i = 0; i < a.size(); i++) {
        if (!sameDouble(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// Every observable value of an item, to show that a refused input changed nothing.
struct Snapshot {
    // These are copies taken at construction, so a Snapshot made before a load keeps the old
    // values whatever the load does to the item.
    int command, frame, sequenceNumber, doJumpId;
    bool autoContinue, isCurrentItem;
    QVector<double> params;

    // Being explicit, it stops an item from turning silently into a Snapshot in a comparison; a
    // test has to write Snapshot(item) and so shows the moment at which the values are taken.
    explicit Snapshot(const MissionItem& item)
        : command(item.command()), frame(item.frame()), sequenceNumber(item.sequenceNumber())
        , doJumpId(item.doJumpId()), autoContinue(item.autoContinue()), isCurrentItem(item.isCurrentItem())
        , params(paramsOf(item)) {}

    // The parameters go through sameParams because the vector's own == would report a difference
    // between two items that both have NaN as param4, as in the copy test.
    bool operator==(const Snapshot& o) const
    {
        return command == o.command && frame == o.frame && sequenceNumber == o.sequenceNumber
            && doJumpId == o.doJumpId && autoContinue == o.autoContinue
            && isCurrentItem == o.isCurrentItem && sameParams(params, o.params);
    }
};

} // namespace

// Lets the vector serve as a test data column. The macro specialises a Qt template, so it stands
// outside the unnamed namespace and ahead of the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(QVector<double>)

class MissionItemTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests through the meta-object: private slots are run in the order declared
    // here, except the _data ones, which are called to fill the table for their namesake.
    void constructorsSetDefaultsAndFactNames();
    void copyKeepsEveryValue();
    void setParamWritesNaNEvenOverNaN();
    void derivedValues_data();
    void derivedValues();
    void derivedValueSignalsFollowParameterChanges();
    void loadJson_data();
    void loadJson();
    void saveWritesNullForNaNAndSequenceAsJumpId();
    void loadText_data();
    void loadText();
};

void MissionItemTest::constructorsSetDefaultsAndFactNames()
{
    MissionItem plain;
    // Other tests build on these defaults. The signal test, for instance, relies on param2
    // starting at 0 when it expects setParam2(0) to change nothing.
    QCOMPARE(plain.command(), 16);
    QCOMPARE(plain.frame(), 3);
    QCOMPARE(plain.autoContinue(), true);
    QCOMPARE(plain.sequenceNumber(), 0);
    // -1 stands for no jump ID. The same value is expected after loading JSON without a doJumpId
    // key and after loading a text line.
    QCOMPARE(plain.doJumpId(), -1);
    QCOMPARE(plain.isCurrentItem(), false);
    QVERIFY(sameParams(paramsOf(plain), { 0, 0, 0, 0, 0, 0, 0 }));
    QCOMPARE(plain.autoContinueFact()->name(), QStringLiteral("AutoContinue"));
    // The accessor yields a bool, but the Fact behind it is expected to hold an unsigned integer.
    QCOMPARE(plain.autoContinueFact()->type(), FactMetaData::valueTypeUint32);
    QCOMPARE(plain.commandFact()->type(), FactMetaData::valueTypeUint32);
    QCOMPARE(plain.param1Fact()->name(), QStringLiteral("Param1:"));
    QCOMPARE(plain.param4Fact()->name(), QStringLiteral("Param4:"));
    QCOMPARE(plain.param5Fact()->name(), QStringLiteral("Latitude:"));
    QCOMPARE(plain.param6Fact()->name(), QStringLiteral("Longitude:"));
    QCOMPARE(plain.param7Fact()->name(), QStringLiteral("Altitude:"));
    QCOMPARE(plain.param7Fact()->type(), FactMetaData::valueTypeDouble);
    QCOMPARE(plain.param1Fact()->componentId(), 0);

    // The arguments are sequence number, command, frame, the seven parameters, autoContinue and
    // the current flag. The numbers all differ, so two swapped arguments would fail a check below.
    MissionItem valued(4, 22, 0, 1, 2, 3, NaN, 47.1, 8.5, 100, false, true);
    QCOMPARE(valued.sequenceNumber(), 4);
    QCOMPARE(valued.command(), 22);
    QCOMPARE(valued.frame(), 0);
    QCOMPARE(valued.autoContinue(), false);
    QCOMPARE(valued.isCurrentItem(), true);
    QCOMPARE(valued.doJumpId(), -1);
    QVERIFY(sameParams(paramsOf(valued), { 1, 2, 3, NaN, 47.1, 8.5, 100 }));
    // The labels of parameters 5 to 7 depend on the constructor: "Latitude:" for an item made
    // without arguments, "Lat/X:" for one made from values. Both sets are pinned, so unifying them
    // would break this test.
    QCOMPARE(valued.param5Fact()->name(), QStringLiteral("Lat/X:"));
    QCOMPARE(valued.param6Fact()->name(), QStringLiteral("Lon/Y:"));
    QCOMPARE(valued.param7Fact()->name(), QStringLiteral("Alt/Z:"));
    // The value form's autoContinue Fact is a nameless one of the parameterless kind.
    QCOMPARE(valued.autoContinueFact()->name(), QString());
    QCOMPARE(valued.autoContinueFact()->componentId(), -1);
    QCOMPARE(valued.autoContinueFact()->type(), FactMetaData::valueTypeInt32);
}

void MissionItemTest::copyKeepsEveryValue()
{
    MissionItem source(6, 178, 2, 1, 15, -1, NaN, 47.1, 8.5, 100, false, true);
    QJsonObject json;
    // An item made from values has doJumpId -1, which a copy would also have by default. Since
    // save writes the sequence number as the jump ID, saving and loading back yields 6, a value
    // that only real copying can carry over.
    source.save(json);
    QString error;
    QVERIFY(source.load(json, 6, error));   // gives it doJumpId 6
    // Has to come after the load, which clears the current flag; set earlier, the flag would be
    // false again and its copying would go untested.
    source.setIsCurrentItem(true);

    MissionItem copy(source);
    QVERIFY(Snapshot(copy) == Snapshot(source));
    // The label also shows which form the copy takes: one built like a parameterless item would
    // say "Latitude:" here.
    QCOMPARE(copy.param5Fact()->name(), QStringLiteral("Lat/X:"));

    MissionItem assigned;
    // The spies must be attached before the assignment. The target starts with sequence number 0
    // and not current, the source has 6 and current, so each property changes once and one signal
    // apiece is expected.
    QSignalSpy sequenceSpy(&assigned, &MissionItem::sequenceNumberChanged);
    QSignalSpy currentSpy(&assigned, &MissionItem::isCurrentItemChanged);
    assigned = source;
    QVERIFY(Snapshot(assigned) == Snapshot(source));
    QCOMPARE(sequenceSpy.count(), 1);
    QCOMPARE(currentSpy.count(), 1);
}

void MissionItemTest::setParamWritesNaNEvenOverNaN()
{
    MissionItem item;
    QSignalSpy spy(item.param4Fact(), &Fact::rawValueChanged);
    // param4 starts at 0, so the first NaN is a change. The second must be written and signalled
    // as well, which brings the count to 2.
    item.setParam4(NaN);
    item.setParam4(NaN);
    QCOMPARE(spy.count(), 2);
    QVERIFY(std::isnan(item.param4()));

    // Ordinary numbers behave differently: the first 5 replaces NaN and raises the count to 3, the
    // second equals the stored value and adds nothing.
    item.setParam4(5);
    item.setParam4(5);
    QCOMPARE(spy.count(), 3);
}

// Command and params are the inputs, the other columns the expected results. NaN in speed, pitch
// or yaw means that the item specifies no such value.
void MissionItemTest::derivedValues_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QVector<double>>("params");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("yaw");
    QTest::addColumn<bool>("coordinateValid");

    QTest::newRow("change speed")      << 178 << QVector<double>{ 1, 12, 0, 0, 1, 2, 3 } << 12.0 << NaN << NaN << true;
    // Speed comes from param2 of command 178 and has to be above zero: 12 in the row before gives
    // 12, while 0 here and -1 in the next row give NaN.
    QTest::newRow("change speed zero") << 178 << QVector<double>{ 1, 0, 0, 0, 1, 2, 3 } << NaN << NaN << NaN << true;
    QTest::newRow("change speed negative") << 178 << QVector<double>{ 1, -1, 0, 0, 1, 2, 3 } << NaN << NaN << NaN << true;
    QTest::newRow("speed of other command") << 16 << QVector<double>{ 1, 12, 0, 0, 1, 2, 3 } << NaN << NaN << NaN << true;
    // For command 205, pitch is read from param1 and yaw from param3, provided param7 is 2.
    QTest::newRow("mount targeting")   << 205 << QVector<double>{ -30, 0, 45, 0, 0, 0, 2 } << NaN << -30.0 << 45.0 << true;
    // 2.7 still counts as 2, so the mode is cut to a whole number. Rounding would give 3, the mode
    // for which the next row expects neither pitch nor yaw.
    QTest::newRow("mount targeting 2.7") << 205 << QVector<double>{ -30, 0, 45, 0, 0, 0, 2.7 } << NaN << -30.0 << 45.0 << true;
    QTest::newRow("mount other mode")  << 205 << QVector<double>{ -30, 0, 45, 0, 0, 0, 3 } << NaN << NaN << NaN << true;
    // Validity hangs on latitude and longitude: NaN in one or infinity in the other spoils the
    // coordinate, whereas a NaN altitude, two rows down, does not.
    QTest::newRow("latitude NaN")      << 16 << QVector<double>{ 0, 0, 0, 0, NaN, 8, 100 } << NaN << NaN << NaN << false;
    QTest::newRow("longitude inf")     << 16 << QVector<double>{ 0, 0, 0, 0, 47, qInf(), 100 } << NaN << NaN << NaN << false;
    QTest::newRow("altitude NaN")      << 16 << QVector<double>{ 0, 0, 0, 0, 47, 8, NaN } << NaN << NaN << NaN << true;
}

void MissionItemTest::derivedValues()
{
    QFETCH(int, command);
    QFETCH(QVector<double>, params);
    QFETCH(double, speed);
    QFETCH(double, pitch);
    QFETCH(double, yaw);
    QFETCH(bool, coordinateValid);

    MissionItem item(0, command, 3, params[0], params[1], params[2], params[3],
                     params[4], params[5], params[6], true, false);
    // The actual value is passed as the message because QVERIFY2 would otherwise report just that
    // the expression was false.
    QVERIFY2(sameDouble(item.specifiedFlightSpeed(), speed), qPrintable(QString::number(item.specifiedFlightSpeed())));
    QVERIFY2(sameDouble(item.specifiedGimbalPitch(), pitch), qPrintable(QString::number(item.specifiedGimbalPitch())));
    QVERIFY2(sameDouble(item.specifiedGimbalYaw(), yaw), qPrintable(QString::number(item.specifiedGimbalYaw())));
    QCOMPARE(item.coordinate().isValid(), coordinateValid);
    // Rows with an invalid coordinate stop at the validity check, as their latitude or longitude
    // is NaN or infinite.
    if (coordinateValid) {
        QCOMPARE(item.coordinate().latitude(), params[4]);
        QCOMPARE(item.coordinate().longitude(), params[5]);
    }
}

void MissionItemTest::derivedValueSignalsFollowParameterChanges()
{
    MissionItem item;
    QSignalSpy speedSpy(&item, &MissionItem::specifiedFlightSpeedChanged);
    QSignalSpy pitchSpy(&item, &MissionItem::specifiedGimbalPitchChanged);
    QSignalSpy yawSpy(&item, &MissionItem::specifiedGimbalYawChanged);

    // The command is set first so that the param2 changes below are judged as speeds. Going from 0
    // to -3 does alter the parameter, but yields no speed and hence no signal.
    item.setCommand(178);
    item.setParam2(0);          // unchanged
    item.setParam2(-3);         // no speed
    QCOMPARE(speedSpy.count(), 0);
    item.setParam2(9);
    QCOMPARE(speedSpy.count(), 1);
    // The signal carries the new value: the first index picks the emission, the second its
    // argument.
    QCOMPARE(speedSpy.at(0).at(0).toDouble(), 9.0);

    item.setCommand(205);
    item.setParam7(2);          // neither command nor param7 signal on their own
    QCOMPARE(pitchSpy.count(), 0);
    QCOMPARE(yawSpy.count(), 0);
    // Command and param7 have to be in place by now, since pitch is announced when param1 changes
    // and yaw when param3 does. Setting them in the opposite order would leave both counts at 0.
    item.setParam1(-20);
    item.setParam3(90);
    QCOMPARE(pitchSpy.count(), 1);
    QCOMPARE(pitchSpy.at(0).at(0).toDouble(), -20.0);
    QCOMPARE(yawSpy.count(), 1);
    QCOMPARE(yawSpy.at(0).at(0).toDouble(), 90.0);

    // Items made from values leave param1 unconnected: no pitch signal.
    MissionItem valued(0, 205, 3, 0, 0, 0, 0, 0, 0, 2, true, false);
    QSignalSpy valuedPitch(&valued, &MissionItem::specifiedGimbalPitchChanged);
    QSignalSpy valuedYaw(&valued, &MissionItem::specifiedGimbalYawChanged);
    valued.setParam1(-45);
    valued.setParam3(10);
    QCOMPARE(valuedPitch.count(), 0);
    // The yaw signal proves that command and mode are right for this item, so the pitch count of 0
    // comes down to param1 alone.
    QCOMPARE(valuedYaw.count(), 1);
}

// The values of a row are streamed in the order of the addColumn calls. Rows with an error text
// fill the columns after it with placeholders, because loadJson returns before fetching them.
void MissionItemTest::loadJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("sequenceNumber");
    QTest::addColumn<QString>("error");             // empty: loads
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("autoContinue");
    QTest::addColumn<int>("doJumpId");
    QTest::addColumn<QVector<double>>("params");

    const QVector<double> none;

    // The null in params becomes NaN as param4. Sequence number 3 and jump ID 7 differ on purpose:
    // the first is passed by the caller, the second is read from the JSON.
    QTest::newRow("current form")
        << QByteArray(R"({"type":"SimpleItem","command":22,"frame":2,"autoContinue":false,"doJumpId":7,
                         "params":[15,0,0,null,47.1,8.5,30]})")
        << 3 << QString() << 22 << 2 << false << 7 << QVector<double>{ 15, 0, 0, NaN, 47.1, 8.5, 30 };
    QTest::newRow("no doJumpId")
        << QByteArray(R"({"type":"SimpleItem","command":16,"frame":3,"autoContinue":true,
                         "params":[0,0,0,0,1,2,3]})")
        << 0 << QString() << 16 << 3 << true << -1 << QVector<double>{ 0, 0, 0, 0, 1, 2, 3 };
    // Here parameters 1 to 4 have keys of their own and the coordinate array supplies 5 to 7. A
    // null param3 reads as 0 in this form, unlike a null inside a params array, which gives NaN.
    QTest::newRow("first form")
        << QByteArray(R"({"type":"missionItem","command":16,"frame":3,"autoContinue":true,"doJumpId":2,
                         "param1":1,"param2":2,"param3":null,"param4":4,"coordinate":[47.1,8.5,100]})")
        << 5 << QString() << 16 << 3 << true << 2 << QVector<double>{ 1, 2, 0, 4, 47.1, 8.5, 100 };
    // Four params and a coordinate are joined into seven values. Both nulls turn into NaN, one as
    // param2 and the other as the altitude.
    QTest::newRow("second form")
        << QByteArray(R"({"type":"SimpleItem","command":21,"frame":3,"autoContinue":true,
                         "params":[1,null,3,4],"coordinate":[47.1,8.5,null]})")
        << 1 << QString() << 21 << 3 << true << -1 << QVector<double>{ 1, NaN, 3, 4, 47.1, 8.5, NaN };
    // A string is tolerated as entry 6 and read as 0, whereas the rows further down show it
    // rejected as entry 2.
    QTest::newRow("string as entry 6 reads 0")
        << QByteArray(R"({"type":"SimpleItem","command":16,"frame":3,"autoContinue":true,
                         "params":[0,0,0,0,1,"x",3]})")
        << 0 << QString() << 16 << 3 << true << -1 << QVector<double>{ 0, 0, 0, 0, 1, 0, 3 };

    QTest::newRow("coordinate with two values")
        << QByteArray(R"({"type":"SimpleItem","command":16,"frame":3,"autoContinue":true,
                         "params":[1,2,3,4],"coordinate":[47.1,8.5]})")
        << 0 << QStringLiteral("Coordinate array must contain 3 values") << 0 << 0 << false << 0 << none;
    // The message lists the key, the type found and the type expected, in that order.
    QTest::newRow("coordinate not an array")
        << QByteArray(R"({"type":"SimpleItem","command":16,"frame":3,"autoContinue":true,
                         "params":[1,2,3,4],"coordinate":"47,8"})")
        << 0 << QStringLiteral("Incorrect value type - key:type:expected coordinate:String:Array") << 0 << 0 << false << 0 << none;
    // An absent param3 is an error, while the null param3 of the "first form" row loads.
    QTest::newRow("first form without param3")
        << QByteArray(R"({"type":"missionItem","command":16,"frame":3,"autoContinue":true,
                         "param1":1,"param2":2,"param4":4,"coordinate":[47.1,8.5,100]})")
        << 0 << QStringLiteral("The following required keys are missing: param3") << 0 << 0 << false << 0 << none;
    QTest::newRow("missing autoContinue")
        << QByteArray(R"({"type":"SimpleItem","command":16,"frame":3,"params":[0,0,0,0,0,0,0]})")
        << 0 << QStringLiteral("The following required keys are missing: autoContinue") << 0 << 0 << false << 0 << none;
    QTest::newRow("wrong type")
        << QByteArray(R"({"type":"ComplexItem","command":16,"frame":3,"autoContinue":true,"params":[0,0,0,0,0,0,0]})")
        << 0 << QStringLiteral("Type found: ComplexItem must be: SimpleItem") << 0 << 0 << false << 0 << none;
    // The type "missionItem" is accepted together with separate param keys, but not with a params
    // array, where "SimpleItem" is required.
    QTest::newRow("old type with params array")
        << QByteArray(R"({"type":"missionItem","command":16,"frame":3,"autoContinue":true,"params":[0,0,0,0,0,0,0]})")
        << 0 << QStringLiteral("Type found: missionItem must be: SimpleItem") << 0 << 0 << false << 0 << none;
    QTest::newRow("six params")
        << QByteArray(R"({"type":"SimpleItem","command":16,"frame":3,"autoContinue":true,"params":[0,0,0,0,0,0]})")
        << 0 << QStringLiteral("params key must contains 7 values") << 0 << 0 << false << 0 << none;
    // The message counts entries from 1, so "Param 2" is index 1. The type number is the
    // QJsonValue::Type of the entry: 3 for a string, 1 for the boolean in the next row.
    QTest::newRow("string as entry 2")
        << QByteArray(R"({"type":"SimpleItem","command":16,"frame":3,"autoContinue":true,"params":[0,"x",0,0,0,0,0]})")
        << 0 << QStringLiteral("Param 2 incorrect type 3, must be double or null") << 0 << 0 << false << 0 << none;
    QTest::newRow("boolean as entry 4")
        << QByteArray(R"({"type":"SimpleItem","command":16,"frame":3,"autoContinue":true,"params":[0,0,0,true,0,0,0]})")
        << 0 << QStringLiteral("Param 4 incorrect type 1, must be double or null") << 0 << 0 << false << 0 << none;
}

void MissionItemTest::loadJson()
{
    QFETCH(QByteArray, json);
    QFETCH(int, sequenceNumber);
    QFETCH(QString, error);

    // Malformed JSON in a row would parse to an empty object and might pass for a rejected load,
    // so the check below catches such a typo first.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QVERIFY(!object.isEmpty());

    // A current item with values unlike any row, so both success and refusal show.
    MissionItem item(9, 183, 6, 11, 12, 13, 14, 15, 16, 17, false, true);
    QSignalSpy currentSpy(&item, &MissionItem::isCurrentItemChanged);
    const Snapshot before(item);

    QString errorString;
    const bool loaded = item.load(object, sequenceNumber, errorString);
    // A rejected load must do three things: return false, give exactly the expected message and
    // leave every value in the snapshot untouched, even if some keys were valid.
    if (!error.isEmpty()) {
        QVERIFY(!loaded);
        QCOMPARE(errorString, error);
        QVERIFY(Snapshot(item) == before);
        return;
    }

    QFETCH(int, command);
    QFETCH(int, frame);
    QFETCH(bool, autoContinue);
    QFETCH(int, doJumpId);
    QFETCH(QVector<double>, params);
    QVERIFY2(loaded, qPrintable(errorString));
    QCOMPARE(item.command(), command);
    QCOMPARE(item.frame(), frame);
    QCOMPARE(item.autoContinue(), autoContinue);
    QCOMPARE(item.doJumpId(), doJumpId);
    // The sequence number comes from the argument of load, not from the JSON.
    QCOMPARE(item.sequenceNumber(), sequenceNumber);
    // The item started out as current, so clearing the flag is a real change and accounts for the
    // single signal.
    QCOMPARE(item.isCurrentItem(), false);
    QCOMPARE(currentSpy.count(), 1);
    QVERIFY2(sameParams(paramsOf(item), params), qPrintable(describe(paramsOf(item))));
}

void MissionItemTest::saveWritesNullForNaNAndSequenceAsJumpId()
{
    MissionItem item(7, 16, 3, 0, 2.5, 0, NaN, 47.1, 8.5, 100, true, false);
    QJsonObject json;
    json[QStringLiteral("extra")] = 1;   // keys of the caller stay
    item.save(json);

    // Going through text tests what a stored file would hold. JSON has no NaN, so param4 has to
    // come back as null.
    const QJsonObject written = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    QCOMPARE(written[QStringLiteral("type")].toString(), QStringLiteral("SimpleItem"));
    QCOMPARE(written[QStringLiteral("command")].toInt(), 16);
    QCOMPARE(written[QStringLiteral("frame")].toInt(), 3);
    QCOMPARE(written[QStringLiteral("autoContinue")].toBool(), true);
    // The item's own doJumpId is still -1; the 7 is its sequence number.
    QCOMPARE(written[QStringLiteral("doJumpId")].toInt(), 7);
    QCOMPARE(written[QStringLiteral("extra")].toInt(), 1);
    const QJsonArray params = written[QStringLiteral("params")].toArray();
    QCOMPARE(params.count(), 7);
    QVERIFY(params[3].isNull());
    QCOMPARE(params[1].toDouble(), 2.5);

    MissionItem reloaded;
    QString error;
    // Loading with sequence number 3 keeps the two numbers apart: 3 is taken from the caller, 7
    // from the saved doJumpId. The comparison at the end also covers param4 going from NaN to null
    // and back to NaN.
    QVERIFY2(reloaded.load(written, 3, error), qPrintable(error));
    QCOMPARE(reloaded.sequenceNumber(), 3);
    QCOMPARE(reloaded.doJumpId(), 7);
    QVERIFY(sameParams(paramsOf(reloaded), paramsOf(item)));
}

// A line has twelve tab-separated fields: sequence number, current flag, frame, command, seven
// parameters and autoContinue. The expected columns follow that order after the loads flag.
void MissionItemTest::loadText_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("sequenceNumber");
    QTest::addColumn<bool>("current");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("command");
    QTest::addColumn<QVector<double>>("params");
    QTest::addColumn<bool>("autoContinue");

    const QVector<double> none;
    QTest::newRow("waypoint")
        << QStringLiteral("0\t1\t0\t16\t0\t0\t0\t0\t47.1\t8.5\t100\t1") << true
        << 0 << true << 0 << 16 << QVector<double>{ 0, 0, 0, 0, 47.1, 8.5, 100 } << true;
    // The text "nan" reads as NaN, and the carriage return at the end neither adds a field nor
    // prevents loading.
    QTest::newRow("takeoff not current, no continue")
        << QStringLiteral("4\t0\t3\t22\t15\t0\t0\tnan\t47.1\t8.5\t30\t0\r") << true
        << 4 << false << 3 << 22 << QVector<double>{ 15, 0, 0, NaN, 47.1, 8.5, 30 } << false;
    // The empty fifth field still counts towards the twelve, so param1 becomes 0 and the later
    // fields keep their places; "abc" gives 0 for param2.
    QTest::newRow("empty and unparsable fields read 0")
        << QStringLiteral("2\t1\t3\t16\t\tabc\t3\t4\t47.1\t8.5\t100\t1") << true
        << 2 << true << 3 << 16 << QVector<double>{ 0, 0, 3, 4, 47.1, 8.5, 100 } << true;
    QTest::newRow("11 fields")
        << QStringLiteral("0\t1\t0\t16\t0\t0\t0\t0\t47.1\t8.5\t100") << false
        << 0 << false << 0 << 0 << none << false;
    QTest::newRow("13 fields")
        << QStringLiteral("0\t1\t0\t16\t0\t0\t0\t0\t47.1\t8.5\t100\t1\t1") << false
        << 0 << false << 0 << 0 << none << false;
    // Without tabs the whole line is a single field, so it fails the count just like the 11 and 13
    // field rows.
    QTest::newRow("spaces instead of tabs")
        << QStringLiteral("0 1 0 16 0 0 0 0 47.1 8.5 100 1") << false
        << 0 << false << 0 << 0 << none << false;
}

void MissionItemTest::loadText()
{
    QFETCH(QString, line);
    QFETCH(bool, loads);

    // A second line follows, to show that exactly one line is read.
    QString text = line + QStringLiteral("\n0\t0\t0\t16\t0\t0\t0\t0\t0\t0\t0\t1\n");
    // The stream works on text through a pointer, so the string has to outlive it; both live until
    // the end of the test.
    QTextStream stream(&text);

    MissionItem item(9, 183, 6, 11, 12, 13, 14, 15, 16, 17, false, false);
    const Snapshot before(item);
    QCOMPARE(item.load(stream), loads);
    if (!loads) {
        QVERIFY(Snapshot(item) == before);
        return;
    }

    QFETCH(int, sequenceNumber);
    QFETCH(bool, current);
    QFETCH(int, frame);
    QFETCH(int, command);
    QFETCH(QVector<double>, params);
    QFETCH(bool, autoContinue);
    QCOMPARE(item.sequenceNumber(), sequenceNumber);
    QCOMPARE(item.isCurrentItem(), current);
    QCOMPARE(item.frame(), frame);
    QCOMPARE(item.command(), command);
    QVERIFY2(sameParams(paramsOf(item), params), qPrintable(describe(paramsOf(item))));
    QCOMPARE(item.autoContinue(), autoContinue);
    // The text format has no field for a jump ID, so it stays at -1 even where the sequence number
    // is 4.
    QCOMPARE(item.doJumpId(), -1);

    // Exactly one line was consumed.
    MissionItem next;
    // Had the first load taken both lines, nothing would be left to read here; had it stopped
    // short of the line end, the remainder would not have twelve fields.
    QVERIFY(next.load(stream));
    QCOMPARE(next.autoContinue(), true);
}

// Runs the tests with a QCoreApplication and thus without a display. The moc include below is
// needed because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(MissionItemTest)
#include "MissionItemTest.moc"
