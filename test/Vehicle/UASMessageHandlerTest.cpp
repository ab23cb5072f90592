/*
 * Feeds status texts to the toolbox's UASMessageHandler and checks the lines it lists, its
 * counters and its signals. Texts enter through handleTextMessage() or the active vehicle's
 * textMessageReceived signal and come out as UASMessage values with the raw text and an escaped
 * rich-text line. The handler is shared between cases, so a case drains the counters, clears the
 * list, connects a new vehicle or takes a baseline before it relies on a count. The repeat cases
 * also replace the handler's clock with one they set by hand, which makes the time gaps exact.
 */
#include "UASMessageHandler.h"
#include "VehicleTestFixture.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

// The rich-text lines of status texts and the handler's counters.
class UASMessageHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void _formattedLine_data();
    void _formattedLine();
    void _countsAndLatestError();
    void _followsActiveVehicle();
    void _calibrationTextsOfPx4Dropped();
    void _clearMessagesSignalsEmptyList();
    void _longTextIsCut();
    void _secondComponentMarksLaterLines();
    void _textsFromWorkerThread();
    void _repeatedTextsCollapse_data();
    void _repeatedTextsCollapse();
};

void UASMessageHandlerTest::_formattedLine_data()
{
    QTest::addColumn<int>("componentId");
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The component id shows just when the flag says that several components have spoken; here id
    // 1 comes with false and the line names no sender. Severities 2 and 3 take the style marker
    // #E, 5 takes #I, and 6 and 9 take #N.
    QTest::newRow("error, one component") << 1 << false << 3 << QStringLiteral("EKF failure")
        << QStringLiteral("<font style=\"<#E>\">[12:00:00.000] Error: EKF failure</font><br/>");
    QTest::newRow("notice, several components") << 190 << true << 5 << QStringLiteral("ok")
        << QStringLiteral("<font style=\"<#I>\">[12:00:00.000 COMP:190] Notice: ok</font><br/>");
    QTest::newRow("unknown severity") << 1 << false << 9 << QStringLiteral("x")
        << QStringLiteral("<font style=\"<#N>\">[12:00:00.000] x</font><br/>");
    // A %1 sent by the vehicle must survive formatting. If the line were filled by chained arg()
    // calls after the text, a later value could land in the sender's %1.
    QTest::newRow("placeholder kept") << 1 << false << 6 << QStringLiteral("%1 done")
        << QStringLiteral("<font style=\"<#N>\">[12:00:00.000] Info: %1 done</font><br/>");
    QTest::newRow("markup escaped") << 1 << false << 2
        << QStringLiteral("<img src=\"http://x/y.png\"><a href=\"u\">go</a> & more")
        << QStringLiteral("<font style=\"<#E>\">[12:00:00.000] Critical: &lt;img src=&quot;http://x/y.png&quot;&gt;"
                          "&lt;a href=&quot;u&quot;&gt;go&lt;/a&gt; &amp; more</font><br/>");
}

void UASMessageHandlerTest::_formattedLine()
{
    QFETCH(int, componentId);
    QFETCH(bool, multiple);
    QFETCH(int, severity);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(UASMessageHandler::formatMessage(QStringLiteral("12:00:00.000"), componentId, multiple, severity, text),
             expected);
}

void UASMessageHandlerTest::_countsAndLatestError()
{
    UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
    // Each take returns the count and resets it to zero, so these three calls discard what earlier
    // cases left behind.
    handler->takeErrorCount();
    handler->takeWarningCount();
    handler->takeNormalCount();

    handler->handleTextMessage(1, 1, 3, QStringLiteral("<b>bad</b>"));
    handler->handleTextMessage(1, 1, 4, QStringLiteral("careful"));
    // Severities 9 and -1 are outside the known range and both count as normal, which gives the 2
    // below.
    handler->handleTextMessage(1, 1, 9, QStringLiteral("odd"));
    handler->handleTextMessage(1, 1, -1, QStringLiteral("odder"));

    QCOMPARE(handler->takeErrorCount(), 1);
    QCOMPARE(handler->takeErrorCount(), 0);
    QCOMPARE(handler->takeWarningCount(), 1);
    QCOMPARE(handler->takeNormalCount(), 2);
    QCOMPARE(handler->latestError(), QStringLiteral(" Error: <b>bad</b>"));

    // Four differing texts were just added, so the count minus 4 is the index of the first of
    // them, whatever the list held before.
    const UASMessage last = handler->messages().at(handler->messageCount() - 4);
    QCOMPARE(last.text, QStringLiteral("<b>bad</b>"));
    QVERIFY(last.formattedText.contains(QStringLiteral("&lt;b&gt;bad&lt;/b&gt;")));
    QVERIFY(!last.formattedText.contains(QStringLiteral("<b>")));
}

