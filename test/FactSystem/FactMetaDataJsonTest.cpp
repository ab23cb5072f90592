/*
 * Checks how fact metadata is built from JSON: from a whole file, from an array of fact objects
 * and from one object alone. The error tests are table driven: a slot ending in _data fills the
 * rows, and the slot of the same name runs once for each row. Expected warnings are registered
 * before the load that triggers them, because Qt Test matches them as they are printed and fails
 * the test if one does not come. Loaded metadata is a child of a QObject owner, in most tests a
 * local one, so it is freed with the owner and the owner's child count shows what a load left
 * behind.
 */
#include "FactMetaData.h"
#include "SharedFactMetaData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Stops the run on malformed text, so that a typing error in a test row is not mistaken for a
// loader result. Valid JSON that is not an array gives an empty array.
QJsonArray parseArray(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qFatal("Bad test JSON: %s", qPrintable(error.errorString()));
    }
    return doc.array();
}

// One fact object, loaded on its own.
FactMetaData* loadOne(const QString& json, QObject* parent)
{
    // The define map is empty, so no text in the object can be replaced by a define. The parse
    // result is not checked here: malformed text arrives at the loader as an empty object.
    return FactMetaData::createFromJsonObject(QJsonDocument::fromJson(json.toUtf8()).object(), FactMetaData::DefineMap_t(), parent);
}

} // namespace

// The private slots are the test functions, which Qt Test finds through the meta object. Except
// for the temporary directory they share no members, so each one can be run alone.
class FactMetaDataJsonTest : public QObject
{
    Q_OBJECT

private slots:
    void realisticFile();
    void mapWithoutOwner();
    void headerErrors_data();
    void headerErrors();
    void factObjectErrors_data();
    void factObjectErrors();
    void entries_data();
    void entries();
    void defaultsAndLimits();

private:
    // Holds the files written by headerErrors() and removes them when the test object is
    // destroyed.
    QTemporaryDir _dir;
};

