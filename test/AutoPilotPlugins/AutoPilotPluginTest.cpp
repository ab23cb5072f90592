/*
 * Checks how an autopilot plugin sums up the state of its setup pages into one "setup complete"
 * value and when it announces a change. Two small test classes stand in for real pages and a real
 * plugin: a page reports whatever state the test gave it, and the plugin hands its pages to the
 * base class as a list. parametersReadyPreChecks() works out the state for the first time and
 * connects the pages; from then on a page's own signal drives the plugin's signal. The remaining
 * tests cover the generic and PX4 plugins and pages made without a vehicle or plugin.
 */
#include "AutoPilotPlugin.h"
#include "FirmwarePluginManager.h"
#include "GenericAutoPilotPlugin.h"
#include "PX4AutoPilotPlugin.h"
#include "Vehicle.h"
#include "VehicleComponent.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A page whose state the test sets.
class FlagPage : public VehicleComponent
{
    Q_OBJECT

public:
    // The base constructor logs "Internal error" when the vehicle and plugin are null, as
    // pagesNeedVehicleAndPlugin() expects.
    FlagPage(Vehicle* vehicle, AutoPilotPlugin* autopilot, bool complete)
        : VehicleComponent(vehicle, autopilot), _complete(complete) {}

    // The new state is stored before the signal goes out, because the plugin asks setupComplete()
    // again when it hears it. The signal is also sent for an unchanged state, which lets a test
    // check that the plugin does not pass it on.
    void setComplete(bool complete)
    {
        _complete = complete;
        emit setupCompleteChanged(complete);
    }

    QString     name() const override                  { return QStringLiteral("Flag"); }
    QString     description() const override           { return QString(); }
    QString     iconResource() const override          { return QString(); }
    bool        requiresSetup() const override         { return true; }
    bool        setupComplete() const override         { return _complete; }
    QUrl        setupSource() const override           { return QUrl(); }
    QUrl        summaryQmlSource() const override      { return QUrl(); }
    // No parameter affects this page; setComplete() is the only source of changes.
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    bool _complete;
};

// A plugin over pages the test makes; it may hold a stray object as well.
class PagesPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    explicit PagesPlugin(Vehicle* vehicle) : AutoPilotPlugin(vehicle, nullptr) {}
    // Deletes just the pages made by addPage(). A stray object stays with the test that made it.
    ~PagesPlugin() override { qDeleteAll(_pages); }

    // Enters the page in both lists: _pages for deletion, _list for the base class. The returned
    // pointer is valid for as long as the plugin lives.
    FlagPage* addPage(bool complete)
    {
        auto* page = new FlagPage(vehicle(), this, complete);
        _pages.append(page);
        _list.append(QVariant::fromValue(page));
        return page;
    }
    // Adds an object that is no VehicleComponent, which a list of QVariant accepts without
    // complaint.
    void addStray(QObject* object) { _list.append(QVariant::fromValue(object)); }

    const QVariantList& vehicleComponents() override { return _list; }
    QString prerequisiteSetup(VehicleComponent*) const override { return QString(); }

private:
    QList<FlagPage*> _pages;
    QVariantList     _list;
};

} // namespace

class AutoPilotPluginTest : public QObject
{
    Q_OBJECT

private slots:
    void setupCompleteAnnouncedOnce();
    void setupCompleteFollowsPages();
    void firstIncompletePageDecides();
    void strayElementsAreSkipped();
    void genericPluginHasNoPages();
    void pagesNeedVehicleAndPlugin();
    void px4PluginWithoutParameters();

private:
    // A vehicle without a link or parameters. Tests create it before the plugin that points to it,
    // so it is destroyed after the plugin.
    static std::unique_ptr<Vehicle> _offlineVehicle()
    {
        return std::make_unique<Vehicle>(vntApp()->toolbox()->firmwarePluginManager(), nullptr);
    }
};

void AutoPilotPluginTest::setupCompleteAnnouncedOnce()
{
    const auto vehicle = _offlineVehicle();
    PagesPlugin plugin(vehicle.get());
    plugin.addPage(true);
    plugin.addPage(true);
    QSignalSpy spy(&plugin, &AutoPilotPlugin::setupCompleteChanged);

    // Both pages are complete, yet the plugin still says no: the state is worked out by
    // parametersReadyPreChecks(), not on request.
    QVERIFY(!plugin.setupComplete());
    plugin.parametersReadyPreChecks();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toBool(), true);
    QVERIFY(plugin.setupComplete());

    // Nothing changed: nothing announced, and the pages are not followed twice.
    plugin.parametersReadyPreChecks();
    QCOMPARE(spy.count(), 1);
}

