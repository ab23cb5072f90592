// The setup view in a 1280 x 720 main window of the real station, against a
// simulated PX4-type vehicle that streams telemetry: without a vehicle its
// texts stand apart; with one, the radio page scrolls to its last rows, the
// parameter page's search field has a frame and its tools menu shows every
// entry whole. The compass pictures of the summary's (and the fly view's)
// compass: only the pointer shows a direction. Under an X server it keeps screenshots of the summary, the
// radio page (top, bottom, and an open drop list in the dark theme) and the
// parameter page with its tools menu as test artefacts.

#include "../Vehicle/VehicleTestFixture.h"
#include "../AutoPilotPlugins/APMSetupTestSupport.h"

#include "AppSettings.h"
#include "SettingsManager.h"
#include "SimulatedTelemetry.h"
#include "SimulatedVendorSensors.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

class SetupViewWindowTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow* _window = nullptr;

    std::unique_ptr<ConnectedVehicle>       _vehicle;
    std::unique_ptr<SimulatedTelemetry>     _telemetry;

    QObject* _find(QObject* root, const QString& name) const { return VntQmlTest::findItem(root, name); }

    static QRectF _sceneRect(QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    void _saveScreenshot(const QString& fileName)
    {
        QVERIFY(VntQmlTest::saveScreenshot(_window, fileName));
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            qInfo() << "Saved" << QDir(qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath())).filePath(fileName);
        }
    }

    // The setup view's item once it is shown.
    QObject* _showSetupView()
    {
        QMetaObject::invokeMethod(_window, "showSetupView");
        QObject* loader = _find(_window->contentItem(), QStringLiteral("setupViewLoader"));
        QObject* view = nullptr;
        const bool shown = QTest::qWaitFor([&]() { return loader && (view = loader->property("item").value<QObject*>()) != nullptr; }, kVntWaitMs);
        return shown ? view : nullptr;
    }

    // Clicks the page button showing text; the page item, or null.
    QQuickItem* _showPage(QObject* setupView, const QString& text)
    {
        QObject* button = nullptr;
        QList<QObject*> objects{ setupView };
        const bool found = QTest::qWaitFor([&]() {
            objects = { setupView };
            while (!objects.isEmpty() && !button) {
                QObject* object = objects.takeFirst();
                if (object->property("text").toString() == text && object->metaObject()->indexOfSignal("clicked()") >= 0) {
                    button = object;
                }
                objects.append(object->children());
                if (auto* item = qobject_cast<QQuickItem*>(object)) {
                    for (QQuickItem* child : item->childItems()) {
                        objects.append(child);
                    }
                }
            }
            return button != nullptr;
        }, kVntWaitMs);
        if (!found) {
            return nullptr;
        }
        QMetaObject::invokeMethod(button, "clicked");
        QObject* pageLoader = _find(setupView, QStringLiteral("setupPageLoader"));
        QQuickItem* page = nullptr;
        const bool loaded = QTest::qWaitFor([&]() {
            page = pageLoader ? pageLoader->property("item").value<QQuickItem*>() : nullptr;
            return page != nullptr;
        }, kVntWaitMs);
        QTest::qWait(300);
        return loaded ? page : nullptr;
    }

    // The page button showing text, or null.
    static QObject* _findButton(QObject* root, const QString& text)
    {
        QList<QObject*> objects{ root };
        while (!objects.isEmpty()) {
            QObject* object = objects.takeFirst();
            if (object->property("text").toString() == text && object->metaObject()->indexOfSignal("clicked()") >= 0) {
                return object;
            }
            objects.append(object->children());
            if (auto* item = qobject_cast<QQuickItem*>(object)) {
                for (QQuickItem* child : item->childItems()) {
                    objects.append(child);
                }
            }
        }
        return nullptr;
    }

    // The nearest flickable around item.
    static QQuickItem* _flickableOf(QQuickItem* item)
    {
        for (QQuickItem* parent = item ? item->parentItem() : nullptr; parent; parent = parent->parentItem()) {
            if (parent->inherits("QQuickFlickable")) {
                return parent;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        qRegisterMetaType<uint64_t>("uint64_t");
        VntTestApp::captureConsole();
        VntQmlTest::startCollecting();
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        _window->setWidth(1280);
        _window->setHeight(720);
        // Under a display server the new size comes back from it: wait for it.
        QTRY_COMPARE(_window->width(), 1280);
        QTRY_COMPARE(_window->height(), 720);
    }

    void cleanupTestCase()
    {
        if (_telemetry) {
            _telemetry->stop();
        }
        _telemetry.reset();
        _vehicle.reset();
        QTest::qWait(200);
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // The compass ring turns its pointer over a fixed north-up dial: the dial
    // itself points nowhere (inside its letters it is empty), the pointer is
    // a mark at the top that the heading turns.
    void compassPicturesPointOnlyByThePointer()
    {
        const QImage dial(QStringLiteral(":/qmlimages/compassInstrumentDial.svg"));
        QVERIFY(!dial.isNull());
        const int size = dial.width();
        const int centre = size / 2;
        for (int offset = -size / 4; offset <= size / 4; ++offset) {
            QVERIFY2(qAlpha(dial.pixel(centre, centre + offset)) == 0, qPrintable(QStringLiteral("dial at centre%1").arg(offset)));
            QVERIFY2(qAlpha(dial.pixel(centre + offset, centre)) == 0, qPrintable(QStringLiteral("dial at centre%1").arg(offset)));
        }

        const QImage pointer(QStringLiteral(":/qmlimages/attitudePointer.svg"));
        QVERIFY(!pointer.isNull());
        int top = pointer.height();
        int bottom = 0;
        for (int y = 0; y < pointer.height(); ++y) {
            for (int x = 0; x < pointer.width(); ++x) {
                if (qAlpha(pointer.pixel(x, y)) > 0) {
                    QVERIFY2(std::abs(x - pointer.width() / 2) < pointer.width() / 10, "the pointer stands on the vertical axis");
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        QVERIFY(bottom > top);
        QVERIFY(bottom < pointer.height() / 4);   // a mark near the top, turned about the centre
        QVERIFY(bottom - top >= pointer.height() / 10);
    }

    // Without a vehicle the setup view shows its one message, clear of every
    // other text.
    // A page this vehicle does not use (an ArduPilot plane's frame page)
    // says so, with the page's purpose, instead of an empty area.
    void pageWithoutDocumentSaysSo()
    {
        ConnectedVehicle plane;
        QVERIFY(APMSetupTestSupport::connectArduPilot(plane, 83, MAV_TYPE_FIXED_WING, 4, 5, 0, [](SimulatedParameterServer* server) {
            server->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, 83);
        }));
        QObject* view = _showSetupView();
        QVERIFY(view);
        QObject* frame = nullptr;
        QTRY_VERIFY((frame = _findButton(view, QStringLiteral("Frame"))) != nullptr);
        QMetaObject::invokeMethod(frame, "clicked");
        auto* note = qobject_cast<QQuickItem*>(_find(view, QStringLiteral("setupPageNotNeeded")));
        QVERIFY(note);
        QTRY_VERIFY(note->isVisible());
        QCOMPARE(note->property("text").toString(),
                 QStringLiteral("Frame Setup is used to select the airframe which matches your vehicle.\n\n"
                                "This vehicle needs no Frame setup."));
        QVERIFY(note->width() > 0 && note->height() > 0);
        // A page with a document shows it, without the note.
        QVERIFY(_showPage(view, QStringLiteral("Sensors")));
        QTRY_VERIFY(!note->isVisible());
    }

    void noVehicleTextsApart()
    {
        QObject* view = _showSetupView();
        QVERIFY(view);
        QTest::qWait(300);
        QList<QQuickItem*> texts;
        QList<QQuickItem*> items{ qobject_cast<QQuickItem*>(view) };
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (!item->isVisible() || item->opacity() == 0) {
                continue;
            }
            if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
                texts.append(item);
            }
            items.append(item->childItems());
        }
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first()->property("text").toString(),
                 QStringLiteral("Vehicle setup pages are shown once a vehicle is connected."));
        _saveScreenshot(QStringLiteral("SetupView-NoVehicle.png"));
    }

    // With a vehicle: the summary, then the radio page, whose last rows (the
    // "save config" button and the channel bars) are inside the window or
    // scroll into it.
    void radioPageScrollsToItsLastRows()
    {
        _vehicle = std::make_unique<ConnectedVehicle>();
        QVERIFY(_vehicle->connectWithParameters(81, [](SimulatedParameterServer* server) {
            server->setInt(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
            server->setInt(QStringLiteral("AC_UAVType"), MAV_PARAM_TYPE_INT32, 11);
            server->setFloat(QStringLiteral("AC_Yaw_b"), 0.3f);
            server->setFloat(QStringLiteral("Bat_STVoltage"), 15.4f);
            for (const char* name : { "MFunc_Bt1AF1", "MFunc_Bt1AF2", "MFunc_Bt1AF3", "MFunc_Bt1AF4", "MFunc_Bt1AF5",
                                      "MFunc_Bt1AF6", "MFunc_MissionBt", "MFunc_RTLBt", "MFunc_SafeBt" }) {
                server->setInt(QLatin1String(name), MAV_PARAM_TYPE_INT32, 0);
            }
            for (const char* name : { "RC_MAP_ROLL", "RC_MAP_PITCH", "RC_MAP_YAW", "RC_MAP_THROTTLE" }) {
                server->setInt(QLatin1String(name), MAV_PARAM_TYPE_INT32, 1);
            }
        }));
        _telemetry = std::make_unique<SimulatedTelemetry>(_vehicle->sim.get());
        _telemetry->state().voltageMv = 16300;
        _telemetry->state().landedState = 1;        // on the ground: the pages may be used
        _telemetry->state().yaw = 1.2f;
        _telemetry->state().rcChannels[0] = 1800;   // throttle up
        _telemetry->state().rcChannels[3] = 1300;   // roll left
        _telemetry->start();
        auto* sensors = new SimulatedVendorSensors(_vehicle->sim.get());
        sensors->setSdSpace(3200, 2900);
        sensors->sendSysStatus(0x0777, 0x0777, 0x1, 0x1, 16300);

        QObject* view = _showSetupView();
        QVERIFY(view);
        QQuickItem* summary = nullptr;
        QObject* pageLoader = _find(view, QStringLiteral("setupPageLoader"));
        QTRY_VERIFY((summary = pageLoader->property("item").value<QQuickItem*>()) != nullptr);
        // Generous: the battery parameters arrive with the whole parameter set,
        // which takes longer than Qt's default wait on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(_find(summary, QStringLiteral("batteryType"))->property("text").toString(),
                                  QStringLiteral("Battery: LiPo 4S"), 30000);
        _saveScreenshot(QStringLiteral("SetupView-Summary.png"));

        QQuickItem* radio = _showPage(view, QStringLiteral("Radio"));
        QVERIFY(radio);
        auto* save    = qobject_cast<QQuickItem*>(_find(radio, QStringLiteral("saveButton")));
        auto* monitor = qobject_cast<QQuickItem*>(_find(radio, QStringLiteral("channelMonitor")));
        QVERIFY(save && monitor);
        QTRY_VERIFY(monitor->height() > 0);
        QTRY_COMPARE(_find(radio, QStringLiteral("throttleValue"))->property("text").toString(), QStringLiteral("80"));
        QCOMPARE(_find(radio, QStringLiteral("heading"))->property("text").toString(), QStringLiteral("Radio Setup"));
        _saveScreenshot(QStringLiteral("SetupView-Radio.png"));

        QQuickItem* flickable = _flickableOf(save);
        QVERIFY(flickable);
        QVERIFY(_sceneRect(flickable).bottom() <= _window->height() + 0.5);
        // Whether the page fits depends on the font size (it does with
        // Xvfb's); where it does not, its last rows scroll into the window.
        const double contentHeight = flickable->property("contentHeight").toDouble();
        QQuickItem* content = flickable->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* last : { save, monitor }) {
            const QRectF inContent = last->mapRectToItem(content, QRectF(0, 0, last->width(), last->height()));
            QVERIFY2(inContent.bottom() <= contentHeight + 0.5,
                     qPrintable(QStringLiteral("%1 ends at %2, the page scrolls to %3")
                                .arg(last->objectName()).arg(inContent.bottom()).arg(contentHeight)));
        }
        // Scrolled to its end, the page shows both whole inside the window.
        // The page may still be laying out rows on a loaded machine: scroll to
        // the end as it is at each try.
        QString where;
        auto lastRowsInWindow = [&]() {
            const double end = flickable->property("contentHeight").toDouble() - flickable->height();
            flickable->setProperty("contentY", std::max(0.0, end));
            for (QQuickItem* last : { save, monitor }) {
                const QRectF inScene = _sceneRect(last);
                if (inScene.bottom() > _window->height() + 0.5 || inScene.top() < 0) {
                    where = QStringLiteral("%1 at %2..%3 in a window %4 high").arg(last->objectName())
                            .arg(inScene.top()).arg(inScene.bottom()).arg(_window->height());
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(lastRowsInWindow(), qPrintable(where), kVntWaitMs);
        _saveScreenshot(QStringLiteral("SetupView-Radio-Bottom.png"));
        flickable->setProperty("contentY", 0);

        // The transmitter-mode list open in the dark theme, for review.
        Fact* indoor = vntApp()->toolbox()->settingsManager()->appSettings()->indoorPalette();
        const QVariant stored = indoor->rawValue();
        indoor->setRawValue(1);
        QObject* modes = _find(radio, QStringLiteral("transmitterModeCombo"));
        QVERIFY(modes);
        QObject* popup = modes->property("popup").value<QObject*>();
        QVERIFY(popup && QMetaObject::invokeMethod(popup, "open"));
        QTRY_VERIFY(popup->property("opened").toBool());
        _saveScreenshot(QStringLiteral("SetupView-Radio-DropDown-Dark.png"));
        QMetaObject::invokeMethod(popup, "close");
        indoor->setRawValue(stored);
    }

    // The parameter page: a framed search field and a tools menu wide
    // enough for its longest entry.
    void parameterPageSearchAndTools()
    {
        QVERIFY(_vehicle);
        QObject* view = _showSetupView();
        QVERIFY(view);
        QQuickItem* page = _showPage(view, QStringLiteral("Parameters"));
        QVERIFY(page);
        QObject* search = nullptr;
        QTRY_VERIFY((search = _find(page, QStringLiteral("searchField"))) != nullptr);
        QQuickItem* background = search->property("background").value<QQuickItem*>();
        QVERIFY(background);
        bool framed = false;
        for (QQuickItem* part : background->childItems()) {
            framed = framed || part->property("border").value<QObject*>()->property("width").toDouble() >= 1;
        }
        QVERIFY(framed);

        QObject* menu = _find(page, QStringLiteral("toolsMenu"));
        QVERIFY(menu);
        QVERIFY(QMetaObject::invokeMethod(menu, "open"));
        QTRY_VERIFY(menu->property("opened").toBool());
        const double menuWidth = menu->property("width").toDouble();
        const int count = menu->property("count").toInt();
        QVERIFY(count >= 4);
        for (int i = 0; i < count; ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            QVERIFY(entry);
            QVERIFY2(entry->implicitWidth() <= menuWidth + 0.5, qPrintable(entry->property("text").toString()));
            QVERIFY2(entry->width() >= entry->implicitWidth() - 0.5, qPrintable(entry->property("text").toString()));
        }
        _saveScreenshot(QStringLiteral("SetupView-Parameters-Tools.png"));
        QMetaObject::invokeMethod(menu, "close");
    }
};

VNT_TEST_APP_MAIN(SetupViewWindowTest)
#include "SetupViewWindowTest.moc"