void UASMessageHandlerTest::_followsActiveVehicle()
{
    UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
    StationFixture station;
    const SharedLinkInterfacePtr link = station.connectUdpLink();
    QVERIFY(link);
    auto sim = StationFixture::simulatedVehicle(link, 5);
    QVERIFY(sim);
    Vehicle* vehicle = station.hear(sim.get());
    QVERIFY(vehicle && station.waitUntilActive(vehicle));
    QCOMPARE(handler->messageCount(), 0);   // a new active vehicle starts an empty list

    // Attached after activation, so the signals of the switch to this vehicle stay out of the
    // counts and the text below is the first entry.
    QSignalSpy received(handler, &UASMessageHandler::textMessageReceived);
    QSignalSpy counted(handler, &UASMessageHandler::textMessageCountChanged);
    emit vehicle->textMessageReceived(5, 1, 6, QStringLiteral("from the vehicle"));
    QCOMPARE(received.count(), 1);
    const UASMessage message = received.at(0).at(0).value<UASMessage>();
    QCOMPARE(message.text, QStringLiteral("from the vehicle"));
    QCOMPARE(counted.last().at(0).toInt(), 1);

    // The vehicle goes: the list empties and a null message says so.
    link->disconnect();
    // The handler's signal may come after the manager has dropped the vehicle, so both are polled.
    // By then the spy holds at least the text and the null message.
    QTRY_VERIFY(!station.manager->activeVehicle());
    QTRY_VERIFY(received.count() >= 2);
    QVERIFY(received.last().at(0).value<UASMessage>().isNull());
    QCOMPARE(counted.last().at(0).toInt(), 0);
    QCOMPARE(handler->messageCount(), 0);
    // Even a copy handed out earlier stays whole.
    QCOMPARE(message.text, QStringLiteral("from the vehicle"));
}

void UASMessageHandlerTest::_calibrationTextsOfPx4Dropped()
{
    UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
    StationFixture station;
    const SharedLinkInterfacePtr link = station.connectUdpLink();
    QVERIFY(link);
    auto sim = StationFixture::simulatedVehicle(link, 6);   // reports the PX4 autopilot type
    QVERIFY(sim);
    Vehicle* vehicle = station.hear(sim.get());
    QVERIFY(vehicle && station.waitUntilActive(vehicle));

    const int before = handler->messageCount();
    // The match on [cal] is case-sensitive: with a PX4 vehicle active this text leaves the count
    // as it was, while [CAL] below adds a line.
    handler->handleTextMessage(6, 1, 6, QStringLiteral("[cal] progress <10>"));
    QCOMPARE(handler->messageCount(), before);
    handler->handleTextMessage(6, 1, 6, QStringLiteral("[CAL] progress <10>"));
    QCOMPARE(handler->messageCount(), before + 1);

    // Without an active vehicle the text is listed.
    link->disconnect();
    // Losing the vehicle also empties the list, so the next text makes the count 1, not one more
    // than before.
    QTRY_VERIFY(!station.manager->activeVehicle());
    handler->handleTextMessage(0, 1, 6, QStringLiteral("[cal] progress <10>"));
    QCOMPARE(handler->messageCount(), 1);
}

void UASMessageHandlerTest::_clearMessagesSignalsEmptyList()
{
    UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
    // This error is never taken. That takeErrorCount() returns 0 at the end shows that clearing
    // drops the pending count along with the lines.
    handler->handleTextMessage(0, 1, 3, QStringLiteral("error"));
    handler->clearMessages();
    // The spy starts between the two clears, so its one signal comes from clearing a list that was
    // already empty.
    QSignalSpy counted(handler, &UASMessageHandler::textMessageCountChanged);
    handler->clearMessages();
    QCOMPARE(counted.count(), 1);
    QCOMPARE(counted.at(0).at(0).toInt(), 0);
    QCOMPARE(handler->messageCount(), 0);
    QCOMPARE(handler->takeErrorCount(), 0);
    QCOMPARE(handler->latestError(), QStringLiteral(" Error: error"));   // kept
}

