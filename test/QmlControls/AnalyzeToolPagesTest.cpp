// The MAVLink inspector and console pages on the main window's engine against
// a simulated vehicle: both load without QML warnings; the inspector lists the
// vehicle's messages, plots a field from its check box and lets go of the
// plot when the vehicle goes; the console runs a command on the vehicle's
// shell, shows its coloured output after the prompt and browses its history.
// An inspector chart fed far more samples than it has pixel columns is handed
// about two points per column and still draws the line from the window's
// smallest to its largest value.
#include "../Vehicle/VehicleTestFixture.h"

#include "MAVLinkChartController.h"
#include "MAVLinkInspectorController.h"
#include "MavlinkConsoleController.h"
#include "QmlObjectListModel.h"
#include "SimulatedShell.h"
#include "SimulatedTelemetry.h"
#include "VntMAVLinkInspectorModel.h"
#include "VntQmlTestHelpers.h"
#include "VntPixelChecks.h"
#include "VntSpeedBound.h"
#include "VntStallMeter.h"
#include "VntTestApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QWheelEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QSignalSpy>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QXYSeries>
#include <algorithm>
#include <cmath>
#include <cstring>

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
        QVERIFY(VntQmlTest::saveScreenshot(_window(), QString::fromLatin1(name), 300));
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
            QTest::qWait(300);   // the last packets in flight are in

            // The count and the values are shown as they are, but read at most
            // ten times a second: a burst of 200 values changes the text once.
            QObject* count = findItem(page, QStringLiteral("messageCount"));
            QObject* value = findItem(page, QStringLiteral("value_roll"));
            QVERIFY(count && value);
            auto* attitude = system->messages()->value<VntMAVLinkMessage*>(system->selected());
            QCOMPARE(attitude->name(), QStringLiteral("ATTITUDE"));
            QTRY_COMPARE(count->property("text").toString(), QString::number(attitude->count()));
            QTRY_COMPARE(value->property("text").toString(), roll->value());
            QSignalSpy shown(value, SIGNAL(textChanged(QString)));
            for (int i = 0; i < 200; ++i) {
                roll->updateValue(QStringLiteral("burst %1").arg(i), i);
            }
            QTRY_COMPARE(value->property("text").toString(), QStringLiteral("burst 199"));
            QCOMPARE(shown.count(), 1);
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

    // In the analyze view, at both window sizes, a field ticked for Plot 1
    // gets a chart it can be read in: a plot at least 120 pixels high (it got
    // some fifty at 1024 x 600), which the page, scrolled by the wheel where it
    // does not hold it, brings whole into the window, the line drawn in it.
    void inspectorChartReachable_data()
    {
        QTest::addColumn<QSize>("size");
        for (const QSize& size : { QSize(1024, 600), QSize(1920, 1080) }) {
            QTest::newRow(QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height())) << size;
        }
    }

    void inspectorChartReachable()
    {
        QFETCH(QSize, size);
        QQuickWindow* window = _window();
        const QSize before = window->size();
        const auto restore = qScopeGuard([window, before]() {
            window->resize(before);
            QMetaObject::invokeMethod(window, "showFlyView");
        });
        window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(window->contentItem()->size(), QSizeF(size), kVntWaitMs);
        ConnectedVehicle connected;
        QVERIFY(connected.connect(50));
        SimulatedTelemetry telemetry(connected.sim.get());
        telemetry.start();

        QVERIFY(QMetaObject::invokeMethod(window, "showAnalyzeView"));
        QObject* pages = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pages = findItem(window->contentItem(), QStringLiteral("analyzePageList"))) != nullptr, kVntWaitMs);
        const QVariantList pageList = pages->property("pages").toList();
        int inspector = -1;
        for (int i = 0; i < pageList.count(); i++) {
            QObject* entry = pageList[i].value<QObject*>();
            const QString title = entry ? entry->property("title").toString() : pageList[i].toMap().value(QStringLiteral("title")).toString();
            inspector = title == QLatin1String("MAVLink Inspector") ? i : inspector;
        }
        QVERIFY(inspector >= 0);
        pages->setProperty("currentIndex", inspector);
        QQuickItem* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = pages->property("pageItem").value<QQuickItem*>()) != nullptr
                                     && page->findChild<MAVLinkInspectorController*>(QStringLiteral("inspectorController")), kVntWaitMs);
        auto* controller = page->findChild<MAVLinkInspectorController*>(QStringLiteral("inspectorController"));
        QTRY_VERIFY_WITH_TIMEOUT(controller->activeSystem() && controller->activeSystem()->id() == 50, kVntWaitMs);
        VntMAVLinkSystem* system = controller->activeSystem();
        QTRY_VERIFY_WITH_TIMEOUT(_indexOf(system, QStringLiteral("ATTITUDE")) >= 0, kVntWaitMs);
        system->setSelected(_indexOf(system, QStringLiteral("ATTITUDE")));
        QQuickItem* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = qobject_cast<QQuickItem*>(findItem(page, QStringLiteral("plot1_roll")))) && box->isVisible(), kVntWaitMs);
        VntQmlTest::scrollIntoView(box);
        QVERIFY(VntQmlTest::waitUntilSettled(window, box));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, VntQmlTest::sceneRect(box).center().toPoint());
        auto* chart = qobject_cast<QQuickItem*>(findItem(page, QStringLiteral("chart1")));
        QVERIFY(chart);
        QTRY_VERIFY_WITH_TIMEOUT(chart->property("chartController").value<QObject*>() != nullptr, kVntWaitMs);
        QVERIFY(VntQmlTest::waitUntilSettled(window, chart));

        const auto plot = [chart]() {
            const QRectF area = chart->property("plotArea").toRectF();
            return chart->mapRectToScene(area);
        };
        QVERIFY2(plot().height() >= 120, qPrintable(QStringLiteral("the plot: %1").arg(VntQmlTest::describe(plot()))));

        // Scrolled by the wheel over the chart until its plot lies whole in
        // the window.
        const QRectF windowRect(0, 0, window->width(), window->height());
        QQuickItem* scroll = chart->parentItem();
        while (scroll && !scroll->inherits("QQuickFlickable")) {
            scroll = scroll->parentItem();
        }
        for (int steps = 0; !windowRect.contains(plot()); steps++) {
            QVERIFY2(scroll, qPrintable(QStringLiteral("the plot at %1 leaves the window, and the page does not scroll")
                                            .arg(VntQmlTest::describe(plot()))));
            QVERIFY2(steps < 20, "the page never brought the plot whole into the window");
            // Over the part of the chart in sight, or else the bottom of the column.
            const QRectF column = VntQmlTest::sceneRect(scroll).intersected(windowRect);
            const QRectF shown = VntQmlTest::sceneRect(chart).intersected(column);
            const QPointF at = shown.height() > 2 ? shown.center() : QPointF(column.center().x(), column.bottom() - 2);
            const double y = scroll->property("contentY").toDouble();
            QWheelEvent event(at, window->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            event.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff));
            QGuiApplication::sendEvent(window, &event);
            QTRY_VERIFY_WITH_TIMEOUT(!scroll->property("moving").toBool(), kVntWaitMs);
            QVERIFY2(scroll->property("contentY").toDouble() > y, qPrintable(QStringLiteral("the wheel moved nothing: the plot at %1")
                                                                                 .arg(VntQmlTest::describe(plot()))));
        }
        // The line, in the first series' colour, in the frame drawn once it
        // has points.
        auto* chartController = chart->property("chartController").value<MAVLinkChartController*>();
        QVERIFY(chartController && chartController->chartFields().count() == 1);
        auto* series = qobject_cast<QtCharts::QXYSeries*>(chartController->chartFields().first().value<VntMAVLinkMessageField*>()->series());
        QVERIFY(series);
        QTRY_VERIFY_WITH_TIMEOUT(series->count() >= 10, kVntWaitMs);
        QVERIFY(VntQmlTest::waitUntilSettled(window, chart));
        const auto lineColour = [](const QColor& c) { return c.green() > 180 && c.red() < 80 && c.blue() < 130; };
        const double pixels = VntPixelChecks::drawnShare(window, chart, lineColour) * chart->width() * chart->height();
        QVERIFY2(pixels >= 20, qPrintable(QStringLiteral("%1 pixels in the line's colour, the plot at %2")
                                                               .arg(pixels).arg(VntQmlTest::describe(plot()))));
        _screenshot(QStringLiteral("MAVLinkInspectorChart-%1x%2.png").arg(size.width()).arg(size.height()).toLatin1().constData());
        telemetry.stop();
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void inspectorChartThinsAndKeepsExtremes()
    {
        MAVLinkInspectorController controller;
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/MAVLinkChartView.qml")));
        QScopedPointer<QQuickItem> view(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({ { QStringLiteral("inspectorController"), QVariant::fromValue(&controller) } })));
        QVERIFY2(view, qPrintable(component.errorString()));
        view->setParentItem(_window()->contentItem());
        view->setSize(QSizeF(500, 320));
        view->setZ(1e6);

        // ATTITUDE roll, plotted as the page's check box does.
        mavlink_message_t packet;
        std::memset(&packet, 0, sizeof(packet));
        packet.msgid = 30;
        packet.sysid = 1;
        packet.compid = 1;
        packet.len = 28;
        VntMAVLinkMessage attitude(&controller, packet);
        auto* roll = attitude.fields()->value<VntMAVLinkMessageField*>(1);
        QCOMPARE(roll->name(), QStringLiteral("roll"));
        QVERIFY(QMetaObject::invokeMethod(view.data(), "addDimension", Q_ARG(QVariant, QVariant::fromValue(roll))));
        auto* series = qobject_cast<QtCharts::QXYSeries*>(roll->series());
        QVERIFY(series && series->chart());
        auto* chart = view->property("chartController").value<MAVLinkChartController*>();
        QVERIFY(chart);

        // 2400 samples spread over two seconds (many per pixel column of the
        // 5 s window), a wave within +-1 with one sample at +50 and one at
        // -50 among the last ones.
        const int total = 2400;
        QElapsedTimer clock;
        clock.start();
        int n = 0;
        bool up = false;
        bool down = false;
        while (n < total) {
            const int due = std::min<int>(total, int(clock.elapsed() * total / 2000) + 1);
            for (; n < due; ++n) {
                double y = std::sin(n / 40.0);
                if (n == 1800) {
                    y = 50;
                    up = true;
                } else if (n == 2000) {
                    y = -50;
                    down = true;
                }
                roll->updateValue(QString::number(y), y);
            }
            QTest::qWait(1);
        }
        QVERIFY(up && down);
        QCOMPARE(chart->rangeYMin(), -50.0);
        QCOMPARE(chart->rangeYMax(), 50.0);
        const QPointF newest = roll->points().at((roll->dataIndex() + roll->points().count() - 1) % roll->points().count());
        QTRY_COMPARE(series->count() > 1 ? series->at(series->count() - 1) : QPointF(), newest);

        // Thinned to the plot's width: about two points per column.
        const QRectF plot = series->chart()->plotArea();
        const int columns = int(std::ceil(plot.width()));
        QVERIFY2(roll->points().count() > 3 * columns,
                 qPrintable(QStringLiteral("%1 samples for %2 columns").arg(roll->points().count()).arg(columns)));
        QVERIFY2(series->count() <= 2 * (columns + 1) + 2,
                 qPrintable(QStringLiteral("%1 points drawn for %2 columns").arg(series->count()).arg(columns)));

        // The drawn line reaches the plot's top and bottom: the two extremes
        // survived the thinning. Green is the first series' colour.
        const QImage image = VntPixelChecks::grabItem(view.data());
        QVERIFY(!image.isNull());
        const qreal scale = image.width() / view->width();
        int top = -1;
        int bottom = -1;
        for (int y = int(plot.top() * scale) - 4; y <= int(plot.bottom() * scale) + 4; ++y) {
            for (int x = int(plot.left() * scale); x < int(plot.right() * scale); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.green() > 120 && c.green() > c.red() + 60 && c.green() > c.blue() + 40) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        }
        QVERIFY2(top >= 0, "no line drawn");
        QVERIFY2(std::abs(top - plot.top() * scale) <= 3 * scale,
                 qPrintable(QStringLiteral("line's top at %1, plot's top at %2").arg(top).arg(plot.top() * scale)));
        QVERIFY2(std::abs(bottom - plot.bottom() * scale) <= 3 * scale,
                 qPrintable(QStringLiteral("line's bottom at %1, plot's bottom at %2").arg(bottom).arg(plot.bottom() * scale)));

        // The time axis follows the window, both ends in one step per refresh
        // (each step lays every series out again).
        QtCharts::QDateTimeAxis* axis = nullptr;
        for (QtCharts::QAbstractAxis* a : series->attachedAxes()) {
            axis = axis ? axis : qobject_cast<QtCharts::QDateTimeAxis*>(a);
        }
        QVERIFY(axis);
        QSignalSpy moved(axis, &QtCharts::QDateTimeAxis::rangeChanged);
        QSignalSpy refreshed(chart, &MAVLinkChartController::rangeXMaxChanged);
        QTRY_VERIFY(refreshed.count() >= 5);
        QVERIFY2(moved.count() <= refreshed.count(), qPrintable(QStringLiteral("%1 axis moves in %2 refreshes").arg(moved.count()).arg(refreshed.count())));
        QCOMPARE(axis->min(), chart->rangeXMin());
        QCOMPARE(axis->max(), chart->rangeXMax());

        QVERIFY(QMetaObject::invokeMethod(view.data(), "delDimension", Q_ARG(QVariant, QVariant::fromValue(roll))));
        QTRY_VERIFY(view->property("chartController").value<QObject*>() == nullptr);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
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

    // A flood of numbered lines with the page shown (1 MiB in some 15,000
    // messages, 20 to a datagram, each burst sent once the last one
    // arrived): the window keeps answering the whole time (no stall of
    // seconds), the page draws the last line as soon as the flood ends (not
    // seconds later), scrolled to the bottom, and what it shows is the
    // newest lines in order. How fast it answers is MavlinkConsoleBenchmark's.
    void consolePageUnderFlood()
    {
        ConnectedVehicle connected;
        QVERIFY(connected.connect(49));
        auto* shell = new SimulatedShell(connected.sim.get());
        shell->setOutput("flood", {});
        QScopedPointer<QQuickItem> page(_createPage("qrc:/qml/MavlinkConsolePage.qml"));
        QVERIFY(page);
        auto* console = page->findChild<MavlinkConsoleController*>(QStringLiteral("consoleController"));
        QVERIFY(console);
        auto* text = qobject_cast<QQuickItem*>(findItem(page.data(), QStringLiteral("consoleText")));
        QVERIFY(text);
        console->sendCommand(QStringLiteral("flood"));
        QTRY_VERIFY(text->property("text").toString().contains(QStringLiteral("flood")));

        int messages = 0;
        QObject::connect(connected.vehicle.data(), &Vehicle::mavlinkSerialControl, page.data(),
                         [&](uint8_t device, uint8_t, uint16_t, uint32_t, QByteArray) {
                             messages += device == SimulatedShell::shellDevice ? 1 : 0;
                         });
        constexpr int kLines = 116508;   // 9 bytes each: 1 MiB
        constexpr int kBurstLines = 6000;
        const auto line = [](int n) { return QByteArray::number(n).rightJustified(8, '0'); };
        VntStallMeter meter;
        int sent = 0;
        for (int first = 0; first < kLines; first += kBurstLines) {
            QByteArray burst;
            for (int n = first; n < qMin(kLines, first + kBurstLines); ++n) {
                burst += line(n) + '\n';
            }
            shell->sendOutput(burst, 20);
            sent += (burst.size() + 69) / 70;
            // Ends at the first stall too long (the sanitized build reports
            // the longest one at the end).
            QVERIFY(QTest::qWaitFor([&]() { return messages >= sent || vntSpeedBoundBroken(meter.longestStallMs(), kVntStallFaultMs); }, kVntWaitMs));
            QVERIFY2(!vntSpeedBoundBroken(meter.longestStallMs(), kVntStallFaultMs),
                     qPrintable(QStringLiteral("the window stalled %1 ms after %2 of %3 messages").arg(meter.longestStallMs()).arg(messages).arg(sent)));
        }
        QElapsedTimer sinceLast;
        sinceLast.start();
        const QString last = QString::fromLatin1(line(kLines - 1));
        QVERIFY(QTest::qWaitFor([&]() { return text->property("text").toString().contains(last); }, kVntWaitMs));
        const qint64 shownAfter = sinceLast.elapsed();
        qInfo().noquote() << QStringLiteral("%1 messages; longest stall %2 ms; the last line drawn %3 ms after it arrived")
                                 .arg(messages).arg(meter.longestStallMs()).arg(shownAfter);
        VNT_VERIFY_SPEED_BOUND(meter.longestStallMs(), kVntStallFaultMs, QStringLiteral("longest stall of the window, ms"));
        // Nothing waits behind the window: the last line is on the page a
        // frame or two after it arrived, not seconds later.
        VNT_VERIFY_SPEED_BOUND(shownAfter, kVntStallFaultMs, QStringLiteral("the last line drawn after it arrived, ms"));

        // The newest lines in order, none missing between them.
        const QString shown = text->property("text").toString();
        const QString firstShown = QString::fromLatin1(line(kLines - 499));
        QVERIFY(shown.contains(firstShown));
        QVERIFY(!shown.contains(QString::fromLatin1(line(kLines - 500))));
        int at = shown.indexOf(firstShown);
        for (int n = kLines - 498; n < kLines; ++n) {
            const int next = shown.indexOf(QString::fromLatin1(line(n)), at);
            QVERIFY2(next > at, qPrintable(QStringLiteral("line %1 missing or out of order").arg(n)));
            at = next;
        }
        // Scrolled to the bottom: the text's end is in the visible part of the view.
        auto* flick = qobject_cast<QQuickItem*>(text->parentItem() ? text->parentItem()->parentItem() : nullptr);
        QVERIFY(flick && flick->inherits("QQuickFlickable"));
        QTRY_COMPARE(flick->property("contentY").toReal(), qMax(0.0, text->height() - flick->height()));
        QVERIFY(text->height() > flick->height());
        _screenshot("MavlinkConsolePage-flood.png");
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }
};

VNT_TEST_APP_MAIN(AnalyzeToolPagesTest)
#include "AnalyzeToolPagesTest.moc"
