#include "UASMessageHandler.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QtTest>

// The rich-text lines of status texts and the handler's counters.
class UASMessageHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void _formattedLine_data();
    void _formattedLine();
    void _countsAndLatestError();
};

void UASMessageHandlerTest::_formattedLine_data()
{
    QTest::addColumn<int>("componentId");
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("error, one component") << 1 << false << 3 << QStringLiteral("EKF failure")
        << QStringLiteral("<font style=\"<#E>\">[12:00:00.000] Error: EKF failure</font><br/>");
    QTest::newRow("notice, several components") << 190 << true << 5 << QStringLiteral("ok")
        << QStringLiteral("<font style=\"<#I>\">[12:00:00.000 COMP:190] Notice: ok</font><br/>");
    QTest::newRow("unknown severity") << 1 << false << 9 << QStringLiteral("x")
        << QStringLiteral("<font style=\"<#N>\">[12:00:00.000] x</font><br/>");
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
    handler->takeErrorCount();
    handler->takeWarningCount();
    handler->takeNormalCount();

    handler->handleTextMessage(1, 1, 3, QStringLiteral("<b>bad</b>"));
    handler->handleTextMessage(1, 1, 4, QStringLiteral("careful"));
    handler->handleTextMessage(1, 1, 9, QStringLiteral("odd"));
    handler->handleTextMessage(1, 1, -1, QStringLiteral("odder"));

    QCOMPARE(handler->takeErrorCount(), 1);
    QCOMPARE(handler->takeErrorCount(), 0);
    QCOMPARE(handler->takeWarningCount(), 1);
    QCOMPARE(handler->takeNormalCount(), 2);
    QCOMPARE(handler->latestError(), QStringLiteral(" Error: <b>bad</b>"));

    const UASMessage last = handler->messages().at(handler->messageCount() - 4);
    QCOMPARE(last.text, QStringLiteral("<b>bad</b>"));
    QVERIFY(last.formattedText.contains(QStringLiteral("&lt;b&gt;bad&lt;/b&gt;")));
    QVERIFY(!last.formattedText.contains(QStringLiteral("<b>")));
}

VNT_TEST_APP_MAIN(UASMessageHandlerTest)
#include "UASMessageHandlerTest.moc"
