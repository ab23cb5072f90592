/*
 * Checks how device-data records become engine objects, by feeding hand-built 48-byte records
 * through a VehicleEngineManager and reading the results back as Qt properties. The helpers fill a
 * byte array, pack it into a MAVLink message and hand it to handleEngineMessage. An identity
 * record creates an engine for its type and id, and a status record then updates that engine, so a
 * test sends the identity first unless it checks what happens without one. Faults are followed
 * from a bit in a status byte to a string list on the engine and a coloured entry in its message
 * model. The message limit is checked on an engine built directly, without a manager.
 */
#include "QmlObjectListModel.h"
#include "VehicleEngine.h"
#include "VehicleEngineManager.h"
#include "VehicleEngineMsg.h"
#include "VntTestApp.h"

#include "mavlink_msg_morvik_device_data.h"

#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <array>

namespace {

using Bytes = std::array<uint8_t, 48>;

// Message 500 packed by the codec from a full 48-byte record.
mavlink_message_t packRecord(const Bytes& bytes)
{
    mavlink_message_t message;
    // The first five bytes travel as separate arguments and the rest as one array starting at byte
    // 5, so an offset in Bytes is the same offset the engine code decodes. 7 and 1 are the sending
    // system and component ids.
    mavlink_msg_morvik_device_data_pack(7, 1, &message, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes.data() + 5);
    return message;
}

// Builds the record that makes an engine known. The defaults give a production date of 2024-3-17
// and sequence number 42, which identityMakesOneEnginePerTypeAndId reads back.
mavlink_message_t identity(uint8_t type, uint8_t id, const char* code = "K26")
{
    Bytes b{};
    // Byte 0 selects the kind of record: 1 is an identity, 2 a status. Byte 2 is the engine id and
    // byte 4 its type in both kinds.
    b[0] = 1;
    b[2] = id;
    b[4] = type;
    // At most three characters are copied, to bytes 6 to 8. The test on code[i] stops at the
    // terminator, so "AB" leaves byte 8 zero and nothing is read past the string.
    for (int i = 0; i < 3 && code[i]; i++) {
        b[6 + i] = static_cast<uint8_t>(code[i]);
    }
    b[9] = 24;      // 2024
    b[10] = 3;
    b[11] = 17;
    b[12] = 42;
    return packRecord(b);
}

// A status record; faults holds the ten fault bytes 35..44.
Bytes statusBytes(uint8_t type, uint8_t id, uint8_t working = 0, std::array<uint8_t, 10> faults = {})
{
    Bytes b{};
    b[0] = 2;
    b[2] = id;
    b[4] = type;
    b[5] = working;
    for (int i = 0; i < 10; i++) {
        // Entry i lands at byte 35 + i. For type 26 that makes byte 34 + n hold fault word n, so
        // faults[8] is word 9 at byte 43.
        b[35 + i] = faults[static_cast<size_t>(i)];
    }
    return b;
}

// Stores the value low byte first, as the engine reads it: 4321 is 0x10E1, so offset 6 gets 0xE1
// and offset 7 gets 0x10. Writing byte by byte also works at odd offsets such as 23. The caller
// must keep offset + 1 below 48.
void put16(Bytes& b, int offset, uint16_t value)
{
    b[static_cast<size_t>(offset)] = static_cast<uint8_t>(value);
    b[static_cast<size_t>(offset + 1)] = static_cast<uint8_t>(value >> 8);
}

// Returns the texts in model order, oldest first. Texts from fault bits still carry their time
// stamp here, while sensor failures and texts passed straight to addEngineMsg have none, so only
// the fault bit tests need stripStamps.
QStringList messageTexts(VehicleEngine* engine)
{
    QStringList texts;
    for (int i = 0; i < engine->engineMsgModel()->count(); i++) {
        texts.append(engine->engineMsgModel()->value<VehicleEngineMsg*>(i)->msg());
    }
    return texts;
}

QStringList messageColors(VehicleEngine* engine)
{
    QStringList colors;
    for (int i = 0; i < engine->engineMsgModel()->count(); i++) {
        colors.append(engine->engineMsgModel()->value<VehicleEngineMsg*>(i)->color());
    }
    return colors;
}

// Message texts without their "[hh:mm:ss.zzz]: " stamps; false when a text lacks one.
bool stripStamps(QStringList& texts)
{
    // The pattern is anchored at the start, so the removal below takes just the leading stamp and
    // leaves later brackets or digits in the text alone.
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]: "));
    for (QString& text : texts) {
        if (!stamp.match(text).hasMatch()) {
            // Texts before this one have already been shortened, so after a false result the list
            // is a mix and should not be compared.
            return false;
        }
        text.remove(stamp);
    }
    return true;
}

} // namespace

