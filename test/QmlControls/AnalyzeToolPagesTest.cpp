// The MAVLink inspector and console pages on the main window's engine against
// a simulated vehicle: both load without QML warnings; the inspector lists the
// vehicle's messages, plots a field from its check box and lets go of the
// plot when the vehicle goes; the console runs a command on the vehicle's
// shell, shows its coloured output after the prompt and browses its history.
#include "../Vehicle/VehicleTestFixture.h"

#include "MAVLinkChartController.h"
#include "MAVLinkInspectorController.h"
#include "MavlinkConsoleController.h"
#include "QmlObjectListModel.h"
#include "SimulatedShell.h"
#include "SimulatedTelemetry.h"
#include "VntMAVLinkInspectorModel.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtCharts/QXYSeries>

using VntQmlTest::findItem;

class AnalyzeToolPagesTest : public QObject
{
    Q_OBJECT

private:
    static QQuickWindow* _window() { return qobject_cast<QQuickWindow*>(VntTestApp::mainWindow()); }

    // The page made on the main window's engine, shown above its content.
    static QQuickItem* _createPage(const char* url)
    {
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        QQmlComponent component(engine, QUrl(QString::fromLatin1(url)));
        auto* page = qobject_cast<QQuickItem*>(component.create());
        if (!page) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // On the window's own background, as the analyze view shows it.
        QQmlComponent backdrop(engine);
        backdrop.setData("import QtQuick 2.15; import Vantora.Palette 1.0\n"
                         "Rectangle { VntPalette { id: palette } color: palette.window }", QUrl());
        auto* background = qobject_cast<QQuickItem*>(backdrop.create());
        if (background) {
            // A visual parent does not own its items: the page owns this one,
            // so that it goes (with its palette and bindings) with the page.
            background->setParent(page);
            background->setParentItem(page);
            background->setSize(QSizeF(1200, 800));
            background->setZ(-1);
        }
        page->setParentItem(_window()->contentItem());
        page->setSize(QSizeF(1200, 800));
        page->setZ(1e6);
        return page;
    }

