// The two flight-log readers of the geotagging: the ULog "camera_capture"
// reader and the PX4 binary log trigger reader, on logs built by the test.

#include "GeoTagFixtures.h"
#include "PX4LogTriggerParser.h"
#include "ULogParser.h"

#include <QtTest>

using namespace GeoTagFixtures;

// Feeds logs assembled in memory to two parsers and compares the extracted trigger records with
// expected values. A slot ending in _data fills a table of logs and expected rows; Qt Test then
// runs the slot of the same name without that suffix once per table row, and it fetches the
// columns by name. Records are reduced to rows of four numbers so that one comparison covers a
// whole log. Further slots check field offsets, units and message order, and run both parsers on
// every shorter cut of a valid log.
Q_DECLARE_METATYPE(QList<CameraTriggerRecord>)

namespace {

// (sequence, latitude, longitude, altitude) of each record.
using Rows = QList<QList<double>>;

// Everything is widened to double so that mixed field types fit one list. The lists are then
// compared with exact equality, which works because the altitudes used in the tables, such as
// 500.5, have an exact float form too.
Rows rowsOf(const QList<CameraTriggerRecord>& records)
{
    Rows rows;
    for (const CameraTriggerRecord& r : records) {
        rows.append({ double(r.imageSequence), r.latitude, r.longitude, double(r.altitude) });
    }
    return rows;
}

QByteArray truncatedAfterFirstSample()
{
    QByteArray log = ulog({ { 1, 0, 4, 1, 2, 3 } });
    // A second sample whose size claims more than the log holds.
    ulogMessage(log, 'D', ulogCaptureData(3, { 2, 0, 5, 1, 2, 3 }));
    // Only the tail of the second sample goes. Its sequence, latitude, longitude and altitude end
    // at offset 40 and are still present, so a parser that did not check the message size against
    // the log would return a second record.
    log.chop(10);
    return log;
}

} // namespace

// Each slot builds its own log and records, and each ULog slot its own parser, so no result
// depends on the order in which the slots run.
class GeoTagParsersTest : public QObject
{
    Q_OBJECT

private slots:
    void ulogFormatOffsets()
    {
        ULogParser parser;
        // section(':', 1) drops the topic name before the first colon, because this method takes
        // the field list alone.
        parser.parseCaptureFormat(QString::fromLatin1(captureFormat()).section(':', 1));
        // Offsets are running sums of the field sizes with no alignment padding: seq takes 4 bytes
        // at 16, so the 8-byte lat starts at 20. The array q counts in full, 16 bytes from 44 to
        // 60. The whole map is compared, so an additional entry would fail as well.
        const QMap<QString, int> expected = {
            { "timestamp", 0 }, { "timestamp_utc", 8 }, { "seq", 16 }, { "lat", 20 }, { "lon", 28 },
            { "alt", 36 }, { "ground_distance", 40 }, { "q", 44 }, { "result", 60 },
        };
        QCOMPARE(parser.fieldOffsets(), expected);
    }

    void ulogTypeSizes()
    {
        const QList<QPair<QString, int>> sizes = {
            { "int8_t", 1 }, { "uint8_t", 1 }, { "char", 1 }, { "bool", 1 }, { "int16_t", 2 }, { "uint16_t", 2 },
            { "int32_t", 4 }, { "uint32_t", 4 }, { "float", 4 }, { "int64_t", 8 }, { "uint64_t", 8 }, { "double", 8 },
        };
        for (const auto& size : sizes) {
            QCOMPARE(ULogParser::sizeOfType(size.first), size.second);
        }
        // The expected warning has to be registered before the call that prints it; Qt Test also
        // fails the function if the warning never comes. An unknown type yields size 0.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown type in ULog :.*vehicle_status"));
        QCOMPARE(ULogParser::sizeOfType("vehicle_status"), 0);
    }

    void ulogRecords_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("error");

