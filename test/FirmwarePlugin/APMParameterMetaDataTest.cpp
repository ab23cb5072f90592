// The ArduPilot parameter documentation reader: the XML as read, the metadata
// each entry turns into, generic metadata, version stamps and the shipped files.

#include "APMParameterMetaData.h"
#include "LogCapture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// A document with blocks of several vehicle kinds and two library blocks.
const char* const fixture = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- test -->
<paramfile>
  <vehicles>
    <parameters name="ArduSub">
      <param humanName="Depth" name="ArduSub:SURFACE_DEPTH" documentation="Depth long" user="Standard">
        <field name="Range">-100 0</field>
        <field name="Units">cm</field>
      </param>
      <param humanName="Sys a" name="ArduSub:SYSID_THISMAV" documentation="" user="Advanced"><field name="Range">1 255</field></param>
      <param humanName="Sys b" name="ArduSub:SYSID_MYGCS" documentation=""/>
      <param humanName="Sys c" name="ArduSub:SYSID_ENFORCE" documentation=""/>
      <param humanName="Shared" name="ArduSub:SHARED_P" documentation="sub"/>
    </parameters>
    <parameters name="ArduCopter">
      <param humanName="Shared copter" name="ArduCopter:SHARED_P" documentation="copter"/>
      <param humanName="Range to" name="ArduCopter:RANGE_TO" documentation=""><field name="Range">1 to 10</field></param>
      <param humanName="Range hyphen" name="ArduCopter:RANGE_HYPHEN" documentation=""><field name="Range">0-100</field></param>
      <param humanName="Range negative" name="ArduCopter:RANGE_NEG" documentation=""><field name="Range">-10-10</field></param>
      <param humanName="Range two blanks" name="ArduCopter:RANGE_TWO" documentation=""><field name="Range">0  100</field></param>
      <param humanName="Enum out" name="ArduCopter:ENUM_OUT" documentation="">
        <field name="Range">0 10</field>
        <values><value code="0">Off</value><value code="20">Far</value></values>
      </param>
      <param humanName="Enum ok" name="ArduCopter:ENUM_OK" documentation="">
        <values><value code="0">Off</value><value code="1">On</value><value code="2">Auto</value></values>
      </param>
      <param humanName="Bits" name="ArduCopter:BITS" documentation=""><field name="Bitmask">0:Roll,1:Pitch,2:Yaw</field></param>
      <param humanName="Bits high" name="ArduCopter:BITS_HIGH" documentation=""><field name="Bitmask">7:Top</field></param>
      <param humanName="Bits comma" name="ArduCopter:BITS_COMMA" documentation=""><field name="Bitmask">0:Roll,1:Pitch,</field></param>
      <param humanName="Reboot" name="ArduCopter:REBOOT" documentation=""><field name="RebootRequired">True</field></param>
      <param humanName="Inc" name="ArduCopter:INCR" documentation=""><field name="Increment">.5</field><field name="UnitText">x</field></param>
      <param humanName="Gain" name="ArduCopter:ATC_RAT_RLL_P" documentation=""/>
    </parameters>
    <parameters name="VEHICLE">
      <param humanName="Skipped" name="VEHICLE:SKIPPED" documentation=""/>
    </parameters>
    <parameters name="Rover">
      <param humanName="Cruise" name="Rover:CRUISE_SPEED" documentation=""><field name="Units">m/s</field></param>
    </parameters>
  </vehicles>
  <libraries>
    <parameters name="SERVO1_">
      <param humanName="Fn1" name="SERVO1_FUNCTION" documentation=""/>
      <param humanName="Min1" name="SERVO1_MIN" documentation=""/>
      <param humanName="Max1" name="SERVO1_MAX" documentation=""/>
      <param humanName="Trim1" name="SERVO1_TRIM" documentation=""/>
      <param humanName="Rev1" name="SERVO1_REVERSED" documentation=""/>
      <param humanName="Library shared" name="SHARED_P" documentation="library"/>
      <param humanName="Twice" name="TWICE" documentation="first"><field name="Bitmask">0:A</field><values><value code="1">One</value></values></param>
    </parameters>
    <parameters name="OTHER_">
      <param humanName="Twice again" name="TWICE" documentation="second"><field name="Bitmask">0:A,1:B</field><values><value code="2">Two</value></values></param>
    </parameters>
  </libraries>
</paramfile>
)";

} // namespace