void UASMessageHandlerTest::_longTextIsCut()
{
    UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
    handler->clearMessages();
    // 1747626 copies of three characters, 5242878 in all. The bracket is included because it grows
    // from one character to four when escaped.
    const QString huge = QStringLiteral("ab<").repeated(5 * 1024 * 1024 / 3);
    handler->handleTextMessage(0, 1, 6, huge);
    handler->handleTextMessage(0, 1, 6, QStringLiteral("y").repeated(UASMessageHandler::maxTextLength));

    const QList<UASMessage> messages = handler->messages();
    QCOMPARE(messages.count(), 2);
    QCOMPARE(messages.at(0).text.size(), UASMessageHandler::maxTextLength);
    // The ellipsis takes the last place within the limit, so maxTextLength - 1 characters of the
    // original remain; chopped(1) removes the ellipsis before the comparison.
    QVERIFY(huge.startsWith(messages.at(0).text.chopped(1)));
    QCOMPARE(messages.at(0).text.back(), QChar(0x2026));
    // Escaping doubles this text, three characters becoming six, and the markup adds a little
    // more. The bound is there to show that the line is built from the cut text, not from the
    // whole.
    QVERIFY(messages.at(0).formattedText.size() < 8 * UASMessageHandler::maxTextLength);
    // A text of exactly the limit is whole.
    QCOMPARE(messages.at(1).text, QStringLiteral("y").repeated(UASMessageHandler::maxTextLength));
}

// Once a second component has spoken, every later line names its sender,
// the first component's too.
void UASMessageHandlerTest::_secondComponentMarksLaterLines()
{
    UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
    handler->clearMessages();
    handler->handleTextMessage(0, 1, 6, QStringLiteral("from the autopilot"));
    handler->handleTextMessage(0, 190, 6, QStringLiteral("from the station"));
    handler->handleTextMessage(0, 1, 6, QStringLiteral("autopilot again"));
    const QList<UASMessage> messages = handler->messages();
    QCOMPARE(messages.count(), 3);
    QVERIFY2(messages.at(1).formattedText.contains(QStringLiteral(" COMP:190]")), qPrintable(messages.at(1).formattedText));
    QVERIFY2(messages.at(2).formattedText.contains(QStringLiteral(" COMP:1]")), qPrintable(messages.at(2).formattedText));
}

void UASMessageHandlerTest::_textsFromWorkerThread()
{
    UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
    handler->clearMessages();
    QSignalSpy received(handler, &UASMessageHandler::textMessageReceived);

    // The video recorder reports from its own thread, while the GUI clears the list.
    QThread* worker = QThread::create([handler]() {
        // Each text has its own number, so none repeats another and 200 separate announcements are
        // due, even for texts that a clear on the other thread removes at once.
        for (int i = 0; i < 200; i++) {
            handler->handleTextMessage(0, 0, 2, QStringLiteral("recording %1").arg(i));
        }
    });
    worker->start();
    for (int i = 0; i < 20; i++) {
        handler->clearMessages();
        QTest::qWait(1);
    }
    // wait() blocks this thread without running its events, so the worker has to finish without
    // help from here. Deletion comes after it, since destroying a QThread that is still running
    // aborts the program.
    QVERIFY(worker->wait(10000));
    delete worker;

    // Runs the event loop while it polls, so announcements that arrive after the worker has ended
    // are still counted.
    QTRY_COMPARE(received.count(), 200);
    for (const QList<QVariant>& arguments : received) {
        QVERIFY(arguments.at(0).value<UASMessage>().text.startsWith(QStringLiteral("recording ")));
    }
}


namespace {

// One status text as the vehicle sends it, at a time of the handler's clock.
struct SentText
{
    qint64  atMs;
    int     componentId;
    int     severity;
    QString text;
};

// One line of the list: sender, severity, text and how many copies it gathered.
struct ListedLine
{
    int     componentId;
    int     severity;
    QString text;
    // Includes the first copy: 1 means the text came once.
    int     repeats;