// The vendor's engines made from device-data records packed by the codec.
class VehicleEngineTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots one after another. Each builds its own manager or engine, so no
    // test depends on what another left behind.
    void identityMakesOneEnginePerTypeAndId();
    void statusRecordsOfUnknownEnginesAndOtherDevicesAreDropped();
    void statusRecordFillsMeasurements();
    // Qt Test pairs a slot with the one of the same name plus _data, runs the data slot first, and
    // then calls the test once per row. Renaming one without the other breaks the pair.
    void workingStatusTexts_data();
    void workingStatusTexts();
    void faultDecoding_data();
    void faultDecoding();
    void wordsNineAndTenAnnounceChangesOnly();
    void failedSensorsOfType27RepeatInRed();
    void messagesKeepTheNewestSixty();
    void currentEngineIndexTakesOnlyExistingEngines();
    void objectsHandedToQmlStayWithCpp();
};

void VehicleEngineTest::identityMakesOneEnginePerTypeAndId()
{
    VehicleEngineManager manager(nullptr);
    manager.handleEngineMessage(nullptr, identity(26, 1, "AB"));
    manager.handleEngineMessage(nullptr, identity(26, 2));
    manager.handleEngineMessage(nullptr, identity(26, 1, "ZZZ"));   // known: keeps its first identity
    manager.handleEngineMessage(nullptr, identity(27, 1));
    // Four identities give three engines, because type 26 with id 1 came twice. Id 1 under type 27
    // is a separate engine, so neither number is a key by itself.
    QCOMPARE(manager.engines()->count(), 3);

    auto* first = manager.findEngine(26, 1);
    QVERIFY(first);
    QCOMPARE(manager.engines()->value<VehicleEngine*>(0), first);
    QCOMPARE(first->property("name").toString(), QStringLiteral("AB"));
    QCOMPARE(first->property("brand").toString(), QStringLiteral("AB"));
    QCOMPARE(first->property("componentID").toInt(), 26);
    QCOMPARE(first->property("productionDateYear").toString(), QStringLiteral("2024"));
    QCOMPARE(first->property("productionDateMonth").toString(), QStringLiteral("3"));
    QCOMPARE(first->property("productionDateDay").toString(), QStringLiteral("17"));
    QCOMPARE(first->property("productionSeq").toString(), QStringLiteral("42"));
    QCOMPARE(first->property("engineWorkingStatusStr").toString(), QStringLiteral("Stoped"));
    // Before any status record arrives the temperature holds -6000, a value outside what a signed
    // byte can carry, so it can't be mistaken for a measurement.
    QCOMPARE(first->property("cylinderTemp1").toDouble(), -6000.0);
    QCOMPARE(manager.findEngine(27, 1)->property("name").toString(), QStringLiteral("K26"));
    QVERIFY(!manager.findEngine(25, 1));

    // Status with id 2 updates only the second engine.
    Bytes b = statusBytes(26, 2, 3);
    put16(b, 6, 4321);
    manager.handleEngineMessage(nullptr, packRecord(b));
    QCOMPARE(manager.findEngine(26, 2)->property("motorRpm1").toInt(), 4321);
    QCOMPARE(first->property("motorRpm1").toInt(), 0);
}