        QTest::newRow("three samples in order")
            << ulog({ { 1500000, 0, 0, 47.1, 8.5, 500.5f }, { 2, 0, 1, 47.2, 8.75, 501 }, { 3, 0, 2, -33.5, 151.25, -2 } })
            << Rows{ { 0, 47.1, 8.5, 500.5 }, { 1, 47.2, 8.75, 501 }, { 2, -33.5, 151.25, -2 } } << QString();
        // Only the upper side is wrapped: 190 - 360 = -170, while -190 comes back unchanged.
        QTest::newRow("lon 190 wraps, -190 keeps its sign")
            << ulog({ { 1, 0, 0, 1, 190, 0 }, { 2, 0, 1, 1, -190, 0 } })
            << Rows{ { 0, 1, -170, 0 }, { 1, 1, -190, 0 } } << QString();
        // The topic is matched by its beginning, so a name that continues after "camera_capture"
        // is accepted. The subscription id 12 shows that the id is taken from the log.
        QTest::newRow("a longer topic name matches")
            << ulog({ { 1, 0, 9, 5, 6, 7 } }, 12, "camera_capture_feedback") << Rows{ { 9, 5, 6, 7 } } << QString();
        // mid(1) removes the first byte, so the magic no longer stands at the start of the log.
        QTest::newRow("no magic")
            << ulog({ { 1, 0, 0, 1, 2, 3 } }).mid(1) << Rows{} << QStringLiteral("Could not detect ULog file header magic");
        QTest::newRow("no capture topic")
            << ulog({ { 1, 0, 0, 1, 2, 3 } }, 3, "camera_trigger") << Rows{}
            << QStringLiteral("Could not detect camera_capture packets in ULog");
        QTest::newRow("header only") << ulogHeader() << Rows{} << QStringLiteral("Could not detect camera_capture packets in ULog");
        // A truncated log is not an error: the records read before the cut are kept and the
        // message stays empty.
        QTest::newRow("a message running past the end")
            << truncatedAfterFirstSample() << Rows{ { 4, 1, 2, 3 } } << QString();
    }

    void ulogRecords()
    {
        QFETCH(QByteArray, log);
        QFETCH(Rows, rows);
        QFETCH(QString, error);

        ULogParser parser;
        QList<CameraTriggerRecord> records;
        // The preset text proves that the parser overwrites the message: after a success it must
        // be empty, not left as it was.
        QString message = "stale";
        QCOMPARE(parser.extractTriggers(log, records, message), error.isEmpty());
        QCOMPARE(message, error);
        QCOMPARE(rowsOf(records), rows);
    }

    void ulogRecordFields()
    {
        ULogParser parser;
        QList<CameraTriggerRecord> records;
        QString message;
        // Log times are in microseconds and records hold seconds, so 1500000 becomes 1.5. The UTC
        // time is scaled the same way.
        QVERIFY(parser.extractTriggers(ulog({ { 1500000, 1700000000123456ULL, 42, 1, 2, 3, 12.5f, 7 } }), records, message));
        QCOMPARE(records.count(), 1);
        QCOMPARE(records[0].timestamp, 1.5);
        QCOMPARE(records[0].timestampUTC, 1700000000.123456);
        QCOMPARE(records[0].groundDistance, 12.5f);
        QCOMPARE(int(records[0].captureResult), 7);
        // The attitude is not read: it stays zero.
        QCOMPARE(records[0].attitudeQuaternion[0], 0.0f);
    }

    // Data seen before its subscription is not taken; formats may come late.
    void ulogOrderOfMessages()
    {
        QByteArray log = ulogHeader();
        // Sequence 1 arrives before id 3 is subscribed, so it is dropped for good and not kept
        // until the subscription comes.
        ulogMessage(log, 'D', ulogCaptureData(3, { 1, 0, 1, 1, 1, 1 }));
        ulogMessage(log, 'A', ulogSubscription(3, "camera_capture"));
        // The format follows the subscription here, yet the next sample is still decoded: offsets
        // are needed only once a sample has to be read.
        ulogMessage(log, 'F', QByteArray(captureFormat()));
        ulogMessage(log, 'D', ulogCaptureData(3, { 2, 0, 2, 2, 2, 2 }));
        // Id 4 was never subscribed, so this sample must not appear although its data has the
        // right layout.
        ulogMessage(log, 'D', ulogCaptureData(4, { 3, 0, 3, 3, 3, 3 }));
        ULogParser parser;
        QList<CameraTriggerRecord> records;
        QString message;
        QVERIFY(parser.extractTriggers(log, records, message));
        QCOMPARE(rowsOf(records), (Rows{ { 2, 2, 2, 2 } }));
    }

    // Outside input: every read stays inside the log and inside its message.
    void ulogReadsStayInside()
    {
        // A format whose field offsets put lat, lon and alt past a short sample,
        // and a format text and topic name running to the end of their messages.
        QByteArray log = ulogHeader();
        // The 200-byte array pushes the later fields out: seq is at 0, big at 4, lat at 204, lon
        // at 212 and alt at 220.
        ulogMessage(log, 'F', QByteArray("camera_capture:uint32_t seq;uint8_t[200] big;double lat;double lon;float alt;"));
        ulogMessage(log, 'A', QByteArray(1, '\0') + le16(5) + QByteArray("camera_capture").append(QByteArray(300, 'x')));
        // After the 2-byte id there are 14 bytes: sequence 6 and ten filler bytes. Offset 204 lies
        // far outside, so lat, lon and alt must stay 0 and must not pick up filler or the
        // following message.
        QByteArray sample = le16(5) + le32(6) + QByteArray(10, '\x7f');
        ulogMessage(log, 'D', sample);
        // This format text has no colon, so a search for the end of the topic name finds nothing
        // within the message.
        ulogMessage(log, 'F', QByteArray("camera_capture").append(QByteArray(3000, 'y')));
        ULogParser parser;
        QList<CameraTriggerRecord> records;
        QString message;
        QVERIFY(parser.extractTriggers(log, records, message));
        QCOMPARE(rowsOf(records), (Rows{ { 6, 0, 0, 0 } }));

        // Every cut of a valid log parses without reading past the cut.
        const QByteArray whole = ulog({ { 1, 0, 0, 1, 2, 3 }, { 2, 0, 1, 1, 2, 3 } });
        for (int size = 0; size < whole.size(); ++size) {
            QByteArray cut = whole.left(size);
            // Dropping spare capacity makes the buffer end at the cut, so that a memory checker
            // can notice a read beyond it.
            cut.squeeze();
            ULogParser p;
            QList<CameraTriggerRecord> r;
            // The result is ignored on purpose, since very short cuts lack the magic or a capture
            // topic and fail. Only the number of records is bounded.
            p.extractTriggers(cut, r, message);
            QVERIFY(r.count() <= 2);
        }
    }

    void px4Records_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<Rows>("rows");

        {
            QByteArray log = px4LogStart();
            for (quint32 seq : { 0u, 1u, 2u }) {
                px4Other(log);
                px4Trigger(log, 1000000 * (seq + 1), seq);
                px4Other(log);
                px4Position(log, 47.5 + seq, 8.25, 400.5f + seq);
            }
            px4Other(log);
            QTest::newRow("sequences 0, 1, 2") << log << Rows{ { 0, 47.5, 8.25, 400.5 }, { 1, 48.5, 8.25, 401.5 }, { 2, 49.5, 8.25, 402.5 } };
        }
        {
            QByteArray log = px4LogStart();
            // As a first sequence even 20 is refused. This fits a count that starts at -1, from
            // which 19 is 20 ahead and 20 is 21 ahead.
            for (quint32 seq : { 20u, 21u, 22u }) {
                px4Trigger(log, 1, seq);
                px4Position(log, 1, 2, 3);
            }
            px4Other(log);
            QTest::newRow("all above 19") << log << Rows{};
        }
        {
            QByteArray log = px4LogStart();
            // The second 0 is not ahead of the first, and 25 is too far ahead of 0. That 1 is
            // still accepted shows that a refused number does not become the new reference.
            for (quint32 seq : { 0u, 0u, 25u, 1u }) {
                px4Trigger(log, 1, seq);
                px4Position(log, seq, 2, 3);
            }
            px4Other(log);
            QTest::newRow("a repeat and a jump are skipped") << log << Rows{ { 0, 0, 2, 3 }, { 1, 1, 2, 3 } };
        }
        {
            // A sequence number may lie at most 20 ahead of the last accepted one.
            const struct { quint32 jump; bool accepted; } jumps[] = { { 19, true }, { 20, true }, { 21, false } };
            for (const auto& j : jumps) {
                QByteArray log = px4LogStart();
                // Starting from 5, the second trigger is 24, 25 or 26; only 26 is refused.
                for (quint32 seq : { 5u, 5u + j.jump }) {
                    px4Trigger(log, 1, seq);
                    px4Position(log, seq, 2, 3);
                }
                px4Other(log);
                Rows rows{ { 5, 5, 2, 3 } };
                if (j.accepted) {
                    rows.append({ double(5 + j.jump), double(5 + j.jump), 2, 3 });
                }
                QTest::newRow(qPrintable(QStringLiteral("a jump of %1").arg(j.jump))) << log << rows;
            }
        }
        {
            // A trigger pattern inside another message's data: the next header
            // is not one trigger length later.
            QByteArray log = px4LogStart();
            // The length is passed explicitly because the literal contains zero bytes, at which an
            // append of a plain C string would stop. The trigger header starts at the fourth byte,
            // inside the data of the first message.
            log.append("\xA3\x95\x02\xA3\x95\x37\x05\x00\x00\x00", 10);
            px4Trigger(log, 1, 3);
            px4Position(log, 10, 20, 30);
            px4Other(log);
            QTest::newRow("a false match") << log << Rows{ { 3, 10, 20, 30 } };
        }
        {
            QByteArray log = px4LogStart();
            px4Trigger(log, 1, 0);
            px4Position(log, -12.5, 181, 3);
            px4Other(log);
            QTest::newRow("lon 181 becomes -179") << log << Rows{ { 0, -12.5, -179, 3 } };
        }
        {
            QByteArray log = px4LogStart();
            // A trigger without any later position still gives a record, with its coordinates left
            // at zero.
            px4Trigger(log, 1, 0);
            px4Other(log);
            QTest::newRow("no position") << log << Rows{ { 0, 0, 0, 0 } };
        }
        {
            // The position nearest after the trigger is taken; a trigger between
            // it and its trigger is skipped.
            QByteArray log = px4LogStart();
            px4Trigger(log, 1, 0);
            px4Trigger(log, 1, 1);
            // This position goes to trigger 0. The search then resumes behind it, so trigger 1 is
            // passed over and trigger 2 gets the next position.
            px4Position(log, 5, 6, 7);
            px4Trigger(log, 1, 2);
            px4Position(log, 8, 9, 10);
            px4Other(log);
            QTest::newRow("a trigger before the position is skipped") << log << Rows{ { 0, 5, 6, 7 }, { 2, 8, 9, 10 } };
        }
        {
            QByteArray log;
            // Only the position format is declared, so the triggers in this log are not
            // recognised. Parsing still returns true, with no records.
            px4Format(log, 0x10, kPositionLength);
            px4Trigger(log, 1, 0);
            px4Position(log, 5, 6, 7);
            px4Other(log);
            QTest::newRow("no trigger format") << log << Rows{};
        }
        {
            // A trigger declared shorter than its fields would read the next message.
            QByteArray log;
            // The declared length of 10 matches the appended bytes: a 10-byte record, then the
            // start of another header exactly where one is expected. The header check therefore
            // passes, and only a check of the declared length can reject the record.
            px4Format(log, 0x37, 10);
            log.append("\xA3\x95\x37\x00\x00\x00\x00\x00\x00\x00\xA3\x95\x02", 13);
            QTest::newRow("a short trigger record") << log << Rows{};
        }
    }

    void px4Records()
    {
        QFETCH(QByteArray, log);
        QFETCH(Rows, rows);
        QList<CameraTriggerRecord> records;
        // True is required for every table row, including those that expect no records: finding no
        // trigger is not a failure here.
        QVERIFY(PX4LogTriggerParser::parseTriggers(log, records));
        Rows actual = rowsOf(records);
        // Rounding to six decimals removes the noise of the scaled integer storage before the
        // exact comparison. The expected coordinates have at most two decimals, so they lose
        // nothing.
        for (QList<double>& row : actual) {
            row[1] = qRound64(row[1] * 1e6) / 1e6;  // stored in 1e-7 degrees
            row[2] = qRound64(row[2] * 1e6) / 1e6;
        }
        QCOMPARE(actual, rows);
    }

    void px4TimeAndCuts()
    {
        QByteArray log = px4LogStart();
        px4Trigger(log, 2500000, 0);
        px4Position(log, 1, 2, 3);
        px4Other(log);
        QList<CameraTriggerRecord> records;
        QVERIFY(PX4LogTriggerParser::parseTriggers(log, records));
        QCOMPARE(records.count(), 1);
        QCOMPARE(records[0].timestamp, 2.5);

        // Unlike the ULog reader, this one must return true for every cut, even for the empty log
        // at size 0. The log holds one trigger, so a cut can give at most one record.
        for (int size = 0; size < log.size(); ++size) {
            QByteArray cut = log.left(size);
            cut.squeeze();
            QList<CameraTriggerRecord> r;
            QVERIFY(PX4LogTriggerParser::parseTriggers(cut, r));
            QVERIFY(r.count() <= 1);
        }
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(GeoTagParsersTest)
#include "GeoTagParsersTest.moc"