// Checks the parameter documentation reader against a small XML document written to a temporary
// directory and against the XML files built into the program's resources. initTestCase has to run
// first, because it writes the document that most of the tests load through the shared path. Each
// test makes its own reader, nearly always with loaded(), then asks it for one parameter by name,
// vehicle type and value type and compares what comes back, so nothing one reader has stored
// reaches the next test. A slot ending in _data fills the rows that the slot of the same name
// without that ending runs through, one run per row.
class APMParameterMetaDataTest : public QObject
{
    Q_OBJECT

private:
    // Removes the directory and its files when the test object goes, so everything written by
    // writeFile stays readable for all the tests.
    QTemporaryDir _dir;
    // Set once by initTestCase and only read after that.
    QString       _fixturePath;

    // Hands over a new reader that has tried to read the file. Success is not reported here, so a
    // broken document gives a reader too, and the tests look at the log or the records. The
    // FactMetaData objects a reader returns are its QObject children, so a raw pointer to one is
    // valid only while the returned unique_ptr lives.
    std::unique_ptr<APMParameterMetaData> loaded(const QString& path)
    {
        auto metaData = std::make_unique<APMParameterMetaData>();
        metaData->loadParameterFactMetaDataFile(path);
        return metaData;
    }

    // Returns the full path of the new file, or an empty string if it cannot be opened, which
    // callers test with isEmpty(). The QFile closes and flushes as it goes out of scope on return,
    // so a reader opening the path afterwards finds the contents. A name used twice replaces the
    // earlier file.
    QString writeFile(const QString& name, const QByteArray& contents)
    {
        const QString path = _dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return QString();
        }
        file.write(contents);
        return path;
    }