void FactMetaDataJsonTest::realisticFile()
{
    // Declared before the map, which holds plain pointers: the metadata is deleted with this
    // owner, not with the map.
    QObject owner;
    const FactMetaData::NameToMetaDataMap_t map = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/Test.FactMetaData.json"), &owner);
    // Compares the complete key list in the map's sorted order, so a missing fact and an
    // unexpected one both fail. A fact added to the resource must be added here and to the count
    // in mapWithoutOwner().
    QCOMPARE(map.keys(), QStringList({ "altitude", "empty", "firmwareType", "flags", "heading", "mode", "streamRateRawSensors", "voltage" }));
    for (FactMetaData* metaData : map) {
        QCOMPARE(metaData->parent(), &owner);
    }

    // Defines: texts and values come from the define section.
    const FactMetaData* streamRate = map["streamRateRawSensors"];
    QCOMPARE(streamRate->type(), FactMetaData::valueTypeInt32);
    QCOMPARE(streamRate->enumStrings(), QStringList({ "Disabled", "Unchanged", "1 Hz", "2 Hz" }));
    // Strings and values belong together by index and need not be sorted: "Unchanged" is -1, which
    // is also the default checked below.
    QCOMPARE(streamRate->enumValues(), QVariantList({ 0, -1, 1, 2 }));
    QCOMPARE(streamRate->rawDefaultValue(), QVariant(-1));

    const FactMetaData* altitude = map["altitude"];
    QCOMPARE(altitude->type(), FactMetaData::valueTypeDouble);
    QCOMPARE(altitude->shortDescription(), QStringLiteral("Altitude"));
    QCOMPARE(altitude->longDescription(), QStringLiteral("Altitude above home"));
    QCOMPARE(altitude->rawUnits(), QStringLiteral("m"));
    QCOMPARE(altitude->cookedUnits(), QStringLiteral("m"));
    QCOMPARE(altitude->decimalPlaces(), 1);
    QCOMPARE(altitude->rawMin(), QVariant(-100.0));
    QCOMPARE(altitude->rawMax(), QVariant(5000.0));
    // The file gives its own minimum of -100, so the metadata must not report the type's limit.
    QVERIFY(!altitude->minIsDefaultForType());
    QCOMPARE(altitude->rawDefaultValue(), QVariant(50.0));
    QCOMPARE(altitude->rawIncrement(), 0.5);
    QCOMPARE(altitude->category(), QStringLiteral("Flight"));
    QCOMPARE(altitude->group(), QStringLiteral("Plan"));
    QVERIFY(altitude->vntRebootRequired());
    QVERIFY(altitude->hasControl());
    QVERIFY(!altitude->readOnly());

    // Entries keep identity translators whatever the units.
    const FactMetaData* firmwareType = map["firmwareType"];
    QCOMPARE(firmwareType->enumStrings(), QStringList({ "ArduPilot", "PX4 Pro", "Mavlink Generic" }));
    QCOMPARE(firmwareType->enumValues(), QVariantList({ 3u, 12u, 0u }));
    // QVariant equality converts between numeric types, so 3 and 3u would compare equal above.
    // Only this line proves that the values were converted to the fact's unsigned type.
    QCOMPARE(firmwareType->enumValues().first().userType(), int(QMetaType::UInt));
    QCOMPARE(firmwareType->cookedUnits(), QStringLiteral("m/s"));
    QCOMPARE(firmwareType->rawDefaultValue(), QVariant(12u));

    const FactMetaData* flags = map["flags"];
    QCOMPARE(flags->bitmaskStrings(), QStringList({ "Bit 0", "Bit 3" }));
    // The values are bit positions, not masks: "Bit 3" has 3, not 8. They are expected as doubles,
    // the number type of JSON.
    QCOMPARE(flags->bitmaskValues(), QVariantList({ 0.0, 3.0 }));
    QVERIFY(flags->enumStrings().isEmpty());

    // "values" wins over "enumStrings".
    const FactMetaData* mode = map["mode"];
    QCOMPARE(mode->enumStrings(), QStringList({ "Manual", "Auto" }));
    QCOMPARE(mode->enumValues(), QVariantList({ 0u, 4u }));

    const FactMetaData* heading = map["heading"];
    QCOMPARE(heading->cookedUnits(), QStringLiteral("deg"));
    QVERIFY(heading->volatileValue());
    QVERIFY(heading->readOnly());
    QVERIFY(!heading->hasControl());
    QCOMPARE(heading->category(), QStringLiteral("Other"));
    QCOMPARE(heading->group(), QStringLiteral("Misc"));

    const FactMetaData* voltage = map["voltage"];
    QVERIFY(voltage->defaultValueAvailable());
    // NaN is not equal to itself, so QCOMPARE against a NaN variant would fail. The line before
    // shows that a NaN default still counts as available.
    QVERIFY(std::isnan(voltage->rawDefaultValue().toDouble()));

    // A define that is not a text reads as an empty one; a later member of the same name wins.
    FactMetaData::DefineMap_t defines;
    // Both calls fill the same map. The first gives A the text "x,y", the second replaces it with
    // "z" and leaves B in place.
    FactMetaData::loadJsonDefines(QJsonDocument::fromJson(R"({ "A": "x,y", "B": 5 })").object(), defines);
    FactMetaData::loadJsonDefines(QJsonDocument::fromJson(R"({ "A": "z" })").object(), defines);
    // The keys carry a prefix that the JSON object does not have, so the loader adds it.
    QCOMPARE(defines.value("Vnt.MetaData.Defines.A"), QStringLiteral("z"));
    // Needed besides the next check, since value() also gives an empty string for a key that is
    // absent.
    QVERIFY(defines.contains("Vnt.MetaData.Defines.B"));
    QCOMPARE(defines.value("Vnt.MetaData.Defines.B"), QString());

    const FactMetaData* empty = map["empty"];
    QCOMPARE(empty->decimalPlaces(), 0);
    QVERIFY(!empty->defaultValueAvailable());
    // NaN stands for "no increment", so callers have to test with isnan, not compare with zero.
    QVERIFY(std::isnan(empty->rawIncrement()));
}