void VehicleEngineTest::statusRecordsOfUnknownEnginesAndOtherDevicesAreDropped()
{
    VehicleEngineManager manager(nullptr);
    // A status record alone does not create an engine, even when its type is a known one; the
    // identity must have come first.
    manager.handleEngineMessage(nullptr, packRecord(statusBytes(26, 1, 3)));
    QCOMPARE(manager.engines()->count(), 0);

    manager.handleEngineMessage(nullptr, identity(139, 1));     // the fuel-cell pack, not an engine
    Bytes unknownKind = statusBytes(26, 1);
    // Only kinds 1 and 2 are used for engines here. Kind 3 must leave the list empty although its
    // type and id look valid.
    unknownKind[0] = 3;
    manager.handleEngineMessage(nullptr, packRecord(unknownKind));
    QCOMPARE(manager.engines()->count(), 0);

    // A payload shorter than 48 bytes reads as zeros beyond its end.
    mavlink_message_t shortMessage = identity(25, 4);
    // A length of 9 keeps bytes 0 to 8, so type and id survive but the year at byte 9 is cut off.
    // The buffer still holds 24 there, so a decoder that ignored len would report 2024 instead of
    // 2000 + 0. MAVLink 2 drops trailing zero bytes when sending, so short payloads are normal
    // input.
    shortMessage.len = 9;
    manager.handleEngineMessage(nullptr, shortMessage);
    QVERIFY(manager.findEngine(25, 4));
    QCOMPARE(manager.findEngine(25, 4)->property("productionDateYear").toString(), QStringLiteral("2000"));
}

void VehicleEngineTest::statusRecordFillsMeasurements()
{
    VehicleEngineManager manager(nullptr);
    manager.handleEngineMessage(nullptr, identity(26, 1));
    VehicleEngine* engine = manager.findEngine(26, 1);
    // The spy is attached after the identity, so it counts only what the status record and the
    // later property writes emit.
    QSignalSpy info(engine, &VehicleEngine::infoChanged);

    Bytes b = statusBytes(26, 1, 2);
    // The measurements below all differ, so two swapped offsets would show up as a failed
    // comparison.
    put16(b, 6, 6000);
    put16(b, 8, 480);
    put16(b, 10, 35);
    put16(b, 12, 12);
    put16(b, 14, 77);
    // Temperatures are signed bytes: -20 is stored as 236 and must come back as -20, just as -1 is
    // stored as 255 at byte 19.
    b[16] = static_cast<uint8_t>(-20);
    b[17] = 90;
    b[18] = 85;
    b[19] = static_cast<uint8_t>(-1);
    b[20] = 60;
    b[21] = 25;
    b[22] = 101;
    put16(b, 23, 0x1234);           // unaligned
    put16(b, 25, 512);
    // A 32-bit value, low byte first, which must read back as 0x12345678.
    b[27] = 0x78; b[28] = 0x56; b[29] = 0x34; b[30] = 0x12;
    put16(b, 31, 300);
    put16(b, 33, 400);
    manager.handleEngineMessage(nullptr, packRecord(b));

    // A whole status record announces itself once, not once per changed field.
    QCOMPARE(info.count(), 1);
    QCOMPARE(engine->property("motorRpm1").toInt(), 6000);
    QCOMPARE(engine->property("voltageOutput1").toDouble(), 480.0);
    QCOMPARE(engine->property("currentOutput1").toDouble(), 35.0);
    QCOMPARE(engine->property("batteryCurrent1").toDouble(), 12.0);
    QCOMPARE(engine->property("gasolineLevel").toDouble(), 77.0);
    QCOMPARE(engine->property("cylinderTemp1").toDouble(), -20.0);
    QCOMPARE(engine->property("cylinderTemp2").toDouble(), 90.0);
    QCOMPARE(engine->property("coolantTemperature1").toDouble(), 85.0);
    QCOMPARE(engine->property("coolantTemperature2").toDouble(), -1.0);
    QCOMPARE(engine->property("motorCoilTemperature").toDouble(), 60.0);
    QCOMPARE(engine->property("intakeAirTemperature").toDouble(), 25.0);
    QCOMPARE(engine->property("baro").toDouble(), 101.0);
    QCOMPARE(engine->property("instanFuelConsumption").toDouble(), double(0x1234));
    QCOMPARE(engine->property("throttlePosition").toDouble(), 512.0);
    QCOMPARE(engine->property("systemRumTime").toLongLong(), qlonglong(0x12345678));
    QCOMPARE(engine->property("remainingMaintenanceTime").toLongLong(), qlonglong(300));
    QCOMPARE(engine->property("remainingLockTime").toLongLong(), qlonglong(400));
    QCOMPARE(engine->property("engineWorkingStatusStr").toString(), QStringLiteral("Idle"));
    QCOMPARE(engine->workingStatus(), 2);

    // A write of an equal value is silent; a new one announces itself.
    QVERIFY(engine->setProperty("motorRpm1", 6000));
    QCOMPARE(info.count(), 1);
    QVERIFY(engine->setProperty("motorRpm2", 10));
    QCOMPARE(info.count(), 2);
}

