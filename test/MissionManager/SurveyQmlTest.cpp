/*
 * Loads the survey's QML editor and map visual on the engine of the running application window,
 * with a survey as missionItem and without one, and fails on collected QML warnings. The table in
 * pagesLoad_data feeds pagesLoad, which builds its own survey for each row on the shared _master.
 * initTestCase must first bring up the window and the collector, since the rows borrow the
 * window's engine and share one warning list.
 */
#include "AppSettings.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "SurveyComplexItem.h"
#include "VntApplication.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

// The survey's editor and map visual load on the station's engine without QML
// warnings, with and without an item, and the editor acts on the item.
class SurveyQmlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesLoad_data();
    void pagesLoad();

private:
    std::unique_ptr<PlanMasterController> _master;
};

void SurveyQmlTest::initTestCase()
{
    VntTestApp::captureConsole();
    VntTestApp::startUserInterface();
    QVERIFY(VntTestApp::mainWindow());
    VntQmlTest::startCollecting();
    auto* app = vntApp()->toolbox()->settingsManager()->appSettings();
    app->offlineEditingFirmwareClass()->setRawValue(12);
    app->offlineEditingVehicleClass()->setRawValue(2);
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
}

void SurveyQmlTest::cleanupTestCase()
{
    _master.reset();
    VntQmlTest::stopCollecting();
}

void SurveyQmlTest::pagesLoad_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("withItem");
    QTest::newRow("editor, no item")     << "qrc:/qml/SurveyItemEditor.qml" << false;
    QTest::newRow("editor")              << "qrc:/qml/SurveyItemEditor.qml" << true;
    QTest::newRow("map visual, no item") << "qrc:/qml/SurveyMapVisual.qml" << false;
    QTest::newRow("map visual")          << "qrc:/qml/SurveyMapVisual.qml" << true;
}

void SurveyQmlTest::pagesLoad()
{
    QFETCH(QString, url);
    QFETCH(bool, withItem);

    SurveyComplexItem survey(_master.get(), false, QString());
    survey.surveyAreaPolygon()->appendVertices(QList<QGeoCoordinate> {
        QGeoCoordinate(47.0, 8.0), QGeoCoordinate(47.001, 8.0), QGeoCoordinate(47.001, 8.001), QGeoCoordinate(47.0, 8.001) });
    QCOMPARE(survey.editorQml().isEmpty(), false);

    VntQmlTest::qmlWarnings().clear();
    QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
    QQmlComponent component(engine, QUrl(url));
    QVariantMap properties;
    if (withItem) {
        properties.insert(QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(&survey));
    }
    std::unique_ptr<QObject> page(component.createWithInitialProperties(properties));
    QVERIFY2(page, qPrintable(component.errorString()));
    // A page that is an item gets the window's content item as its parent, so it joins a real
    // scene; a root of another type stays as created.
    if (auto* item = qobject_cast<QQuickItem*>(page.get())) {
        item->setParentItem(qobject_cast<QQuickWindow*>(VntTestApp::mainWindow())->contentItem());
    }
    QCoreApplication::processEvents();

    if (withItem && url.endsWith(QLatin1String("SurveyItemEditor.qml"))) {
        // Ticking refly through the editor's own function must reach the fact and leave the entry
        // location alone. The function is found by name at run time, so renaming it in the QML
        // fails here and not in the build.
        const int entry = survey.entryLocation();
        QVERIFY(QMetaObject::invokeMethod(page.get(), "_setFactBool", Q_ARG(QVariant, QVariant::fromValue<QObject*>(survey.refly90Degrees())), Q_ARG(QVariant, true)));
        QVERIFY(survey.refly90Degrees()->rawValue().toBool());
        QCOMPARE(survey.entryLocation(), entry);
    }
    // The page was given a pointer to the survey on this stack, so it is destroyed first. Events
    // are then run so that warnings from the tear-down reach the check too.
    page.reset();
    QCoreApplication::processEvents();
    QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join(QLatin1Char('\n'))));
}

VNT_TEST_APP_MAIN(SurveyQmlTest)
#include "SurveyQmlTest.moc"