// Maps loaded without an owner are kept in statics for the whole run: they
// belong to the shared owner, which deletes them at exit, and not to nobody.
void FactMetaDataJsonTest::mapWithoutOwner()
{
    // Asked for on the test's main thread; the last part of this test asks again from another one.
    QObject* shared = sharedFactMetaDataOwner();
    QVERIFY(shared);
    const FactMetaData::NameToMetaDataMap_t map = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/Test.FactMetaData.json"), nullptr);
    // The same eight facts as in realisticFile().
    QCOMPARE(map.count(), 8);
    for (FactMetaData* metaData : map) {
        QCOMPARE(metaData->parent(), shared);
    }

    // Off the owner's thread nothing can be handed to it.
    QObject* offThread = shared;
    // offThread starts as the shared owner, so the final check can only pass if the thread really
    // ran and stored null. The caller owns a thread made by QThread::create, hence the unique_ptr.
    std::unique_ptr<QThread> thread(QThread::create([&offThread] { offThread = sharedFactMetaDataOwner(); }));
    thread->start();
    // Waiting for the end of the thread also makes its write to offThread visible here, so the
    // plain pointer needs no lock.
    QVERIFY(thread->wait(kVntWaitMs));
    // The cast gives both arguments the same type, which the QCOMPARE template needs.
    QCOMPARE(offThread, static_cast<QObject*>(nullptr));
}

// Each row breaks one thing about the file or its top level. Messages with "Internal Error"
// concern opening, parsing and the file header; those with "Json document incorrect format"
// concern the sections inside.
void FactMetaDataJsonTest::headerErrors_data()
{
    QTest::addColumn<QString>("content");   // empty: the file does not exist
    QTest::addColumn<QString>("warning");

    // A valid facts section, put in wherever the fault lies elsewhere, so that the expected
    // warning has a single cause.
    const QString facts = QStringLiteral("\"Vnt.MetaData.Facts\": [ { \"name\": \"a\", \"type\": \"uint8\" } ]");

    // Version 1 is the only one accepted: 2 is refused as too new and 0, in the next row, as too
    // old.
    QTest::newRow("version 2")   << QString("{ \"fileType\": \"FactMetaData\", \"version\": 2, %1 }").arg(facts)
                                 << "^Internal Error: .*File version 2 is newer than current supported version 1";
    QTest::newRow("version 0")   << QString("{ \"fileType\": \"FactMetaData\", \"version\": 0, %1 }").arg(facts)
                                 << "^Internal Error: .*File version 0 is no longer supported";
    QTest::newRow("file type")   << QString("{ \"fileType\": \"MavCmdInfo\", \"version\": 1, %1 }").arg(facts)
                                 << "^Internal Error: .*Incorrect file type key expected:FactMetaData actual:MavCmdInfo";
    QTest::newRow("no version")  << QString("{ \"fileType\": \"FactMetaData\", %1 }").arg(facts)
                                 << "^Internal Error: .*The following required keys are missing: version";
    // The text breaks off after the key, so parsing fails before any key can be checked.
    QTest::newRow("not json")    << QString("{ \"fileType\": ")
                                 << "^Internal Error: Unable to parse json file";
    // The empty content makes headerErrors() skip writing, so the path points to nothing.
    QTest::newRow("no file")     << QString()
                                 << "^Internal Error: Unable to open file";
    QTest::newRow("no facts")    << QString("{ \"fileType\": \"FactMetaData\", \"version\": 1 }")
                                 << "^Json document incorrect format: The following required keys are missing: Vnt.MetaData.Facts";
    // The end of the message reads key, type found, type expected: an Object was given where an
    // Array is needed. The next row has the reverse case.
    QTest::newRow("facts type")  << QString("{ \"fileType\": \"FactMetaData\", \"version\": 1, \"Vnt.MetaData.Facts\": {} }")
                                 << "^Json document incorrect format: Incorrect value type - key:type:expected Vnt.MetaData.Facts:Object:Array";
    QTest::newRow("defines type") << QString("{ \"fileType\": \"FactMetaData\", \"version\": 1, \"Vnt.MetaData.Defines\": [], %1 }").arg(facts)
                                 << "^Json document incorrect format: Incorrect value type - key:type:expected Vnt.MetaData.Defines:Array:Object";
}