void VehicleEngineTest::workingStatusTexts_data()
{
    QTest::addColumn<int>("type");
    // The codes of a row go to the same engine in order, and the text is checked after the last
    // one. This allows rows that depend on an earlier status.
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("text");

    QTest::newRow("26 stopped")     << 26 << QList<int>{0} << "Stoped";
    QTest::newRow("26 cranking")    << 26 << QList<int>{1} << "Cranking";
    QTest::newRow("26 idle")        << 26 << QList<int>{2} << "Idle";
    // Type 26 shows code 7 with the same text as code 3.
    QTest::newRow("26 7 is 3")      << 26 << QList<int>{7} << "Running";
    QTest::newRow("25 running")     << 25 << QList<int>{3} << "Running";
    // The codes mean different things by type: 2 is "Idle" for type 26 but "Running" here, and 3
    // is "Running" for type 25 but "Locked" for type 27.
    QTest::newRow("27 running")     << 27 << QList<int>{2} << "Running";
    QTest::newRow("27 locked")      << 27 << QList<int>{3} << "Locked";
    QTest::newRow("27 inhibit")     << 27 << QList<int>{4} << "Inhibit start";
    QTest::newRow("27 failure")     << 27 << QList<int>{255} << "engine failure";
    // Code 1 sets "Cranking"; code 9 has no text for type 27, so the earlier text must stay.
    QTest::newRow("27 other keeps") << 27 << QList<int>{1, 9} << "Cranking";
}

void VehicleEngineTest::workingStatusTexts()
{
    QFETCH(int, type);
    QFETCH(QList<int>, codes);
    QFETCH(QString, text);

    VehicleEngineManager manager(nullptr);
    manager.handleEngineMessage(nullptr, identity(static_cast<uint8_t>(type), 1));
    for (int code : codes) {
        manager.handleEngineMessage(nullptr, packRecord(statusBytes(static_cast<uint8_t>(type), 1, static_cast<uint8_t>(code))));
    }
    QCOMPARE(manager.findEngine(static_cast<uint8_t>(type), 1)->property("engineWorkingStatusStr").toString(), text);
}

