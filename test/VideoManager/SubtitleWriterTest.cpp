/*
 * Checks the ASS subtitle file written from a list of facts: time format, column layout, values
 * and the cases without facts or vehicle. The tests trigger each capture themselves by calling the
 * _captureTelemetry slot by name, so no real seconds have to pass. The Dialogue lines are read
 * back once capturing has been stopped.
 */
#include "Fact.h"
#include "FactMetaData.h"
#include "SubtitleWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// A double fact with a description, units and decimal places.
std::unique_ptr<Fact> makeFact(const QString& description, const QString& units, int decimals, double value)
{
    auto fact = std::make_unique<Fact>(0, description, FactMetaData::valueTypeDouble, nullptr);
    auto* meta = new FactMetaData(FactMetaData::valueTypeDouble, fact.get());
    meta->setShortDescription(description);
    meta->setRawUnits(units);
    meta->setDecimalPlaces(decimals);
    fact->setMetaData(meta);
    fact->setRawValue(value);
    return fact;
}

QStringList dialogueLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QFile::ReadOnly | QFile::Text)) {
        // An unreadable file gives an empty list, which then fails the caller's check of the line
        // count.
        return {};
    }
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Dialogue:"))) {
            lines << line;
        }
    }
    return lines;
}

} // namespace

class SubtitleWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void timeText()
    {
        QCOMPARE(SubtitleWriter::timeText(QTime(0, 0, 1)), QStringLiteral("0:00:01.0"));
        // 456 ms becomes ".4": the tenth is cut off, where rounding would give ".5".
        QCOMPARE(SubtitleWriter::timeText(QTime(1, 2, 3, 456)), QStringLiteral("1:02:03.4"));
    }

    // Seven facts: three columns of three, three and one.
    void sevenFacts()
    {
        QTemporaryDir dir;
        // Owns the facts, since the list holds bare pointers. Declared before the writer, so the
        // facts outlive it.
        std::vector<std::unique_ptr<Fact>> owned;
        QList<Fact*> facts;
        const char* names[] = { "Alt", "Speed", "Climb", "Heading", "Home", "Volts", "Sats" };
        for (int i = 0; i < 7; i++) {
            // The values run 0.3, 1.3 up to 6.3, so each printed value tells which fact it came
            // from.
            owned.push_back(makeFact(QString::fromLatin1(names[i]), QStringLiteral("u"), 1, i + 0.3));
            facts << owned.back().get();
        }
        // Fact 5 is "Volts": a value that is not a number must show as "--.--" with its units
        // kept.
        facts[5]->setRawValue(std::numeric_limits<double>::quiet_NaN());

        SubtitleWriter writer;
        writer.setActiveVehicleCheck([]() { return true; });
        const QString path = dir.filePath(QStringLiteral("flight.ass"));
        QVERIFY(writer.startCapturingTelemetry(path, facts));
        QMetaObject::invokeMethod(&writer, "_captureTelemetry");
        // The next line begins where the last one ended: from 5 s it runs to 6 s.
        writer.setLastEndTime(QTime(0, 0, 5));
        QMetaObject::invokeMethod(&writer, "_captureTelemetry");
        QCOMPARE(writer.lastEndTime(), QTime(0, 0, 6));
        writer.stopCapturingTelemetry();

        QFile file(path);
        QVERIFY(file.open(QFile::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QLatin1String("PlayResX: 1920\n")));
        QVERIFY(text.contains(QLatin1String("PlayResY: 1080\n")));
        QVERIFY(text.contains(QLatin1String("Style: Default,")));

        const QStringList lines = dialogueLines(path);
        // One capture writes seven lines: labels and values for three columns, then one line at
        // the top left. Two captures make 14.
        QCOMPARE(lines.size(), 14);
        const QString t = QStringLiteral("0:00:00.0,0:00:01.0");
        // \an3 anchors the labels at their bottom right corner, so they end at x 295 and the
        // values begin at 305. The next columns lie 655 further on each: 950 and 1605.
        QCOMPARE(lines.at(0), QStringLiteral("Dialogue: 0,%1,Default,,0,0,0,,{\\an3\\pos(295,1075)}Alt:\\NSpeed:\\NClimb:").arg(t));
        QCOMPARE(lines.at(1), QStringLiteral("Dialogue: 0,%1,Default,,0,0,0,,{\\pos(305,1075)}0.3 u\\N1.3 u\\N2.3 u").arg(t));
        QCOMPARE(lines.at(2), QStringLiteral("Dialogue: 0,%1,Default,,0,0,0,,{\\an3\\pos(950,1075)}Heading:\\NHome:\\NVolts:").arg(t));
        QCOMPARE(lines.at(3), QStringLiteral("Dialogue: 0,%1,Default,,0,0,0,,{\\pos(960,1075)}3.3 u\\N4.3 u\\N--.-- u").arg(t));
        QCOMPARE(lines.at(4), QStringLiteral("Dialogue: 0,%1,Default,,0,0,0,,{\\an3\\pos(1605,1075)}Sats:").arg(t));
        QCOMPARE(lines.at(5), QStringLiteral("Dialogue: 0,%1,Default,,0,0,0,,{\\pos(1615,1075)}6.3 u").arg(t));
        QVERIFY(lines.at(6).startsWith(QStringLiteral("Dialogue: 0,%1,Default,,0,0,0,,{\\pos(10,35)}").arg(t)));
        // Index 7 is the first line of the second capture.
        QVERIFY(lines.at(7).startsWith(QLatin1String("Dialogue: 0,0:00:05.0,0:00:06.0,Default")));
    }

    void emptyListAndNoVehicle()
    {
        QTemporaryDir dir;
        SubtitleWriter writer;
        bool vehicle = false;
        // Captured by reference, so changing the variable later changes the answer.
        writer.setActiveVehicleCheck([&vehicle]() { return vehicle; });
        const QString path = dir.filePath(QStringLiteral("empty.ass"));
        QVERIFY(writer.startCapturingTelemetry(path, {}));
        // Must come before the call; the test also fails if the warning never appears.
        QTest::ignoreMessage(QtWarningMsg, "Attempting to capture fact data with no active vehicle!");
        QMetaObject::invokeMethod(&writer, "_captureTelemetry");
        // A refused capture leaves the time where it was.
        QCOMPARE(writer.lastEndTime(), QTime(0, 0));
        vehicle = true;
        QMetaObject::invokeMethod(&writer, "_captureTelemetry");
        writer.stopCapturingTelemetry();
        const QStringList lines = dialogueLines(path);
        // Without facts the three column pairs are still written, only empty; the refused capture
        // added no lines.
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines.at(0).endsWith(QLatin1String("{\\an3\\pos(295,1075)}")));
        QVERIFY(lines.at(1).endsWith(QLatin1String("{\\pos(305,1075)}")));

        // The parent folder does not exist, so the file cannot be created and capturing stays off.
        QVERIFY(!writer.startCapturingTelemetry(dir.filePath(QStringLiteral("no/such/folder.ass")), {}));
        QVERIFY(!writer.capturing());
    }
};

QTEST_GUILESS_MAIN(SubtitleWriterTest)

#include "SubtitleWriterTest.moc"