void FactMetaDataJsonTest::headerErrors()
{
    QFETCH(QString, content);
    QFETCH(QString, warning);

    QVERIFY(_dir.isValid());
    // The row's name becomes the file name, with spaces replaced ("version 2" gives
    // version_2.FactMetaData.json). Rows therefore never read each other's files, and row names
    // must stay unique.
    const QString path = _dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".FactMetaData.json");
    if (!content.isEmpty()) {
        // The file object lives only in this block; its destructor flushes and closes the file
        // before the loader opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
    }

    QObject owner;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(FactMetaData::createMapFromJsonFile(path, &owner).isEmpty());
    // A refused file must leave no metadata behind on the owner, not merely return an empty map.
    QVERIFY(owner.children().isEmpty());
}

// The rows show two kinds of failure. An array element that is no object is skipped, while an
// object that fails validation still yields an entry, with an empty name and type uint32.
void FactMetaDataJsonTest::factObjectErrors_data()
{
    QTest::addColumn<QString>("facts");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("firstType");   // type of the first map entry

    QTest::newRow("duplicate: first wins")
        << R"([ { "name": "a", "type": "uint8" }, { "name": "a", "type": "double" } ])"
        << QStringList({ "^Duplicate fact name: \"a\"" }) << QStringList({ "a" }) << int(FactMetaData::valueTypeUint8);
    // Index 0 is dropped with a warning and loading goes on, so the int16 fact after it is still
    // found.
    QTest::newRow("element not object")
        << R"([ 5, { "name": "a", "type": "int16" } ])"
        << QStringList({ "^JsonValue at index 0 not an object$" }) << QStringList({ "a" }) << int(FactMetaData::valueTypeInt16);
    QTest::newRow("unknown type")
        << R"([ { "name": "a", "type": "int" } ])"
        << QStringList({ "^Unknown type \"int\"" }) << QStringList({ "" }) << int(FactMetaData::valueTypeUint32);
    QTest::newRow("missing name")
        << R"([ { "type": "double" } ])"
        << QStringList({ "The following required keys are missing: name" }) << QStringList({ "" }) << int(FactMetaData::valueTypeUint32);
    // "min" is given as the text "0" where a number is required. This fails the whole object, so
    // even its valid name "a" is lost.
    QTest::newRow("wrong key type")
        << R"([ { "name": "a", "type": "uint8", "min": "0" } ])"
        << QStringList({ "Incorrect value type - key:type:expected min:String:Double" }) << QStringList({ "" }) << int(FactMetaData::valueTypeUint32);
    // Both objects fail and both get the empty name, so the second is also a duplicate of the
    // first: three warnings, but one entry.
    QTest::newRow("two bad objects")
        << R"([ { "name": "a", "type": "int" }, { "type": "uint8" } ])"
        << QStringList({ "^Unknown type", "missing: name", "^Duplicate fact name: \"\"" }) << QStringList({ "" }) << int(FactMetaData::valueTypeUint32);
}