void VehicleEngineTest::faultDecoding_data()
{
    QTest::addColumn<int>("type");
    // The same byte belongs to different words by type: byte 35 is word 1 for type 26, word 3 for
    // type 27 and word 7 for type 25.
    QTest::addColumn<int>("faultByte");     // offset 35..44
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("color");

    const QStringList none;
    // 0x28 sets bits 3 and 5, which gives two texts in rising bit order, in both the list and the
    // messages.
    QTest::newRow("26 word 2 0x28") << 26 << 36 << 0x28 << "fault2StringList"
        << QStringList{"Oil pump failure (excessive current)", "Fuel injector failure (excessive current)"}
        << QStringList{"Oil pump failure (excessive current)", "Fuel injector failure (excessive current)"} << "yellow";
    // 0x29 adds bit 0, which has no text. It still takes a place in the list, ahead of the others,
    // but produces no message.
    QTest::newRow("26 word 2 0x29 blank first") << 26 << 36 << 0x29 << "fault2StringList"
        << QStringList{"", "Oil pump failure (excessive current)", "Fuel injector failure (excessive current)"}
        << QStringList{"Oil pump failure (excessive current)", "Fuel injector failure (excessive current)"} << "yellow";
    QTest::newRow("26 word 2 blanks only") << 26 << 36 << 0x07 << "fault2StringList"
        << QStringList{"", "", ""} << none << "";
    QTest::newRow("26 word 4 bit 1 ignored") << 26 << 38 << 0x02 << "generalFault2StringList"
        << none << none << "";
    QTest::newRow("26 word 1 bits 0 and 7") << 26 << 35 << 0x81 << "faultStringList"
        << QStringList{"12V/7.4V/5.1V over limit", "Output voltage exceeds limit"}
        << QStringList{"12V/7.4V/5.1V over limit", "Output voltage exceeds limit"} << "yellow";
    QTest::newRow("26 word 6 bit 6") << 26 << 40 << 0x40 << "generalFault4StringList"
        << QStringList{"The oil pump is not installed (short circuit to ground)"}
        << QStringList{"The oil pump is not installed (short circuit to ground)"} << "yellow";
    QTest::newRow("26 word 7 red") << 26 << 41 << 0x04 << "abnormalAlarm1StringList"
        << QStringList{"Oil level is too low"} << QStringList{"Oil level is too low"} << "red";
    QTest::newRow("26 word 9 bit 4") << 26 << 43 << 0x10 << "abnormalAlarm3StringList"
        << QStringList{"Abnormal throttle opening"} << QStringList{"Abnormal throttle opening"} << "red";
    QTest::newRow("26 word 10 bit 7") << 26 << 44 << 0x80 << "abnormalAlarm4StringList"
        << QStringList{"12V voltage is too high"} << QStringList{"12V voltage is too high"} << "red";
    // For type 27 the upper four bits of this word are ignored, so 0xF0 gives neither list entries
    // nor messages.
    QTest::newRow("27 word 3 high bits") << 27 << 35 << 0xF0 << "generalFault1StringList"
        << none << none << "";
    QTest::newRow("27 word 3 bit 3") << 27 << 35 << 0x08 << "generalFault1StringList"
        << QStringList{"Ignition system failure"} << QStringList{"Ignition system failure"} << "yellow";
    // Some type 27 texts end in a live measurement. The 3 here, and the 7000 and -5 in the next
    // rows, are the values faultDecoding puts into the same record.
    QTest::newRow("27 word 7 oil value") << 27 << 36 << 0x04 << "abnormalAlarm1StringList"
        << QStringList{"Oil level too low(<5%) : 3"} << QStringList{"Oil level too low(<5%) : 3"} << "red";
    QTest::newRow("27 word 8 rpm value") << 27 << 37 << 0x10 << "abnormalAlarm2StringList"
        << QStringList{"RPM too high abnormal: 7000"} << QStringList{"RPM too high abnormal: 7000"} << "red";
    QTest::newRow("27 word 8 cylinder value") << 27 << 37 << 0x01 << "abnormalAlarm2StringList"
        << QStringList{"Cylinder temperature abnormal: -5"} << QStringList{"Cylinder temperature abnormal: -5"} << "red";
    QTest::newRow("25 word 7 nothing") << 25 << 35 << 0xFF << "abnormalAlarm1StringList"
        << none << none << "";
}

