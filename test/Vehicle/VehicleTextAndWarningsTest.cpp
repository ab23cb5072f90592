// Status texts joined from chunks and the battery charge-state warnings, both
// without a station.

#include "BatteryChargeWarnings.h"
#include "StatusTextAssembler.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// One STATUSTEXT chunk as the vehicle sends it.
struct Chunk {
    uint8_t  compId;
    uint16_t id;
    uint8_t  seq;
    QString  text;
};

// A 50-character chunk (not the last one of its text).
QString fullChunk(QChar c)
{
    return QString(50, c);
}

} // namespace
// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace. Without it a QList<Chunk> could not travel through QVariant into the test table and
// back out with QFETCH.
Q_DECLARE_METATYPE(QList<Chunk>)

class VehicleTextAndWarningsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariants and looks up their types by name, so the
        // typedef must be registered before a spy watches textCompleted.
        qRegisterMetaType<uint8_t>("uint8_t");
    }

    void chunksJoin_data()
    {
        QTest::addColumn<QList<Chunk>>("chunks");
        QTest::addColumn<QStringList>("texts");   // completed texts, in order

        QTest::newRow("unchunked") << QList<Chunk>{ { 1, 0, 0, QStringLiteral("ready") } }
                                   << QStringList{ QStringLiteral("ready") };
        // Id 0 means the text is not chunked: it completes at once, although its 50 characters
        // make chunksJoin pass it as not the last chunk.
        QTest::newRow("unchunked full length") << QList<Chunk>{ { 1, 0, 0, fullChunk('a') } }
                                               << QStringList{ fullChunk('a') };
        QTest::newRow("two chunks") << QList<Chunk>{ { 1, 7, 0, fullChunk('a') }, { 1, 7, 1, QStringLiteral("end") } }
                                    << QStringList{ fullChunk('a') + QStringLiteral("end") };
        // Number 1 is missing between 0 and 2, so " ... " stands in its place.
        QTest::newRow("middle chunk lost") << QList<Chunk>{ { 1, 7, 0, fullChunk('a') }, { 1, 7, 2, QStringLiteral("end") } }
                                           << QStringList{ fullChunk('a') + QStringLiteral(" ... end") };
        // A different id from the same component closes the open text, with a trailing gap because
        // its end never came. The closed text is reported before the new one.
        QTest::newRow("next id ends the text") << QList<Chunk>{ { 1, 7, 0, fullChunk('a') }, { 1, 8, 0, QStringLiteral("new") } }
                                               << QStringList{ fullChunk('a') + QStringLiteral(" ... "), QStringLiteral("new") };
        QTest::newRow("unchunked text ends a chunked one") << QList<Chunk>{ { 1, 7, 0, fullChunk('a') }, { 1, 0, 0, QStringLiteral("x") } }
                                                           << QStringList{ fullChunk('a') + QStringLiteral(" ... "), QStringLiteral("x") };
        // Assembly is kept per component: the text of component 2 completes first and leaves the
        // open text of component 1 able to take its chunk 1.
        QTest::newRow("components apart") << QList<Chunk>{ { 1, 7, 0, fullChunk('a') }, { 2, 0, 0, QStringLiteral("other") },
                                                           { 1, 7, 1, QStringLiteral("end") } }
                                          << QStringList{ QStringLiteral("other"), fullChunk('a') + QStringLiteral("end") };
    }

    void chunksJoin()
    {
        QFETCH(QList<Chunk>, chunks);
        QFETCH(QStringList, texts);

        StatusTextAssembler assembler;
        QStringList completed;
        connect(&assembler, &StatusTextAssembler::textCompleted, this,
                [&completed](uint8_t, uint8_t, const QString& text) { completed.append(text); });
        for (const Chunk& chunk : chunks) {
            // The last-chunk flag is derived from the length: 50 characters mean more may follow,
            // while "end" with 3 ends the text.
            assembler.addChunk(chunk.compId, chunk.id, chunk.seq, 4, chunk.text, chunk.text.size() < 50);
        }
        QCOMPARE(completed, texts);
        QVERIFY(!assembler.isAssembling());
    }

    void unfinishedTextTimesOut()
    {
        StatusTextAssembler assembler;
        QSignalSpy completed(&assembler, &StatusTextAssembler::textCompleted);
        // The flag is false and the chunk is full, so nothing may be reported yet.
        assembler.addChunk(3, 9, 0, 2, fullChunk('b'), false);
        QCOMPARE(completed.count(), 0);

        // Nothing more arrives: after the time-out the text ends with a gap.
        QVERIFY(completed.wait(StatusTextAssembler::chunkTimeoutMsecs + 2000));
        // The signal carries the component (3) and then the fourth argument of addChunk (2),
        // unchanged by the time-out path.
        QCOMPARE(completed.at(0).at(0).value<uint8_t>(), uint8_t(3));
        QCOMPARE(completed.at(0).at(1).value<uint8_t>(), uint8_t(2));
        QCOMPARE(completed.at(0).at(2).toString(), fullChunk('b') + QStringLiteral(" ... "));
        QVERIFY(!assembler.isAssembling());
    }

    // A component that keeps sending chunks with one id: every record ends
    // at the range of chunk_seq, so nothing grows without end.
    void endlessChunkIdIsBounded()
    {
        StatusTextAssembler assembler;
        QStringList completed;
        connect(&assembler, &StatusTextAssembler::textCompleted, this,
                [&completed](uint8_t, uint8_t, const QString& text) { completed.append(text); });
        constexpr int sent = 1000;
        for (int i = 0; i < sent; ++i) {
            // The number wraps as a uint8_t does, so 255 is followed by 0 under the same id.
            assembler.addChunk(4, 11, static_cast<uint8_t>(i % 256), 6, fullChunk('c'), false);
        }
        // Integer division counts the full records. Chunks beyond the last full record stay open,
        // which the isAssembling check below relies on: 1000 must not be a multiple of maxChunks.
        QCOMPARE(completed.count(), sent / StatusTextAssembler::maxChunks);
        for (const QString& text : qAsConst(completed)) {
            QCOMPARE(text, fullChunk('c').repeated(StatusTextAssembler::maxChunks));
        }
        QVERIFY(assembler.isAssembling());

        // The same chunk number again and again (no gaps to fill) is bounded too.
        completed.clear();
        // The remainder under id 11 is still open here. Flushing it and then clearing the list
        // keeps it out of the count for id 12.
        assembler.flush();
        completed.clear();
        for (int i = 0; i < StatusTextAssembler::maxChunks; ++i) {
            // With the number fixed at 0, the bound has to come from how many chunks were added,
            // not from how far the number has advanced.
            assembler.addChunk(4, 12, 0, 6, QStringLiteral("x").repeated(50), false);
        }
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.at(0).size(), 50 * StatusTextAssembler::maxChunks);
        QVERIFY(!assembler.isAssembling());
    }

    void batteryWarnings_data()
    {
        QTest::addColumn<QList<int>>("states");       // charge states of battery 1, in order
        QTest::addColumn<QStringList>("warnings");    // what each one says ("" for nothing)

        // The tracker returns its texts with %1 still in place, so the expected strings keep the
        // placeholder as well.
        const QString low = QStringLiteral("battery %1 level low");
        const QString critical = QStringLiteral("battery %1 level is critical");
        QTest::newRow("first report already low") << QList<int>{ 2 } << QStringList{ low };
        QTest::newRow("first report critical") << QList<int>{ 3 } << QStringList{ critical };
        QTest::newRow("low once, then critical once") << QList<int>{ 2, 2, 3, 3 }
                                                      << QStringList{ low, QString(), critical, QString() };
        // A warning is given when the state gets worse; going from 3 back to 2 stays silent.
        QTest::newRow("better again is not news") << QList<int>{ 3, 2 } << QStringList{ critical, QString() };
        // State 1 clears what was said, so the second 2 warns again.
        QTest::newRow("ok starts over") << QList<int>{ 1, 2, 1, 2 } << QStringList{ QString(), low, QString(), low };
        QTest::newRow("emergency, failed, unhealthy") << QList<int>{ 4, 5, 6 }
            << QStringList{ QStringLiteral("battery %1 level emergency"), QStringLiteral("battery %1 failed"),
                            QStringLiteral("battery %1 unhealthy") };
        QTest::newRow("unknown states say nothing") << QList<int>{ 0, 7, 200 } << QStringList{ QString(), QString(), QString() };
    }

    void batteryWarnings()
    {
        QFETCH(QList<int>, states);
        QFETCH(QStringList, warnings);
        BatteryChargeWarnings tracker;
        QStringList said;
        for (int state : states) {
            // Using one tracker for the whole row lets each state be judged against those before
            // it. A null QString equals an empty one, so either form of "nothing" matches.
            said.append(tracker.update(1, static_cast<uint8_t>(state)));
        }
        QCOMPARE(said, warnings);
    }

    void batteryWarningsPerBatteryAndReset()
    {
        BatteryChargeWarnings tracker;
        QVERIFY(!tracker.update(0, 2).isEmpty());
        QVERIFY(!tracker.update(1, 2).isEmpty());   // another battery has its own state
        // Battery 0 is still remembered as low after the update for battery 1, so the repeat is
        // silent.
        QVERIFY(tracker.update(0, 2).isEmpty());
        tracker.reset();                            // arming
        // The same state that was silent before the reset is news again after it.
        QVERIFY(!tracker.update(0, 2).isEmpty());
    }
};

// A core application without a GUI is enough, and it supplies the event dispatching that the
// time-out test waits on.
QTEST_GUILESS_MAIN(VehicleTextAndWarningsTest)
#include "VehicleTextAndWarningsTest.moc"