private slots:
    // Qt Test calls this once before the other slots, and a failed check here keeps them from
    // running, so they can use the fixture path without testing it again.
    void initTestCase()
    {
        // The verbose reader log prints a line per field of thousands of parameters.
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false"));
        QVERIFY(_dir.isValid());
        _fixturePath = writeFile(QStringLiteral("fixture.xml"), fixture);
        QVERIFY(!_fixturePath.isEmpty());
    }

    void vehicleBlocksFiledByKind()
    {
        // The order of declaration matters. The three results are held by unique_ptr although the
        // reader is their QObject parent. Locals are destroyed in reverse order, so each result
        // goes first and takes itself off its parent's list of children. With the reader declared
        // last, it would delete them and the pointers would delete them again.
        auto metaData = loaded(_fixturePath);
        std::unique_ptr<FactMetaData> copter(metaData->getMetaDataForFact(QStringLiteral("SHARED_P"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat));
        std::unique_ptr<FactMetaData> sub(metaData->getMetaDataForFact(QStringLiteral("SHARED_P"), MAV_TYPE_SUBMARINE, FactMetaData::valueTypeFloat));
        std::unique_ptr<FactMetaData> plane(metaData->getMetaDataForFact(QStringLiteral("SHARED_P"), MAV_TYPE_FIXED_WING, FactMetaData::valueTypeFloat));
        QCOMPARE(copter->longDescription(), QStringLiteral("copter"));
        QCOMPARE(sub->longDescription(), QStringLiteral("sub"));
        // A kind without its own entry falls back on the library one.
        QCOMPARE(plane->longDescription(), QStringLiteral("library"));
        QCOMPARE(copter->parent(), metaData.get());
    }

    // Covers the very first param of the first block, with every attribute and field it has. The
    // name is looked up and returned without its "ArduSub:" prefix, the range "-100 0" gives the
    // bounds -100 and 0, and the category comes from the user attribute.
    void firstSubParameter()
    {
        auto metaData = loaded(_fixturePath);
        FactMetaData* depth = metaData->getMetaDataForFact(QStringLiteral("SURFACE_DEPTH"), MAV_TYPE_SUBMARINE, FactMetaData::valueTypeInt16);
        QCOMPARE(depth->name(), QStringLiteral("SURFACE_DEPTH"));
        QCOMPARE(depth->rawUnits(), QStringLiteral("cm"));
        QCOMPARE(depth->rawMin().toInt(), -100);
        QCOMPARE(depth->rawMax().toInt(), 0);
        QCOMPARE(depth->category(), QStringLiteral("Standard"));
        QCOMPARE(depth->shortDescription(), QStringLiteral("Depth"));
        QCOMPARE(depth->longDescription(), QStringLiteral("Depth long"));
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("name");
        // False marks a range text that the reader gives up on. The min and max of such a row are
        // fillers that ranges() does not compare.
        QTest::addColumn<bool>("bounded");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::newRow("blank")      << "SYSID_THISMAV" << true  << 1 << 255;
        QTest::newRow("to")         << "RANGE_TO"      << true  << 1 << 10;
        QTest::newRow("hyphen")     << "RANGE_HYPHEN"  << true  << 0 << 100;
        // Cut at its hyphens, "-10-10" falls into three pieces, the first one empty, and not into
        // two bounds as "0-100" does. The row below is alike: two blanks in "0  100" leave an
        // empty piece between the numbers. Both are expected to end up without bounds.
        QTest::newRow("negative")   << "RANGE_NEG"     << false << 0 << 0;
        QTest::newRow("two blanks") << "RANGE_TWO"     << false << 0 << 0;
    }

    void ranges()
    {
        QFETCH(QString, name);
        QFETCH(bool, bounded);
        QFETCH(int, min);
        QFETCH(int, max);
        auto metaData = loaded(_fixturePath);
        // SYSID_THISMAV stands in the ArduSub block and the other rows in the ArduCopter block, so
        // the vehicle type follows from the name. A new row from another block needs its own case
        // here.
        const MAV_TYPE type = name.startsWith(QLatin1String("SYSID")) ? MAV_TYPE_SUBMARINE : MAV_TYPE_QUADROTOR;
        FactMetaData* fact = metaData->getMetaDataForFact(name, type, FactMetaData::valueTypeInt32);
        if (bounded) {
            QCOMPARE(fact->rawMin().toInt(), min);
            QCOMPARE(fact->rawMax().toInt(), max);
        } else {
            // A parameter whose range was not understood keeps the full span of its value type,
            // here -2147483648 to 2147483647 for int32. Both sides are 64 bits wide because
            // QCOMPARE wants the same type on each side.
            QCOMPARE(fact->rawMin().toLongLong(), qint64(std::numeric_limits<int32_t>::min()));
            QCOMPARE(fact->rawMax().toLongLong(), qint64(std::numeric_limits<int32_t>::max()));
        }
    }

    void rangeFailureIsLogged()
    {
        // The capture starts before the load because the message has to come from reading the
        // file: this test asks for no parameter at all.
        LogCapture log;
        loaded(_fixturePath);
        QVERIFY(LogCapture::contains(QStringLiteral("something wrong with range, all three separators have failed")));
    }

    void enumerations()
    {
        auto metaData = loaded(_fixturePath);
        // ENUM_OUT has the range 0 to 10 and the codes 0 and 20. One code outside the range costs
        // the parameter its whole enumeration, so "Off" is gone too although 0 would fit.
        FactMetaData* outside = metaData->getMetaDataForFact(QStringLiteral("ENUM_OUT"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt8);
        QVERIFY(outside->enumValues().isEmpty());
        QVERIFY(outside->enumStrings().isEmpty());
        FactMetaData* inside = metaData->getMetaDataForFact(QStringLiteral("ENUM_OK"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt8);
        QCOMPARE(inside->enumStrings(), (QStringList{ "Off", "On", "Auto" }));
        QCOMPARE(inside->enumValues(), (QVariantList{ 0, 1, 2 }));
    }

    // An enumeration many times longer than the longest shipped ones (about
    // 115 values) is read whole, in document order, and in time that grows
    // with its length: the reader runs on the GUI thread while a vehicle's
    // parameters come in. The yardstick is a document as long with one value
    // to each of as many parameters (each parameter costs the reader more
    // than a value); an enumeration copied whole on every value takes some
    // fifty times longer than it.
    void longEnumerationReadInLinearTime()
    {
        constexpr int count = 3000;
        QByteArray longEnumeration = "<paramfile><vehicles><parameters name=\"ArduCopter\">"
                                     "<param humanName=\"Long\" name=\"ArduCopter:LONG_ENUM\" documentation=\"\"><values>";
        QByteArray manyParameters = "<paramfile><vehicles><parameters name=\"ArduCopter\">";
        for (int i = 0; i < count; i++) {
            // Both documents carry the same value elements, numbered 0 to 2999, so they differ
            // only in how many parameters share them.
            const QByteArray value = "<value code=\"" + QByteArray::number(i) + "\">Value " + QByteArray::number(i) + "</value>";
            longEnumeration += value;
            // The number in the name keeps the parameters apart. With one name for all, the reader
            // would meet a repeated parameter and not 3000 separate ones.
            manyParameters += "<param humanName=\"P\" name=\"ArduCopter:P" + QByteArray::number(i)
                              + "\" documentation=\"\"><values>" + value + "</values></param>";
        }
        longEnumeration += "</values></param></parameters></vehicles></paramfile>";
        manyParameters += "</parameters></vehicles></paramfile>";
        const QString longPath = writeFile(QStringLiteral("longEnumeration.xml"), longEnumeration);
        const QString manyPath = writeFile(QStringLiteral("manyParameters.xml"), manyParameters);
        QVERIFY(!longPath.isEmpty() && !manyPath.isEmpty());

        // The fastest of three reads of each: a busy machine slows a read,
        // never speeds one up.
        const auto fastestRead = [this](const QString& path) {
            // Starts at the largest value so that the first run always replaces it.
            qint64 fastest = std::numeric_limits<qint64>::max();
            for (int run = 0; run < 3; run++) {
                QElapsedTimer timer;
                timer.start();
                auto metaData = loaded(path);
                // The time is taken while the reader still exists, so making it and loading the
                // file count, but destroying it at the end of the loop body does not.
                fastest = qMin(fastest, timer.nsecsElapsed());
            }
            return fastest;
        };
        const qint64 longNsecs = fastestRead(longPath);
        const qint64 manyNsecs = fastestRead(manyPath);
        // A limit relative to the yardstick holds on slow and fast machines alike. If the many
        // parameters take 20 ms, the long enumeration may take 60 ms: room for noise, yet far
        // below what copying the list on every value would need. The message turns nanoseconds
        // into milliseconds by dividing by 1e6.
        QVERIFY2(longNsecs <= 3 * manyNsecs,
                 qPrintable(QStringLiteral("%1 values of one parameter: %2 ms; %1 parameters of one value: %3 ms")
                                .arg(count).arg(longNsecs / 1e6, 0, 'f', 1).arg(manyNsecs / 1e6, 0, 'f', 1)));

        // Loads once more outside the timing, to show that the quick read was also complete: 3000
        // strings, from "Value 0" to "Value 2999".
        auto metaData = loaded(longPath);
        FactMetaData* fact = metaData->getMetaDataForFact(QStringLiteral("LONG_ENUM"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeUint32);
        QCOMPARE(fact->enumStrings().count(), count);
        QCOMPARE(fact->enumStrings().first(), QStringLiteral("Value 0"));
        QCOMPARE(fact->enumStrings().last(), QStringLiteral("Value %1").arg(count - 1));
        QCOMPARE(fact->enumValues().last().toInt(), count - 1);
    }

    void bitmasks_data()
    {
        QTest::addColumn<QString>("name");
        // The value type travels as an int, so the column needs no registration of the enum with
        // Qt's meta-type system. bitmasks() casts it back.
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("strings");
        // The document gives bit numbers and the metadata holds the bit's value, 1 shifted left by
        // the number: bits 0, 1 and 2 become 1, 2 and 4.
        QTest::newRow("uint32")         << "BITS"       << int(FactMetaData::valueTypeUint32) << QVariantList{ 1u, 2u, 4u }
                                        << QStringList{ "Roll", "Pitch", "Yaw" };
        // Bit 7 has the value 128, which a signed byte cannot hold as a positive number. The same
        // bit pattern read as int8 is -128.
        QTest::newRow("int8 bit 7")     << "BITS_HIGH"  << int(FactMetaData::valueTypeInt8) << QVariantList{ -128 } << QStringList{ "Top" };
        // The text "0:Roll,1:Pitch," ends in a comma, which leaves an empty last entry. The
        // expected result is no bitmask at all, not the two good entries alone.
        QTest::newRow("trailing comma") << "BITS_COMMA" << int(FactMetaData::valueTypeUint32) << QVariantList{} << QStringList{};
        // The same BITS entry as in the first row: a float has no bits to name, so its mask is
        // left out whatever the document says.
        QTest::newRow("float")          << "BITS"       << int(FactMetaData::valueTypeFloat) << QVariantList{} << QStringList{};
    }

    void bitmasks()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, strings);
        auto metaData = loaded(_fixturePath);
        FactMetaData* fact = metaData->getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::ValueType_t(type));
        QCOMPARE(fact->bitmaskStrings(), strings);
        // The counts are compared first because a failed QCOMPARE leaves the function, which keeps
        // the index in the loop below inside both lists. The values are then compared as 64-bit
        // numbers, so the type stored in each variant does not matter.
        QCOMPARE(fact->bitmaskValues().count(), values.count());
        for (int i = 0; i < values.count(); ++i) {
            QCOMPARE(fact->bitmaskValues().at(i).toLongLong(), values.at(i).toLongLong());
        }
    }

    void rebootIncrementAndDecimals()
    {
        auto metaData = loaded(_fixturePath);
        QVERIFY(metaData->getMetaDataForFact(QStringLiteral("REBOOT"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt8)->vehicleRebootRequired());
        // INCR has no RebootRequired field, and a missing field has to read as false.
        QVERIFY(!metaData->getMetaDataForFact(QStringLiteral("INCR"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat)->vehicleRebootRequired());
        // The document writes the increment as ".5", without a leading zero.
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("INCR"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat)->rawIncrement(), 0.5);

        // The fixture entry of this gain has no field for decimals, so the 6 comes from the reader
        // and not from the document. It applies to the float only: asked for as int32, the same
        // parameter keeps the default. The defaults are read from fresh FactMetaData objects, so
        // the test follows them if they change.
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("ATC_RAT_RLL_P"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat)->decimalPlaces(), 6);
        const int int32Decimals = FactMetaData(FactMetaData::valueTypeInt32).decimalPlaces();
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("ATC_RAT_RLL_P"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32)->decimalPlaces(), int32Decimals);
        const int floatDecimals = FactMetaData(FactMetaData::valueTypeFloat).decimalPlaces();
        // UNKNOWN_P is not in the fixture. It ends in _P and is a float like the gain above, yet
        // keeps the default decimals.
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("UNKNOWN_P"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat)->decimalPlaces(), floatDecimals);
    }

    void groups()
    {
        auto metaData = loaded(_fixturePath);
        // In the fixture SURFACE is the prefix of a single parameter, which lands in "Misc", while
        // SYSID has three and SERVO1 has five and these keep groups of their own. Take care when
        // adding or removing entries with these prefixes.
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("SURFACE_DEPTH"), MAV_TYPE_SUBMARINE, FactMetaData::valueTypeInt16)->group(), QStringLiteral("Misc"));
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("SYSID_MYGCS"), MAV_TYPE_SUBMARINE, FactMetaData::valueTypeInt16)->group(), QStringLiteral("SYSID"));
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("SERVO1_MIN"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt16)->group(), QStringLiteral("SERVO"));
        // The group is the part before the underscore without its closing digits, so "RC10_MIN"
        // gives "RC". A name with no underscore, such as "FORMAT", is its own group.
        QCOMPARE(APMParameterMetaData::groupFromParameterName(QStringLiteral("RC10_MIN")), QStringLiteral("RC"));
        QCOMPARE(APMParameterMetaData::groupFromParameterName(QStringLiteral("FORMAT")), QStringLiteral("FORMAT"));
    }

    void repeatedLibraryParameterMerges()
    {
        auto metaData = loaded(_fixturePath);
        // TWICE stands in both library blocks, and the rules differ by field. The description and
        // the enumeration come from the second entry, so "One" is gone, while the masks "0:A" and
        // "0:A,1:B" join to A and B.
        FactMetaData* twice = metaData->getMetaDataForFact(QStringLiteral("TWICE"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeUint8);
        QCOMPARE(twice->longDescription(), QStringLiteral("second"));
        QCOMPARE(twice->enumStrings(), QStringList{ "Two" });      // the later values replace
        // Bitmask pairs add up, a bit named again is listed once.
        QCOMPARE(twice->bitmaskStrings(), (QStringList{ "A", "B" }));
    }

    void roverBlockServesRovers()
    {
        auto metaData = loaded(_fixturePath);
        // One block in the document serves two vehicle types: ground rovers and surface boats both
        // have to find CRUISE_SPEED in it.
        for (MAV_TYPE type : { MAV_TYPE_GROUND_ROVER, MAV_TYPE_SURFACE_BOAT }) {
            FactMetaData* cruise = metaData->getMetaDataForFact(QStringLiteral("CRUISE_SPEED"), type, FactMetaData::valueTypeFloat);
            QCOMPARE(cruise->shortDescription(), QStringLiteral("Cruise"));
        }
        // SKIPPED stands in the block named "VEHICLE", which the reader passes over. The lookup
        // therefore gives the category that genericMetaData() expects for a name the document does
        // not hold.
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("SKIPPED"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat)->category(),
                 QStringLiteral("Advanced"));
    }

    void genericMetaData()
    {
        auto metaData = loaded(_fixturePath);
        // Created after the load, so the message it finds comes from the lookup and not from
        // reading the file.
        LogCapture log;
        // An unknown name still gives a usable object and not a null pointer. Its group is worked
        // out from the name alone: "NOPE9_THING" loses its digit and becomes "NOPE".
        FactMetaData* unknown = metaData->getMetaDataForFact(QStringLiteral("NOPE9_THING"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat);
        QCOMPARE(unknown->category(), QStringLiteral("Advanced"));
        QCOMPARE(unknown->group(), QStringLiteral("NOPE"));
        QVERIFY(LogCapture::contains(QStringLiteral("using generic metadata")));
    }

    void secondLoadReadsNothing()
    {
        // A reader takes one load only, even when that load failed. The empty file brings an XML
        // error, and the fixture loaded after it adds nothing, so ENUM_OK gets the generic
        // category. Reading another file takes a new reader, which is why loaded() makes one each
        // time.
        APMParameterMetaData metaData;
        const QString empty = writeFile(QStringLiteral("empty.xml"), QByteArray());
        {
            LogCapture log;
            metaData.loadParameterFactMetaDataFile(empty);
            QVERIFY(LogCapture::contains(QStringLiteral("Badly formed XML, reading failed: ")));
        }
        metaData.loadParameterFactMetaDataFile(_fixturePath);
        QCOMPARE(metaData.getMetaDataForFact(QStringLiteral("ENUM_OK"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt8)->category(),
                 QStringLiteral("Advanced"));
    }

    void structuralErrorKeepsEarlierRecords()
    {
        // This document is well-formed XML, but its second param has no name. Reading stops there:
        // GOOD, read before the error, stays available, while LATE, which follows it, is never
        // reached and gets generic metadata.
        const QString path = writeFile(QStringLiteral("broken.xml"),
            "<paramfile><vehicles><parameters name=\"ArduCopter\"><param name=\"ArduCopter:GOOD\" humanName=\"Good\"/>"
            "<param humanName=\"no name\"/><param name=\"ArduCopter:LATE\" humanName=\"Late\"/></parameters></vehicles></paramfile>");
        LogCapture log;
        auto metaData = loaded(path);
        QVERIFY(LogCapture::contains(QStringLiteral("Badly formed XML, parameter attribute name missing")));
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("GOOD"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt8)->shortDescription(),
                 QStringLiteral("Good"));
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("LATE"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt8)->category(),
                 QStringLiteral("Advanced"));
    }

    void versionFromFileName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::newRow("copter 4.0")  << "APMParameterFactMetaData.Copter.4.0.xml"  << 0  << 0;
        QTest::newRow("copter 3.6")  << "APMParameterFactMetaData.Copter.3.6.xml"  << 6  << 0;
        QTest::newRow("plane 3.10")  << "APMParameterFactMetaData.Plane.3.10.xml"  << -1 << -1;
        QTest::newRow("no version")  << "APMParameterFactMetaData.xml"             << -1 << -1;
    }

    void versionFromFileName()
    {
        QFETCH(QString, file);
        QFETCH(int, major);
        QFETCH(int, minor);
        // No row expects 42, so the comparisons show that the function writes both results itself,
        // also when it finds no version and has to give -1.
        int gotMajor = 42, gotMinor = 42;
        if (major < 0) {
            // Has to be set up before the call that warns. The text must match in full, including
            // the quotation marks around it, and Qt Test fails the row if the warning does not
            // come, so this also proves that a warning is given.
            QTest::ignoreMessage(QtWarningMsg,
                qPrintable(QStringLiteral("\"Unable to parse version from parameter meta data file name: '%1'\"").arg(file)));
        }
        APMParameterMetaData::getParameterMetaDataVersionInfo(file, gotMajor, gotMinor);
        QCOMPARE(gotMajor, major);
        QCOMPARE(gotMinor, minor);
    }

    void categoriesByVehicleType_data()
    {
        // The types are plain MAV_TYPE numbers and not enum names, which lets the rows go outside
        // the enumeration. A ground station (6), -1 and 200 all have to give an empty category.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("category");
        QTest::newRow("fixed wing") << 1  << "ArduPlane";
        QTest::newRow("vtol 19")    << 19 << "ArduPlane";
        QTest::newRow("vtol 25")    << 25 << "ArduPlane";
        QTest::newRow("quad")       << 2  << "ArduCopter";
        QTest::newRow("heli")       << 4  << "ArduCopter";
        QTest::newRow("tri")        << 15 << "ArduCopter";
        QTest::newRow("tracker")    << 5  << "Antenna Tracker";
        QTest::newRow("rover")      << 10 << "APMrover2";
        QTest::newRow("boat")       << 11 << "APMrover2";
        QTest::newRow("sub")        << 12 << "ArduSub";
        QTest::newRow("gcs")        << 6  << "";
        QTest::newRow("unknown")    << -1 << "";
        QTest::newRow("byte 200")   << 200 << "";
    }

    void categoriesByVehicleType()
    {
        QFETCH(int, type);
        QFETCH(QString, category);
        QCOMPARE(APMParameterMetaData::categoryForVehicleType(type), category);
    }

    // Every shipped file loads, and its own vehicle block serves its kind.
    void shippedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        // The leading ":/" makes these Qt resources, found only if they were built into the test.
        // The version lists below are written by hand, so a newly added file is not tested until
        // its version joins its list. The parameter named in a row has to exist in every version
        // of that list.
        const QString prefix = QStringLiteral(":/FirmwarePlugin/APM/APMParameterFactMetaData.");
        for (const char* version : { "3.5", "3.6", "3.7", "4.0" }) {
            QTest::newRow(qPrintable(QStringLiteral("Copter %1").arg(version))) << prefix + "Copter." + version + ".xml" << 2 << "PILOT_THR_FILT";
        }
        for (const char* version : { "3.8", "3.9", "3.10", "4.0" }) {
            QTest::newRow(qPrintable(QStringLiteral("Plane %1").arg(version))) << prefix + "Plane." + version + ".xml" << 1 << "STICK_MIXING";
        }
        for (const char* version : { "3.4", "3.5", "3.6", "4.0" }) {
            QTest::newRow(qPrintable(QStringLiteral("Rover %1").arg(version))) << prefix + "Rover." + version + ".xml" << 10 << "CRUISE_SPEED";
        }
        for (const char* version : { "3.4", "3.5", "3.6", "4.0" }) {
            QTest::newRow(qPrintable(QStringLiteral("Sub %1").arg(version))) << prefix + "Sub." + version + ".xml" << 12 << "SURFACE_DEPTH";
        }
    }

    void shippedFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, type);
        QFETCH(QString, name);
        LogCapture log;
        auto metaData = loaded(file);
        // The captured text is the common beginning of the reader's errors, such as a failed parse
        // or a missing name, so one check covers them.
        QVERIFY2(!LogCapture::contains(QStringLiteral("Badly formed XML")), qPrintable(file));
        FactMetaData* fact = metaData->getMetaDataForFact(name, type, FactMetaData::valueTypeFloat);
        QVERIFY2(!fact->shortDescription().isEmpty(), qPrintable(name));
        // "Advanced" may come from the file itself or from generic metadata, so the category alone
        // does not show that the entry was found. With that category, a long description is asked
        // for as well.
        QVERIFY2(fact->category() != QLatin1String("Advanced") || !fact->longDescription().isEmpty(), qPrintable(name));
    }

    // The parameter files come with their licence and a readme in the same resource folder. This
    // fails if either is dropped from the resources.
    void shippedLicenceTexts()
    {
        QFile licence(QStringLiteral(":/FirmwarePlugin/APM/ParameterMetaData.LICENSE"));
        QVERIFY(licence.open(QIODevice::ReadOnly));
        QVERIFY(licence.readAll().contains("GNU GENERAL PUBLIC LICENSE"));
        QVERIFY(QFile::exists(QStringLiteral(":/FirmwarePlugin/APM/ParameterMetaData.README.md")));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included after
// the class because a Q_OBJECT class defined in a source file needs its generated code compiled in
// the same unit.
QTEST_GUILESS_MAIN(APMParameterMetaDataTest)
#include "APMParameterMetaDataTest.moc"