    // Under an X server, a picture of the window for review.
    static void _screenshot(const char* name)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            return;
        }
        const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
        QDir().mkpath(folder);
        QTest::qWait(300);
        _window()->grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name)));
    }

    static int _indexOf(VntMAVLinkSystem* system, const QString& name)
    {
        for (int i = 0; i < system->messages()->count(); ++i) {
            if (system->messages()->value<VntMAVLinkMessage*>(i)->name() == name) {
                return i;
            }
        }
        return -1;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        QVERIFY(_window());
        VntQmlTest::startCollecting();
    }

    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    void init() { VntQmlTest::qmlWarnings().clear(); }

    void inspectorPage()
    {
        QPointer<QQuickItem> page;
        {
            ConnectedVehicle connected;
            QVERIFY(connected.connect(47));
            SimulatedTelemetry telemetry(connected.sim.get());
            telemetry.start();

            page = _createPage("qrc:/qml/MAVLinkInspectorPage.qml");
            QVERIFY(page);
            auto* controller = page->findChild<MAVLinkInspectorController*>(QStringLiteral("inspectorController"));
            QVERIFY(controller);
            QTRY_VERIFY(controller->activeSystem() && controller->activeSystem()->id() == 47);
            VntMAVLinkSystem* system = controller->activeSystem();
            QTRY_VERIFY(_indexOf(system, QStringLiteral("ATTITUDE")) >= 0);
            QTRY_VERIFY(findItem(page, QStringLiteral("messageButton")));
            QCOMPARE(findItem(page, QStringLiteral("systemCombo"))->property("currentText").toString(), QStringLiteral("System 47"));

            // The message is chosen as its button does; its fields show with their boxes.
            system->setSelected(_indexOf(system, QStringLiteral("ATTITUDE")));
            QObject* box = nullptr;
            QTRY_VERIFY((box = findItem(page, QStringLiteral("plot1_roll"))) != nullptr);
            QVERIFY(box->property("enabled").toBool());
            QVERIFY(!box->property("checked").toBool());
            QVERIFY(QMetaObject::invokeMethod(box, "clicked"));
            QObject* chartView = findItem(page, QStringLiteral("chart1"));
            QVERIFY(chartView);
            auto* chart = chartView->property("chartController").value<MAVLinkChartController*>();
            QVERIFY(chart);
            QCOMPARE(chart->chartFields().count(), 1);
            auto* roll = chart->chartFields().first().value<VntMAVLinkMessageField*>();
            QCOMPARE(roll->label(), QStringLiteral("ATTITUDE: roll"));
            QTRY_VERIFY(box->property("checked").toBool());
            // The same field cannot go on the second chart as well.
            QObject* other = findItem(page, QStringLiteral("plot2_roll"));
            QVERIFY(other && !other->property("enabled").toBool());
            auto* series = qobject_cast<QtCharts::QXYSeries*>(roll->series());
            QVERIFY(series);
            QTRY_VERIFY(series->count() >= 10);
            QCOMPARE(series->name(), QStringLiteral("ATTITUDE: roll"));
            QCOMPARE(series->color(), QColor(QStringLiteral("#00E04B")));
            _screenshot("MAVLinkInspectorPage.png");

            // Unticked: the series goes and, with it, the chart controller.
            QVERIFY(QMetaObject::invokeMethod(box, "clicked"));
            QTRY_VERIFY(chartView->property("chartController").value<QObject*>() == nullptr);
            QCOMPARE(chartView->property("count").toInt(), 0);
            QVERIFY(!box->property("checked").toBool());
            QCOMPARE(controller->charts()->count(), 0);

            // Plotted again; then the vehicle goes while it is plotted.
            QVERIFY(QMetaObject::invokeMethod(box, "clicked"));
            QTRY_VERIFY(box->property("checked").toBool());
            QCOMPARE(controller->charts()->count(), 1);
            telemetry.stop();
            // The fixture's end disconnects the link.
        }
        auto* controller = page->findChild<MAVLinkInspectorController*>(QStringLiteral("inspectorController"));
        QTRY_COMPARE(controller->activeSystem(), nullptr);
        QObject* chartView = findItem(page, QStringLiteral("chart1"));
        QTRY_VERIFY(chartView->property("chartController").value<QObject*>() == nullptr);
        QCOMPARE(chartView->property("count").toInt(), 0);
        QTest::qWait(5 * MAVLinkChartController::refreshMsecs);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
        delete page;
    }

    void consolePage()
    {
        ConnectedVehicle connected;
        QVERIFY(connected.connect(48));
        auto* shell = new SimulatedShell(connected.sim.get());
        shell->setOutput("ver", { "WARN  <b>low</b> & more\n", "ERROR\tx\x1b", "[K\n" });

        QScopedPointer<QQuickItem> page(_createPage("qrc:/qml/MavlinkConsolePage.qml"));
        QVERIFY(page);
        auto* console = page->findChild<MavlinkConsoleController*>(QStringLiteral("consoleController"));
        QVERIFY(console);
        QCOMPARE(console->vehicle(), connected.vehicle.data());
        QObject* field = findItem(page.data(), QStringLiteral("commandField"));
        QObject* text = findItem(page.data(), QStringLiteral("consoleText"));
        QVERIFY(field && text);
        QVERIFY(text->property("text").toString().contains(QStringLiteral("&gt;")));   // the prompt

        field->setProperty("text", QStringLiteral("ver"));
        QVERIFY(QMetaObject::invokeMethod(field, "accepted"));
        QTRY_COMPARE(shell->commands(), QList<QByteArray>{ "ver" });
        QCOMPARE(field->property("text").toString(), QString());
        QTRY_VERIFY(console->text().contains(QStringLiteral(">ERROR</font>&nbsp;&nbsp;&nbsp;&nbsp;x")));
        QVERIFY(console->text().contains(QStringLiteral(">WARN</font>&nbsp;&nbsp;&lt;b&gt;low&lt;/b&gt;&nbsp;&amp;&nbsp;more")));
        // The page shows it after the command's echo, with the prompt last.
        QTRY_VERIFY(text->property("text").toString().contains(QStringLiteral("WARN")));
        QVERIFY(text->property("text").toString().contains(QStringLiteral("ERROR")));

        // The Up key brings the last command back.
        QVERIFY(QMetaObject::invokeMethod(field, "forceActiveFocus"));
        QTRY_VERIFY(field->property("activeFocus").toBool());
        QTest::keyClick(_window(), Qt::Key_Up);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("ver"));
        QTest::keyClick(_window(), Qt::Key_Down);
        QTRY_COMPARE(field->property("text").toString(), QString());
        _screenshot("MavlinkConsolePage.png");
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }
};

VNT_TEST_APP_MAIN(AnalyzeToolPagesTest)
#include "AnalyzeToolPagesTest.moc"
