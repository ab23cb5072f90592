/*
 * Builds a landing pattern, hands it to its QML editor and map visual, and fails on load errors or
 * on QML warnings raised meanwhile. One engine and one plan master serve all rows of viewsLoad(),
 * while a message handler installed in initTestCase() gathers warnings in lpqWarnings, which
 * init() empties before each row. A row creates the editor, a small QML map and the visual, edits
 * two facts, destroys the visual and then looks at the gathered warnings.
 */
#include "AppSettings.h"
#include "FixedWingLandingComplexItem.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "VTOLLandingComplexItem.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

namespace {

QStringList      lpqWarnings;
QtMessageHandler lpqPreviousHandler = nullptr;

// Matching messages are copied to the list, and the handler found at installation still gets each
// message, so normal logging goes on.
void lpqCollectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // QML's own complaints name their source; other warnings (the terrain
    // service finding no network, say) are not the views'.
    if ((type == QtWarningMsg || type == QtCriticalMsg)
        && (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml")))) {
        lpqWarnings.append(message);
    }
    if (lpqPreviousHandler) {
        lpqPreviousHandler(type, context, message);
    }
}

const QGeoCoordinate lpqLand(47.3977, 8.5456, 0);

} // namespace

// The landing patterns' editors and map visuals load offscreen without QML
// warnings, for a pattern placed on the map and for one not yet placed.
class LandingPatternQmlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void viewsLoad_data();
    void viewsLoad();

private:
    QObject* _create(const QUrl& url, const QVariantMap& properties, QString& errors);

    QQmlEngine* _engine = nullptr;
    std::unique_ptr<PlanMasterController> _master;
};

void LandingPatternQmlTest::initTestCase()
{
    VntTestApp::startUserInterface();
    _engine = new QQmlEngine(this);
    _engine->addImportPath(QStringLiteral("qrc:/qml"));
    // Installed after the interface and the engine exist, so messages from their start-up are not
    // gathered.
    lpqPreviousHandler = qInstallMessageHandler(lpqCollectWarnings);

    vntApp()->toolbox()->settingsManager()->appSettings()->offlineEditingVehicleClass()->setRawValue(1);
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
}

void LandingPatternQmlTest::cleanupTestCase()
{
    // The former handler goes back first, so nothing raised by this teardown is gathered. The
    // engine is a child of this object; deleting it here takes it out of the parent's children, so
    // it is not deleted twice.
    qInstallMessageHandler(lpqPreviousHandler);
    _master.reset();
    delete _engine;
    _engine = nullptr;
}

void LandingPatternQmlTest::init()
{
    lpqWarnings.clear();
}

// The caller owns the returned object. A component that is not ready yields null. The error text
// is read after the creation step, so it covers load errors and creation errors.
QObject* LandingPatternQmlTest::_create(const QUrl& url, const QVariantMap& properties, QString& errors)
{
    QQmlComponent component(_engine, url);
    QObject* object = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    errors = component.errorString();
    return object;
}

void LandingPatternQmlTest::viewsLoad_data()
{
    QTest::addColumn<bool>("vtol");
    QTest::addColumn<bool>("placed");
    QTest::newRow("fixed wing, placed")     << false << true;
    QTest::newRow("fixed wing, not placed") << false << false;
    QTest::newRow("vtol, placed")           << true  << true;
    QTest::newRow("vtol, not placed")       << true  << false;
}

void LandingPatternQmlTest::viewsLoad()
{
    QFETCH(bool, vtol);
    QFETCH(bool, placed);

    // item is declared before the views and is therefore destroyed after them, so their bindings
    // do not outlive it. The cast gives both branches of the conditional a common pointer type.
    std::unique_ptr<LandingComplexItem> item(vtol ? static_cast<LandingComplexItem*>(new VTOLLandingComplexItem(_master.get(), false))
                                                  : new FixedWingLandingComplexItem(_master.get(), false));
    if (placed) {
        item->setLandingCoordinate(lpqLand);
    }

    QString errors;
    const QVariantMap itemProperty { { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(item.get()) } };
    std::unique_ptr<QObject> editor(_create(QUrl(item->editorQml()), itemProperty, errors));
    QVERIFY2(editor, qPrintable(errors));

    // A stand-in for the plan view's map: what the visuals use of it, the
    // item list and the point conversion.
    QQmlComponent mapComponent(_engine);
    // toCoordinate() maps 1e5 pixels to one degree: point (200, 100) gives 47.001, 8.002. The qrc
    // URL passed with the text also makes this component's own warnings match the collector's
    // filter.
    mapComponent.setData("import QtQuick 2.15\nimport QtPositioning 5.15\n"
                         "Item {\n"
                         "    width: 400; height: 400\n"
                         "    property var mapItems: []\n"
                         "    function addMapItem(item) { var list = mapItems; list.push(item); mapItems = list }\n"
                         "    function removeMapItem(item) { mapItems = mapItems.filter(function(i) { return i !== item }) }\n"
                         "    function toCoordinate(point, clip) { return QtPositioning.coordinate(47 + point.y / 1e5, 8 + point.x / 1e5) }\n"
                         "}\n",
                         QUrl(QStringLiteral("qrc:/qml/TestMap.qml")));
    std::unique_ptr<QObject> map(mapComponent.create());
    QVERIFY2(map, qPrintable(mapComponent.errorString()));

    QVariantMap visualProperties = itemProperty;
    visualProperties.insert(QStringLiteral("map"), QVariant::fromValue<QObject*>(map.get()));
    std::unique_ptr<QObject> visual(_create(QUrl(QStringLiteral("qrc:/qml/") + item->mapVisualQML()), visualProperties, errors));
    QVERIFY2(visual, qPrintable(errors));
    QCOMPARE(map->property("mapItems").toList().count(), 2);

    // Edits reach the views' bindings without complaints.
    item->loiterRadius()->setRawValue(90.0);
    item->useLoiterToAlt()->setRawValue(false);
    QCoreApplication::processEvents();

    // Destroying the visual must take its 2 items off the map again. The warnings are read after
    // this, so complaints from the visual's teardown count as well.
    visual.reset();
    QCOMPARE(map->property("mapItems").toList().count(), 0);
    QVERIFY2(lpqWarnings.isEmpty(), qPrintable(lpqWarnings.join(QLatin1Char('\n'))));
}

VNT_TEST_APP_MAIN(LandingPatternQmlTest)
#include "LandingPatternQmlTest.moc"