void AutoPilotPluginTest::setupCompleteFollowsPages()
{
    const auto vehicle = _offlineVehicle();
    PagesPlugin plugin(vehicle.get());
    plugin.addPage(true);
    FlagPage* page = plugin.addPage(true);
    plugin.parametersReadyPreChecks();
    QVERIFY(plugin.setupComplete());

    // The spy starts after the first check, so the initial change from false to true is not
    // counted. The counts then run 1 for false, still 1 for false again, and 2 for true.
    QSignalSpy spy(&plugin, &AutoPilotPlugin::setupCompleteChanged);
    page->setComplete(false);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().first().toBool(), false);
    // Re-announcing the same page state changes nothing.
    page->setComplete(false);
    QCOMPARE(spy.count(), 1);
    page->setComplete(true);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().first().toBool(), true);
}

void AutoPilotPluginTest::firstIncompletePageDecides()
{
    const auto vehicle = _offlineVehicle();
    PagesPlugin plugin(vehicle.get());
    // The incomplete page comes first and the complete one after it must not override it.
    plugin.addPage(false);
    plugin.addPage(true);
    QSignalSpy spy(&plugin, &AutoPilotPlugin::setupCompleteChanged);

    // Not set up, as it was from the start: nothing to announce.
    plugin.parametersReadyPreChecks();
    QVERIFY(!plugin.setupComplete());
    QCOMPARE(spy.count(), 0);
}

void AutoPilotPluginTest::strayElementsAreSkipped()
{
    const auto vehicle = _offlineVehicle();
    PagesPlugin plugin(vehicle.get());
    QObject stray;
    plugin.addPage(true);
    plugin.addStray(&stray);

    // Once while working out the state, once while connecting the pages.
    const char* const warning = "AutoPilotPlugin::_recalcSetupComplete Incorrectly typed VehicleComponent";
    // Each call covers one message, and an expected message that does not come fails the test,
    // hence two calls for two warnings.
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    plugin.parametersReadyPreChecks();
    // The stray counts neither for nor against completion; the one real page decides.
    QVERIFY(plugin.setupComplete());
}

void AutoPilotPluginTest::genericPluginHasNoPages()
{
    const auto vehicle = _offlineVehicle();
    GenericAutoPilotPlugin plugin(vehicle.get(), nullptr);
    QVERIFY(plugin.vehicleComponents().isEmpty());
    QCOMPARE(plugin.prerequisiteSetup(nullptr), QString());

    // No pages to finish: set up.
    QSignalSpy spy(&plugin, &AutoPilotPlugin::setupCompleteChanged);
    plugin.parametersReadyPreChecks();
    // The state starts as false, so an empty page list still causes one announcement, with no page
    // having changed.
    QCOMPARE(spy.count(), 1);
    QVERIFY(plugin.setupComplete());
}

void AutoPilotPluginTest::pagesNeedVehicleAndPlugin()
{
    // The expected warning has to be registered before the constructor that logs it runs.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    FlagPage page(nullptr, nullptr, true);
    // Still a working page.
    QVERIFY(page.setupComplete());
    // With no vehicle and an empty trigger list there is nothing to connect, and the call must
    // simply return.
    page.setupTriggerSignals();

    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    page.addSummaryQmlComponent(nullptr, nullptr);
}

void AutoPilotPluginTest::px4PluginWithoutParameters()
{
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    // A null vehicle is reported with a warning and leads to an empty page list, not a crash.
    PX4AutoPilotPlugin withoutVehicle(nullptr, nullptr);
    QVERIFY(withoutVehicle.vehicleComponents().isEmpty());

    // The offline vehicle has no parameters and so no pages; nothing is
    // a prerequisite of anything.
    const auto vehicle = _offlineVehicle();
    PX4AutoPilotPlugin offline(vehicle.get(), nullptr);
    QVERIFY(offline.vehicleComponents().isEmpty());
    QCOMPARE(offline.prerequisiteSetup(nullptr), QString());
    // The airframe loader is there even though no parameters ever arrived.
    QVERIFY(offline.airframeLoader());
}

VNT_TEST_APP_MAIN(AutoPilotPluginTest)
#include "AutoPilotPluginTest.moc"