void FactMetaDataJsonTest::factObjectErrors()
{
    QFETCH(QString, facts);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, names);
    QFETCH(int, firstType);

    for (const QString& warning : warnings) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    }
    QObject owner;
    const FactMetaData::NameToMetaDataMap_t map = FactMetaData::createMapFromJsonArray(parseArray(facts), FactMetaData::DefineMap_t(), &owner);
    QCOMPARE(map.keys(), names);
    // first() is the entry with the smallest key; each row expects exactly one name, so it is the
    // entry in question.
    QCOMPARE(int(map.first()->type()), firstType);
    // Counts the owner's children, because a duplicate that was only left out of the map would
    // stay allocated until the owner goes.
    QCOMPARE(owner.children().count(), names.count());  // the dropped duplicates are gone
}

// Faults in the enum or bitmask lists of a single fact. They cost the list or a part of it, never
// the fact itself.
void FactMetaDataJsonTest::entries_data()
{
    QTest::addColumn<QString>("fact");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QStringList>("enumStrings");
    QTest::addColumn<QVariantList>("enumValues");
    QTest::addColumn<QStringList>("bitmaskStrings");

    // Three strings against two values: no pairing can be trusted, so both lists stay empty.
    QTest::newRow("count mismatch")
        << R"({ "name": "a", "type": "uint8", "enumStrings": "x,y,z", "enumValues": "1,2" })"
        << "^FactMetaData::createFromJsonObject _parseEnum for a failed. Enum strings/values count mismatch - strings:values 3:2$"
        << QStringList() << QVariantList() << QStringList();
    // The empty part goes before the counts are compared, so "x,,y" is two strings for two values
    // and no warning is expected.
    QTest::newRow("empty part dropped")
        << R"({ "name": "a", "type": "uint8", "enumStrings": "x,,y", "enumValues": "1,2" })"
        << QString() << QStringList({ "x", "y" }) << QVariantList({ 1u, 2u }) << QStringList();
    // 300 does not fit a uint8, and only that pair is dropped; x with 1 stays. The parentheses are
    // escaped because the text is used as a regular expression.
    QTest::newRow("value out of range")
        << R"({ "name": "a", "type": "uint8", "enumStrings": "x,y", "enumValues": "1,300" })"
        << "^FactMetaData::createFromJsonObject convertAndValidateRaw on enum value for \"a\" failed.  type: 0  value: QVariant\\(QString, \"300\"\\)  error: \"Value must be within 0 and 255\""
        << QStringList({ "x" }) << QVariantList({ 1u }) << QStringList();
    // Unlike the pair out of range above, one bad element here discards the whole list, including
    // the valid "x" before it.
    QTest::newRow("values not object")
        << R"({ "name": "a", "type": "uint8", "values": [ { "description": "x", "value": 1 }, 5 ] })"
        << "_parseValueDescriptionArray for a failed. Value at index 1 in \"values\" array is not an object.$"
        << QStringList() << QVariantList() << QStringList();
    QTest::newRow("values invalid")
        << R"({ "name": "a", "type": "uint8", "values": [ { "description": "x" } ] })"
        << "_parseValueDescriptionArray for a failed. Object at index 0 in \"values\" array failed validation 'The following required keys are missing: value'.$"
        << QStringList() << QVariantList() << QStringList();
    // "values" takes precedence only when it can be parsed; after the failure the older pair of
    // keys is read, giving x with 7.
    QTest::newRow("bad values fall through to enum")
        << R"({ "name": "a", "type": "uint8", "values": [ 5 ], "enumStrings": "x", "enumValues": "7" })"
        << "_parseValueDescriptionArray for a failed."
        << QStringList({ "x" }) << QVariantList({ 7u }) << QStringList();
    // The index is a text instead of a number, so validation of the element fails and no bitmask
    // is set.
    QTest::newRow("bitmask invalid")
        << R"({ "name": "a", "type": "uint8", "bitmask": [ { "description": "b", "index": "1" } ] })"
        << "_parseBitmaskArray for a failed. Object at index 0 in \"bitmask\" array failed validation"
        << QStringList() << QVariantList() << QStringList();
    QTest::newRow("bitmask")
        << R"({ "name": "a", "type": "uint8", "bitmask": [ { "description": "b0", "index": 0 }, { "description": "b5", "index": 5 } ] })"
        << QString() << QStringList() << QVariantList() << QStringList({ "b0", "b5" });
}