void VehicleEngineTest::faultDecoding()
{
    QFETCH(int, type);
    QFETCH(int, faultByte);
    QFETCH(int, value);
    QFETCH(QString, listName);
    QFETCH(QStringList, list);
    QFETCH(QStringList, messages);
    QFETCH(QString, color);

    const auto t = static_cast<uint8_t>(type);
    VehicleEngineManager manager(nullptr);
    manager.handleEngineMessage(nullptr, identity(t, 1));
    VehicleEngine* engine = manager.findEngine(t, 1);
    QSignalSpy faults(engine, &VehicleEngine::faultChanged);

    Bytes b = statusBytes(t, 1, 2);
    // These three values feed the type 27 texts that quote a reading, so changing one means
    // changing the matching row. Measurements must be decoded before the faults for the texts to
    // show them.
    put16(b, 6, 7000);          // motorRpm1
    put16(b, 14, 3);            // gasolineLevel
    b[16] = static_cast<uint8_t>(-5);    // cylinderTemp1
    b[static_cast<size_t>(faultByte)] = static_cast<uint8_t>(value);
    manager.handleEngineMessage(nullptr, packRecord(b));

    // faultChanged is expected for rows without any fault text too, so it signals a processed
    // record rather than a new fault.
    QVERIFY(faults.count() >= 1);
    QCOMPARE(engine->property(listName.toLatin1().constData()).toStringList(), list);
    QStringList texts = messageTexts(engine);
    QVERIFY(stripStamps(texts));
    QCOMPARE(texts, messages);
    // For rows without messages this loop does not run, so their colour column is never compared.
    for (const QString& c : messageColors(engine)) {
        QCOMPARE(c, color);
    }
}

void VehicleEngineTest::wordsNineAndTenAnnounceChangesOnly()
{
    VehicleEngineManager manager(nullptr);
    manager.handleEngineMessage(nullptr, identity(26, 1));
    VehicleEngine* engine = manager.findEngine(26, 1);

    // The ninth entry is word 9 with bit 4 set, "Abnormal throttle opening". An identical second
    // record must add nothing, because this word is announced only when it changes.
    const mavlink_message_t record = packRecord(statusBytes(26, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0}));
    manager.handleEngineMessage(nullptr, record);
    QCOMPARE(engine->engineMsgModel()->count(), 1);
    manager.handleEngineMessage(nullptr, record);
    QCOMPARE(engine->engineMsgModel()->count(), 1);

    // Clearing also resets the remembered word 9 to 0 but leaves the string list in place. The
    // same record then counts as a change and is announced again.
    engine->clearEngineMsg();
    QCOMPARE(engine->engineMsgModel()->count(), 0);
    QCOMPARE(engine->faultWord(9), 0);
    QCOMPARE(engine->property("abnormalAlarm3StringList").toStringList(), QStringList{"Abnormal throttle opening"});
    manager.handleEngineMessage(nullptr, record);
    QCOMPARE(engine->engineMsgModel()->count(), 1);

    // Word 2 repeats with every record while its bit stays set.
    const mavlink_message_t word2 = packRecord(statusBytes(26, 1, 0, {0, 0x08, 0, 0, 0, 0, 0, 0, 0x10, 0}));
    manager.handleEngineMessage(nullptr, word2);
    manager.handleEngineMessage(nullptr, word2);
    // One message was left from word 9, which is unchanged in both records. Word 2 adds one
    // message per record, giving 1 + 2 = 3.
    QCOMPARE(engine->engineMsgModel()->count(), 3);
}

void VehicleEngineTest::failedSensorsOfType27RepeatInRed()
{
    VehicleEngineManager manager(nullptr);
    manager.handleEngineMessage(nullptr, identity(27, 1));
    VehicleEngine* engine = manager.findEngine(27, 1);
    QSignalSpy announced(engine, &VehicleEngine::errorMsgChanged);

    Bytes b = statusBytes(27, 1, 2);
    // For type 27 the highest 16-bit value marks a failed sensor. The oil level at byte 14 uses
    // 255 instead, although it is also written as 16 bits.
    put16(b, 6, 65535);
    put16(b, 25, 65535);
    put16(b, 14, 255);
    put16(b, 8, 65535);
    put16(b, 10, 65535);
    manager.handleEngineMessage(nullptr, packRecord(b));
    // The order is that of the checks in the engine, not of the bytes: throttle at byte 25 comes
    // before oil level at byte 14, voltage at byte 8 and current at byte 10.
    const QStringList expected{"Speed sensor failure", "Throttle position sensor failure", "Oil level sensor failure",
                               "Voltage sensor failure", "Current sensor failure"};
    QCOMPARE(messageTexts(engine), expected);
    QCOMPARE(messageColors(engine), QVector<QString>(expected.count(), QStringLiteral("red")).toList());
    QCOMPARE(announced.count(), 5);
    // errorMsgChanged passes the colour first and the text second, the reverse of addEngineMsg.
    QCOMPARE(announced.first().at(0).toString(), QStringLiteral("red"));
    QCOMPARE(announced.first().at(1).toString(), QStringLiteral("Speed sensor failure"));

    manager.handleEngineMessage(nullptr, packRecord(b));
    // Sensor failures are not compared with the previous record, so the same five are added again.
    QCOMPARE(engine->engineMsgModel()->count(), 10);

    // The same readings from a type 26 engine are values, not failures.
    manager.handleEngineMessage(nullptr, identity(26, 1));
    b[4] = 26;
    manager.handleEngineMessage(nullptr, packRecord(b));
    QCOMPARE(manager.findEngine(26, 1)->engineMsgModel()->count(), 0);
}