    bool operator==(const ListedLine& other) const
    {
        return componentId == other.componentId && severity == other.severity && text == other.text
            && repeats == other.repeats;
    }
};

QString describe(const QList<ListedLine>& lines)
{
    QStringList parts;
    for (const ListedLine& line : lines) {
        // The four values go into a single arg() call, which fills the places in one pass, so a %1
        // inside a text is printed as it stands.
        parts << QStringLiteral("[comp %1, sev %2, \"%3\" x%4]").arg(QString::number(line.componentId), QString::number(line.severity),
                                                                  line.text, QString::number(line.repeats));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// QtTest columns and QFETCH carry these lists as meta types. The macro specializes a Qt template
// and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<SentText>)
Q_DECLARE_METATYPE(QList<ListedLine>)

// ArduPilot restarts a replaced mission with "Auto mission changed,
// restarted command" and "Mission: 8 WP" in turn: copies of a text that
// follow each other within the repeat window gather in one line with their
// count, whatever came in between; the line moves to the end with the newest
// copy. Another sender or severity is another text; a copy after a quiet
// window starts a line of its own.
void UASMessageHandlerTest::_repeatedTextsCollapse_data()
{
    QTest::addColumn<QList<SentText>>("sent");
    QTest::addColumn<QList<ListedLine>>("listed");

    const QString changed = QStringLiteral("Auto mission changed, restarted command");
    const QString mission = QStringLiteral("Mission: 8 WP");
    const qint64 window = UASMessageHandler::repeatWindowMs;

    QList<SentText> sixteen;
    for (int i = 0; i < 16; i++) {
        sixteen << SentText{ i * 100, 1, 2, changed };
    }
    QTest::newRow("one text in a row") << sixteen << QList<ListedLine>{ { 1, 2, changed, 16 } };

    QList<SentText> alternating;
    for (int i = 0; i < 20; i++) {
        // Each text returns after 2000 ms with the other one in between, so finding its line means
        // looking past the last one. Forty texts end as two lines of 20, which needs a window of
        // at least 2000 ms.
        alternating << SentText{ i * 2000, 1, 2, changed } << SentText{ i * 2000 + 10, 1, 6, mission };
    }
    QTest::newRow("two texts in turn")
        << alternating << QList<ListedLine>{ { 1, 2, changed, 20 }, { 1, 6, mission, 20 } };
    // The copy at 30 joins the line begun at 0, and that line moves behind the two that came in
    // between.
    QTest::newRow("interleaved: the newest copy's line is last")
        << QList<SentText>{ { 0, 1, 2, changed }, { 10, 1, 6, mission }, { 20, 1, 3, QStringLiteral("EKF variance") },
                            { 30, 1, 2, changed } }
        << QList<ListedLine>{ { 1, 6, mission, 1 }, { 1, 3, QStringLiteral("EKF variance"), 1 }, { 1, 2, changed, 2 } };
    // The gap equals the window exactly and still joins, so the limit is inclusive; one
    // millisecond more, in the next row, does not.
    QTest::newRow("just inside the window")
        << QList<SentText>{ { 0, 1, 2, changed }, { 5, 1, 6, mission }, { window, 1, 2, changed } }
        << QList<ListedLine>{ { 1, 6, mission, 1 }, { 1, 2, changed, 2 } };
    QTest::newRow("outside the window: a new line")
        << QList<SentText>{ { 0, 1, 2, changed }, { 5, 1, 6, mission }, { window + 1, 1, 2, changed } }
        << QList<ListedLine>{ { 1, 2, changed, 1 }, { 1, 6, mission, 1 }, { 1, 2, changed, 1 } };
    // Each gap is window - 1, though the last copy comes 3 * window - 3 after the first. Measured
    // from the first copy, the third at 2 * window - 2 would already start a new line.
    QTest::newRow("the window runs from the newest copy")
        << QList<SentText>{ { 0, 1, 2, changed }, { window - 1, 1, 2, changed }, { 2 * window - 2, 1, 2, changed },
                            { 3 * window - 3, 1, 2, changed } }
        << QList<ListedLine>{ { 1, 2, changed, 4 } };
    // The third copy comes 1 ms after the second and window + 2 after the first, so it joins the
    // newer line and the counts are 1 and 2.
    QTest::newRow("after a new line the old one is left")
        << QList<SentText>{ { 0, 1, 2, changed }, { window + 1, 1, 2, changed }, { window + 2, 1, 2, changed } }
        << QList<ListedLine>{ { 1, 2, changed, 1 }, { 1, 2, changed, 2 } };
    // The third text matches the first in sender, severity and words, so it joins that line across
    // the severity 6 one and moves it to the end.
    QTest::newRow("different severity")
        << QList<SentText>{ { 0, 1, 2, changed }, { 10, 1, 6, changed }, { 20, 1, 2, changed } }
        << QList<ListedLine>{ { 1, 6, changed, 1 }, { 1, 2, changed, 2 } };
    QTest::newRow("different component")
        << QList<SentText>{ { 0, 1, 2, changed }, { 10, 190, 2, changed }, { 20, 1, 2, changed } }
        << QList<ListedLine>{ { 190, 2, changed, 1 }, { 1, 2, changed, 2 } };
    QTest::newRow("different words")
        << QList<SentText>{ { 0, 1, 6, QStringLiteral("Mission: 8 WP") }, { 10, 1, 6, QStringLiteral("Mission: 9 WP") } }
        << QList<ListedLine>{ { 1, 6, QStringLiteral("Mission: 8 WP"), 1 }, { 1, 6, QStringLiteral("Mission: 9 WP"), 1 } };
    QTest::newRow("a place marker in the text")
        << QList<SentText>{ { 0, 1, 3, QStringLiteral("%1 x") }, { 10, 1, 6, mission }, { 20, 1, 3, QStringLiteral("%1 x") } }
        << QList<ListedLine>{ { 1, 6, mission, 1 }, { 1, 3, QStringLiteral("%1 x"), 2 } };
}

void UASMessageHandlerTest::_repeatedTextsCollapse()
{
    QFETCH(QList<SentText>, sent);
    QFETCH(QList<ListedLine>, listed);

    UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
    qint64 nowMs = 0;
    // The lambda refers to the local nowMs, so the handler must not keep it once this function
    // returns. That is why the clock is replaced below before the first check that could return
    // early.
    handler->setClock([&nowMs]() { return nowMs; });
    handler->clearMessages();
    QSignalSpy received(handler, &UASMessageHandler::textMessageReceived);

    for (const SentText& text : sent) {
        nowMs = text.atMs;
        handler->handleTextMessage(1, text.componentId, text.severity, text.text);
    }
    const QList<UASMessage> messages = handler->messages();
    handler->setClock(UASMessageHandler::Clock());
    // The messages were copied before this clear. The spy is still attached, so the later
    // comparison with sent.count() also requires that clearing announces no text.
    handler->clearMessages();

    QList<ListedLine> lines;
    for (const UASMessage& message : messages) {
        lines << ListedLine{ message.componentId, message.severity, message.text, message.repeats };
    }
    QVERIFY2(lines == listed, qPrintable(QStringLiteral("listed %1\nwanted %2").arg(describe(lines), describe(listed))));

    // Each line shows its count after the text, escaped with it; a text
    // that came once has none.
    for (const UASMessage& message : messages) {
        const QString tail = message.repeats > 1
            ? QStringLiteral(" %1 (\u00d7%2)</font><br/>").arg(message.text.toHtmlEscaped(), QString::number(message.repeats))
            : QStringLiteral(" %1</font><br/>").arg(message.text.toHtmlEscaped());
        QVERIFY2(message.formattedText.endsWith(tail), qPrintable(message.formattedText));
        // The rows' own texts hold no multiplication sign, so the count finds just the repeat
        // marker: once for a gathered line, otherwise not at all.
        QCOMPARE(message.formattedText.count(QChar(0x00d7)), message.repeats > 1 ? 1 : 0);
    }
    // Every copy is announced, also one that joins a line, with its count.
    QCOMPARE(received.count(), sent.count());
    // Joining moves a line to the end, so in each row the last text sent is also the last one
    // listed, and its announcement must carry the same count and formatted line.
    QCOMPARE(received.last().at(0).value<UASMessage>().repeats, messages.last().repeats);
    QCOMPARE(received.last().at(0).value<UASMessage>().formattedText, messages.last().formattedText);
}

VNT_TEST_APP_MAIN(UASMessageHandlerTest)
#include "UASMessageHandlerTest.moc"