void FactMetaDataJsonTest::entries()
{
    QFETCH(QString, fact);
    QFETCH(QString, warning);
    QFETCH(QStringList, enumStrings);
    QFETCH(QVariantList, enumValues);
    QFETCH(QStringList, bitmaskStrings);

    // An empty pattern means that the row expects no warning; registering it would make the test
    // wait for a message that never comes.
    if (!warning.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    }
    QObject       owner;
    FactMetaData* metaData = loadOne(fact, &owner);
    // The name survives a bad list, whereas an object that fails validation in factObjectErrors()
    // loses it.
    QCOMPARE(metaData->name(), QStringLiteral("a"));
    QCOMPARE(metaData->enumStrings(), enumStrings);
    QCOMPARE(metaData->enumValues(), enumValues);
    QCOMPARE(metaData->bitmaskStrings(), bitmaskStrings);
}

void FactMetaDataJsonTest::defaultsAndLimits()
{
    QObject owner;

    // A null default is not rejected as a wrong key type; it fails later, at conversion, and the
    // fact is kept without a default.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Invalid default value, name: \"a\"  type: 4"));
    FactMetaData* nullUint = loadOne(R"({ "name": "a", "type": "uint32", "default": null })", &owner);
    QVERIFY(!nullUint->defaultValueAvailable());

    // The default is checked before "max" applies, so one above it stays.
    FactMetaData* aboveMax = loadOne(R"({ "name": "b", "type": "int32", "default": 150, "max": 100, "min": -5 })", &owner);
    QVERIFY(aboveMax->defaultValueAvailable());
    QCOMPARE(aboveMax->rawDefaultValue(), QVariant(150));
    QCOMPARE(aboveMax->rawMax(), QVariant(100));
    QCOMPARE(aboveMax->rawMin(), QVariant(-5));

    // Limits outside the type fall back to the type's own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Attempt to set min below allowable value for fact: c"));
    // The plain text form must match the whole message, while the regular expressions in this file
    // may match a part of it.
    QTest::ignoreMessage(QtWarningMsg, "Attempt to set max above allowable value");
    FactMetaData* wideLimits = loadOne(R"({ "name": "c", "type": "int8", "min": -1000, "max": 1000 })", &owner);
    // An int8 holds -128 to 127, so -1000 and 1000 are replaced by these ends, each with its own
    // warning.
    QCOMPARE(wideLimits->rawMin(), QVariant(-128));
    QCOMPARE(wideLimits->rawMax(), QVariant(127));

    // The null minimum and the text increment both pass the key check and are refused one by one,
    // so two warnings come from one object.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Invalid min value, name: \"d\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Invalid increment value, name: \"d\""));
    FactMetaData* nullMin = loadOne(R"({ "name": "d", "type": "float", "min": null, "increment": "x" })", &owner);
    // The refused minimum leaves the type's own limit in force, and the refused increment leaves
    // NaN.
    QVERIFY(nullMin->minIsDefaultForType());
    QVERIFY(std::isnan(nullMin->rawIncrement()));

    FactMetaData* text = loadOne(R"({ "name": "e", "type": "string", "default": "hello", "increment": 2 })", &owner);
    QCOMPARE(text->rawDefaultValue(), QVariant(QStringLiteral("hello")));
    // An increment is stored for a string fact as well, although the type is not numeric.
    QCOMPARE(text->rawIncrement(), 2.0);
}

// Creates a QCoreApplication without a GUI, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(FactMetaDataJsonTest)
#include "FactMetaDataJsonTest.moc"