void VehicleEngineTest::messagesKeepTheNewestSixty()
{
    VehicleEngine engine(26, 1, "K", "K", "2024", "1", "1", "1", nullptr);
    // Adds "0" to "60", one more than the model holds. The oldest entry is dropped, which leaves
    // "1" first and "60" last.
    for (int i = 0; i < 61; i++) {
        engine.addEngineMsg(QString::number(i), QStringLiteral("red"));
    }
    QCOMPARE(engine.engineMsgModel()->count(), 60);
    QCOMPARE(messageTexts(&engine).first(), QStringLiteral("1"));
    QCOMPARE(messageTexts(&engine).last(), QStringLiteral("60"));
}

void VehicleEngineTest::currentEngineIndexTakesOnlyExistingEngines()
{
    VehicleEngineManager manager(nullptr);
    QSignalSpy changed(&manager, &VehicleEngineManager::currentEngineIndexChanged);
    manager.handleEngineMessage(nullptr, identity(26, 1));
    manager.handleEngineMessage(nullptr, identity(26, 2));

    // With two engines the valid indexes are 0 and 1. Values outside that range are ignored
    // without a signal.
    manager.setCurrentEngineIndex(5);
    manager.setCurrentEngineIndex(-1);
    QCOMPARE(changed.count(), 0);
    manager.setCurrentEngineIndex(1);
    manager.setCurrentEngineIndex(1);
    QCOMPARE(manager.currentEngineIndex(), 1);
    // Setting index 1 a second time signals again, so listeners must expect the signal without a
    // change of value.
    QCOMPARE(changed.count(), 2);

    // Without a vehicle the commands have nowhere to go and do nothing.
    manager.startEngine();
    manager.stopEngine();
}

// The QML collector must never delete what the manager still holds: the
// manager, its list, every engine, its message list and each message.
void VehicleEngineTest::objectsHandedToQmlStayWithCpp()
{
    VehicleEngineManager manager(nullptr);
    manager.handleEngineMessage(nullptr, identity(26, 1));
    // Word 2 with 0x28 produces messages, so get(0) below has an entry to return. The entries
    // missing from the braces are zero.
    manager.handleEngineMessage(nullptr, packRecord(statusBytes(26, 1, 3, {0, 0x28})));
    VehicleEngine* engine = manager.findEngine(26, 1);
    QVERIFY(engine);
    QVERIFY(engine->engineMsgModel()->count() > 0);

    const QList<QObject*> objects { &manager, manager.engines(), engine, engine->engineMsgModel(),
                                    engine->engineMsgModel()->get(0) };
    // A QML engine may take ownership of a parentless QObject returned from an invokable method
    // and delete it during garbage collection. CppOwnership rules that out, so a new kind of
    // object exposed to QML belongs in this list.
    for (QObject* object : objects) {
        QCOMPARE(QQmlEngine::objectOwnership(object), QQmlEngine::CppOwnership);
    }
}

// The moc include after this line is needed because the class with Q_OBJECT is declared in a
// source file, not a header; without it the meta-object code would be missing at link time.
VNT_TEST_APP_MAIN(VehicleEngineTest)
#include "VehicleEngineTest.moc"
