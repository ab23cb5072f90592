// The instrument value grid on the real station: range bands and edits of a
// cell, and the layout in the settings file (round trip, operator copy,
// reset, version check and hand-edited lists).

#include "../Vehicle/VehicleTestFixture.h"

#include "Fact.h"
#include "HorizontalFactValueGrid.h"
#include "InstrumentValueData.h"
#include "QmlObjectListModel.h"
#include "MultiVehicleManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QColor>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

// The tests share two things. Settings groups whose names start with "TestGrid" are wiped by
// init() before each test, so every layout starts from nothing. The simulated vehicle is connected
// by the first test that asks for it and stays until cleanupTestCase(), so tests that change its
// facts set them back to 0.
class ValueGridTest : public QObject
{
    Q_OBJECT

private:
    // Base names only: settingsGroupName() adds a suffix for the vehicle class. Both have to start
    // with "TestGrid", or _clearGroups() would miss them and layouts would leak from one test into
    // the next.
    const QString _userBase = QStringLiteral("TestGridUserSettings");
    const QString _defaultBase = QStringLiteral("TestGridDefaultSettings");

    // Builds a grid the way a start of the station would: componentComplete() reads the settings,
    // so the group names have to be set first. Calling it again after an edit shows what was
    // really stored.
    std::unique_ptr<HorizontalFactValueGrid> _loadedGrid()
    {
        auto grid = std::make_unique<HorizontalFactValueGrid>();
        grid->setUserSettingsGroup(_userBase);
        grid->setDefaultSettingsGroup(_defaultBase);
        grid->componentComplete();
        return grid;
    }

    // The grid is a list of columns, each a list of cells, hence column before row. A missing
    // column gives null; the callers use the result unchecked, so they have to compare the counts
    // first or ask for cells known to exist.
    static InstrumentValueData* cell(FactValueGrid* grid, int column, int row)
    {
        auto* col = grid->columns()->value<QmlObjectListModel*>(column);
        return col ? col->value<InstrumentValueData*>(row) : nullptr;
    }

    // Makes every entry a double, so that numbers({ 0 }) holds 0.0 and not an int, like the
    // thresholds it is compared with.
    static QVariantList numbers(const QList<double>& values)
    {
        QVariantList list;
        for (double v : values) {
            list.append(v);
        }
        return list;
    }

    // Cells bind the active vehicle's facts: a simulated vehicle connects once
    // for the tests that need values.
    std::unique_ptr<StationFixture>   _station;
    // Declared between the station and the simulated vehicle: members are destroyed in reverse
    // order, so the vehicle goes first, then the link, then the station.
    SharedLinkInterfacePtr            _link;
    std::unique_ptr<SimulatedVehicle> _sim;

    // Connects on the first call; later calls find _sim set and return true at once. Tests wrap it
    // in QVERIFY so that they stop when there is no vehicle.
    bool _connectVehicle()
    {
        if (_sim) {
            return true;
        }
        _station = std::make_unique<StationFixture>();
        _link = _station->connectUdpLink();
        if (!_link) {
            return false;
        }
        _sim = StationFixture::simulatedVehicle(_link, 42);
        if (!_sim) {
            return false;
        }
        _sim->startHeartbeats(200);
        // Two waits, because a vehicle that is known need not be the active one yet, and cells
        // bind the facts of the active vehicle.
        return _station->waitForVehicle(42) != nullptr
            && QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->activeVehicle() != nullptr; }, kVntWaitMs);
    }

    void _clearGroups()
    {
        QSettings settings;
        // childGroups() returns a list of its own, so groups can be removed while the loop runs.
        // The prefix keeps the application's other settings untouched.
        for (const QString& group : settings.childGroups()) {
            if (group.startsWith(QLatin1String("TestGrid"))) {
                settings.remove(group);
            }
        }
    }

private slots:
    // The offline-editing vehicle, whose facts the cells bind, comes with the station's start-up.
    void initTestCase()
    {
        // Lets MAVLink messages travel through queued signals; registered before the station
        // starts and can send any.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::startUserInterface();
    }

    void cleanupTestCase()
    {
        // _sim is null if no test connected a vehicle. Heartbeats stop first, then the vehicle,
        // the link and the station go, the reverse of the order in which they were made.
        if (_sim) {
            _sim->stopHeartbeats();
        }
        _sim.reset();
        _link.reset();
        _station.reset();
    }
    // Qt Test calls this before every test function and before every data row.
    void init() { _clearGroups(); }

    // Bands by the value the cell shows: a value equal to a threshold is in the band below it.
    void bands_data()
    {
        QTest::addColumn<QList<double>>("thresholds");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("band");
        // Two thresholds make three bands. The rows fit this rule: the band is the index of the
        // first threshold that is not less than the value, or the number of thresholds if there is
        // none. So 0.5 passes 0, stops at 100 and is in band 1, while 100.1 passes both and is in
        // band 2.
        const QList<double> t { 0, 100 };
        QTest::newRow("below") << t << -5.0 << 0;
        QTest::newRow("on first") << t << 0.0 << 0;
        QTest::newRow("between") << t << 0.5 << 1;
        QTest::newRow("on last") << t << 100.0 << 1;
        QTest::newRow("above") << t << 100.1 << 2;
        // The exception to that rule: NaN compares false with every threshold and would fall
        // through to band 2, but the lowest band is expected.
        QTest::newRow("NaN value") << t << std::nan("") << 0;
        // Thresholds are taken in the order given, not sorted: 20 already stops at 50, so it is in
        // band 0 and the 10 is never reached.
        QTest::newRow("reversed thresholds") << QList<double> { 50, 10 } << 20.0 << 0;
        QTest::newRow("reversed, above both") << QList<double> { 50, 10 } << 60.0 << 2;
        // No value stops at a NaN threshold, so 5 goes on to 10 and lands in band 1.
        QTest::newRow("NaN threshold never matches") << QList<double> { std::nan(""), 10 } << 5.0 << 1;
    }

    void bands()
    {
        QFETCH(QList<double>, thresholds);
        QFETCH(double, value);
        QFETCH(int, band);

        QVERIFY(_connectVehicle());
        HorizontalFactValueGrid grid(_defaultBase);
        InstrumentValueData data(&grid, nullptr);
        data.setFact(QStringLiteral("Vehicle"), QStringLiteral("AltitudeRelative"));
        QVERIFY(data.fact());
        const QList<QColor> colors { Qt::red, Qt::blue, Qt::yellow };
        // The type comes first, because changing it puts in default thresholds and colours, as
        // rangeEdits() shows. Set afterwards, it would replace the lists given here.
        data.setRangeType(InstrumentValueData::ColorRange);
        data.setRangeValues(numbers(thresholds));
        data.setRangeColors({ colors[0], colors[1], colors[2] });
        // This is the connected vehicle's own fact; the cell has to follow it without being told.
        data.fact()->setRawValue(value);
        QCOMPARE(data.currentColor(), colors[band]);

        data.setRangeType(InstrumentValueData::OpacityRange);
        data.setRangeValues(numbers(thresholds));
        data.setRangeOpacities({ 0.1, 0.2, 0.3 });
        // Band 2 gives 0.1 * 3, which is not exactly 0.3 in binary; QCOMPARE compares doubles with
        // a tolerance, so this still matches.
        QCOMPARE(data.currentOpacity(), 0.1 * (band + 1));
        // The vehicle is shared with the rows and tests that follow, so its fact goes back to 0.
        data.fact()->setRawValue(0.0);
    }

    void rangeEdits()
    {
        QVERIFY(_connectVehicle());
        HorizontalFactValueGrid grid(_defaultBase);
        InstrumentValueData data(&grid, nullptr);
        data.setFact(QStringLiteral("Vehicle"), QStringLiteral("AltitudeRelative"));
        QVERIFY(data.fact());

        // Without range rules a first threshold starts at 0.
        data.addRangeValue();
        QCOMPARE(data.rangeValues(), numbers({ 0 }));

        // Changing the type replaces the single threshold by the default pair and fills in one
        // colour more than there are thresholds.
        data.setRangeType(InstrumentValueData::ColorRange);
        QCOMPARE(data.rangeValues(), numbers({ 0, 100 }));
        QCOMPARE(data.rangeColors().count(), 3);
        QCOMPARE(data.rangeColors().first().value<QColor>(), QColor(0, 128, 0));

        // A new threshold is the last one plus 1, here 100 + 1 = 101, and the colour list grows
        // with it from 3 to 4.
        data.addRangeValue();
        QCOMPARE(data.rangeValues(), numbers({ 0, 100, 101 }));
        QCOMPARE(data.rangeColors().count(), 4);

        data.setRangeType(InstrumentValueData::ColorRange);
        // Going through NoRangeInfo drops the added 101 and brings back the defaults 0 and 100, so
        // the removal below starts from three bands.
        data.setRangeType(InstrumentValueData::NoRangeInfo);
        data.setRangeType(InstrumentValueData::ColorRange);
        data.setRangeColors({ QColor(Qt::red), QColor(Qt::blue), QColor(Qt::yellow) });
        // Removing a threshold also removes the band above it: without the 0, blue (index 1) goes,
        // and red and yellow remain on either side of 100.
        data.removeRangeValue(0);
        QCOMPARE(data.rangeValues(), numbers({ 100 }));
        QCOMPARE(data.rangeColors(), QVariantList({ QColor(Qt::red), QColor(Qt::yellow) }));
        data.removeRangeValue(0); // the last threshold stays
        // An index past the end changes nothing either.
        data.removeRangeValue(5);
        QCOMPARE(data.rangeValues(), numbers({ 100 }));

        // A change of type starts afresh: default thresholds, fully opaque bands, and the colours
        // of the former type are dropped.
        data.setRangeType(InstrumentValueData::OpacityRange);
        QCOMPARE(data.rangeValues(), numbers({ 0, 100 }));
        QCOMPARE(data.rangeOpacities(), QVariantList({ 1.0, 1.0, 1.0 }));
        QVERIFY(data.rangeColors().isEmpty());

        // A list shorter than the band count reads the type's default.
        data.setRangeType(InstrumentValueData::ColorRange);
        // One colour for three bands. 500 lies above both thresholds, in band 2, which has no
        // entry in the list.
        data.setRangeColors({ QColor(Qt::red) });
        data.fact()->setRawValue(500.0);
        QCOMPARE(data.currentColor(), QColor(0, 128, 0));
        data.fact()->setRawValue(0.0);
    }

    // The icons come from the resources, sorted ignoring case; an icon band starts with the first.
    void iconList()
    {
        auto grid = _loadedGrid();
        const QStringList icons = FactValueGrid::iconNames();
        // The exact number of icons in the resources, so adding or removing an icon means changing
        // it here, and perhaps the first and last names too.
        QCOMPARE(icons.count(), 298);
        QCOMPARE(icons.first(), QStringLiteral("add-outline.svg"));
        QCOMPARE(icons.last(), QStringLiteral("zoom-out.svg"));
        // The names are alike up to "bookmark"; then a space sorts before a hyphen.
        QVERIFY(icons.indexOf(QStringLiteral("bookmark copy 2.svg")) < icons.indexOf(QStringLiteral("bookmark-outline-add.svg")));
        QVERIFY(icons.contains(QStringLiteral("arrow-thick-up.svg")));
        QCOMPARE(InstrumentValueData::defaultRangeEntry(InstrumentValueData::IconSelectRange).toString(), icons.first());
    }

    void defaultsThenOperatorCopyThenReset()
    {
        // init() has removed both groups, so this load finds nothing, builds the default layout
        // and stores it in the default group. The operator's group must not appear before an edit.
        auto grid = _loadedGrid();
        const QString defaultGroup = grid->settingsGroupName(_defaultBase);
        const QString userGroup = grid->settingsGroupName(_userBase);
        QCOMPARE(grid->columns()->count(), 3);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->fontSize(), FactValueGrid::LargeFontSize);
        QVERIFY(QSettings().childGroups().contains(defaultGroup));
        QVERIFY(!QSettings().childGroups().contains(userGroup));

        // The first edit moves the layout into the operator's group.
        InstrumentValueData* first = cell(grid.get(), 0, 0);
        first->setText(QStringLiteral("Alt"));
        first->setRangeType(InstrumentValueData::ColorRange);
        first->setRangeColors({ QColor(Qt::red), QColor(Qt::blue), QColor(Qt::yellow) });
        // The default layout has two rows, so this makes three, and the save takes in the cell
        // edits above as well.
        grid->appendRow();
        QVERIFY(!QSettings().childGroups().contains(defaultGroup));
        QVERIFY(QSettings().childGroups().contains(userGroup));

        // A second grid reads the settings afresh, so the checks below cover what was stored and
        // not what the first grid still holds.
        auto reloaded = _loadedGrid();
        QCOMPARE(reloaded->rowCount(), 3);
        QCOMPARE(reloaded->columns()->count(), 3);
        InstrumentValueData* copy = cell(reloaded.get(), 0, 0);
        QCOMPARE(copy->text(), QStringLiteral("Alt"));
        QCOMPARE(copy->factName(), QStringLiteral("AltitudeRelative"));
        QCOMPARE(copy->rangeType(), InstrumentValueData::ColorRange);
        QCOMPARE(copy->rangeValues(), numbers({ 0, 100 }));
        QCOMPARE(copy->rangeColors(), QVariantList({ QColor(Qt::red), QColor(Qt::blue), QColor(Qt::yellow) }));
        QCOMPARE(cell(reloaded.get(), 2, 0)->factName(), QStringLiteral("FlightTime"));
        // A cell nobody edited: the units that the default layout switches off have to stay off
        // after saving and loading.
        QVERIFY(!cell(reloaded.get(), 2, 0)->showUnits());

        // The same grid object returns to the defaults at once, without a reload. The first cell
        // is looked up again below, since the earlier pointer may no longer belong to the grid.
        reloaded->resetToDefaults();
        QVERIFY(!QSettings().childGroups().contains(userGroup));
        QCOMPARE(reloaded->rowCount(), 2);
        QCOMPARE(cell(reloaded.get(), 0, 0)->rangeType(), InstrumentValueData::NoRangeInfo);

        reloaded->deleteLastRow();
        QCOMPARE(reloaded->rowCount(), 1);
        // The last remaining row cannot be deleted: 2 rows become 1, and a further call leaves 1.
        reloaded->deleteLastRow();
        QCOMPARE(reloaded->rowCount(), 1);
    }

    // The default layout by the offline vehicle's class: fixed wing, airship
    // and VTOL get a fourth column (air speed and throttle), and each class
    // keeps its layout in a group of its own.
    void defaultLayoutPerVehicleClass_data()
    {
        QTest::addColumn<int>("mavType");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("groupSuffix");
        QTest::newRow("quadrotor")  << 2  << 3 << "-2";
        QTest::newRow("fixed wing") << 1  << 4 << "-1";
        QTest::newRow("airship")    << 7  << 4 << "-7";
        // The suffix is that of the class, not of the type itself: type 22 is stored under "-20".
        // In the other rows the two numbers are the same.
        QTest::newRow("VTOL")       << 22 << 4 << "-20";
        QTest::newRow("rover")      << 10 << 3 << "-10";
    }

    void defaultLayoutPerVehicleClass()
    {
        QFETCH(int, mavType);
        Vehicle* offline = vntApp()->toolbox()->multiVehicleManager()->offlineEditingVehicle();
        const int previousType = offline->vehicleType();
        // The slot is called by name, so the compiler cannot notice a rename; invokeMethod() then
        // returns false and QVERIFY reports it. It has to run before the grid is loaded, because
        // the class decides both the layout and the group.
        QVERIFY(QMetaObject::invokeMethod(offline, "_offlineVehicleTypeSettingChanged", Q_ARG(QVariant, mavType)));
        auto grid = _loadedGrid();
        QTEST(grid->columns()->count(), "columns");
        QFETCH(QString, groupSuffix);
        QCOMPARE(grid->settingsGroupName(_userBase), _userBase + groupSuffix);
        QVERIFY(QSettings().childGroups().contains(_defaultBase + groupSuffix));
        // The grid goes before the type changes back, so it does not take part in that change.
        grid.reset();
        // The offline vehicle is shared with the other tests, which expect the layout of its
        // former class.
        QVERIFY(QMetaObject::invokeMethod(offline, "_offlineVehicleTypeSettingChanged", Q_ARG(QVariant, previousType)));
    }

    // An unsupported version shows the defaults at once, whichever group held it.
    void unsupportedVersionLoadsDefaults()
    {
        // The temporary grid serves only to work out the full group name with the class suffix;
        // componentComplete() is not called on it.
        const QString userGroup = HorizontalFactValueGrid(_defaultBase).settingsGroupName(_userBase);
        {
            // The inner scope destroys the QSettings object, and so writes its values out, before
            // the grid reads them.
            QSettings settings;
            settings.beginGroup(userGroup);
            settings.setValue("version", 2);
            // One row, where the defaults have two: had the group been read in spite of its
            // version, the count below would show it.
            settings.setValue("rowCount", 1);
        }
        auto grid = _loadedGrid();
        QCOMPARE(grid->columns()->count(), 3);
        QCOMPARE(grid->rowCount(), 2);
        QVERIFY(!QSettings().childGroups().contains(userGroup));
    }

    // A damaged file with huge counts and a font size outside the list: the
    // grid stays within its bounds.
    void damagedLayoutBounded_data()
    {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("columnCount");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("expectedRows");
        QTest::addColumn<int>("expectedColumns");
        QTest::addColumn<int>("expectedFontSize");
        // The first three numbers are written to the settings, the last three are expected back.
        // In each row at most one value is out of bounds, and the others have to come through
        // unchanged.
        QTest::newRow("too many rows")    << 1000 << 2 << 1 << FactValueGrid::maxRowCount << 2 << 1;
        QTest::newRow("too many columns") << 2 << 1000 << 3 << 2 << FactValueGrid::maxColumnCount << 3;
        QTest::newRow("at the bounds") << FactValueGrid::maxRowCount << FactValueGrid::maxColumnCount << 2
                                       << FactValueGrid::maxRowCount << FactValueGrid::maxColumnCount << 2;
        // Font sizes 1, 2 and 3 are kept in the rows above, so 4 is the first one too large. It
        // falls back to 0 and is not cut to 3; the same goes for -1.
        QTest::newRow("font size too big")  << 1 << 1 << 4 << 1 << 1 << 0;
        QTest::newRow("font size negative") << 1 << 1 << -1 << 1 << 1 << 0;
    }

    void damagedLayoutBounded()
    {
        QFETCH(int, rowCount);
        QFETCH(int, columnCount);
        QFETCH(int, fontSize);
        const QString userGroup = HorizontalFactValueGrid(_defaultBase).settingsGroupName(_userBase);
        {
            QSettings settings;
            settings.beginGroup(userGroup);
            settings.setValue("version", 1);
            settings.setValue("fontSize", fontSize);
            settings.setValue("rowCount", rowCount);
            // QSettings keeps the length of an array under this key. Written alone, it claims up
            // to 1,000 columns without any cell data behind them.
            settings.setValue("columns/size", columnCount);
        }
        auto grid = _loadedGrid();
        QTEST(grid->rowCount(), "expectedRows");
        QTEST(grid->columns()->count(), "expectedColumns");
        // The cast turns the enumeration into an int, because QTEST needs the same type as the
        // column.
        QTEST(int(grid->fontSize()), "expectedFontSize");
    }

    // A hand-edited file: short band lists are filled, extra cells are not read.
    void handEditedLayout()
    {
        const QString userGroup = HorizontalFactValueGrid(_defaultBase).settingsGroupName(_userBase);
        {
            QSettings settings;
            settings.beginGroup(userGroup);
            settings.setValue("version", 1);
            // Text where a number belongs; the grid is expected to take its default font size.
            settings.setValue("fontSize", "big");
            settings.setValue("rowCount", 1);
            settings.beginWriteArray("columns");
            settings.setArrayIndex(0);
            settings.beginWriteArray("rows");
            // Three cells are written although rowCount says 1, so two of them are surplus.
            // endArray() stores the length 3, taken from the highest index used.
            for (int row = 0; row < 3; row++) {
                settings.setArrayIndex(row);
                settings.setValue("factGroupName", "Vehicle");
                settings.setValue("factName", "ClimbRate");
                settings.setValue("rangeType", 1);
                settings.setValue("rangeValues", QVariantList { 0.0, 100.0 });
                // Two thresholds need three colours, but only one is given. Loading has to keep
                // the red at index 0 and fill indexes 1 and 2 with the default green.
                settings.setValue("rangeColors", QVariantList { QColor(Qt::red) });
            }
            // The first call closes "rows", the second "columns".
            settings.endArray();
            settings.endArray();
        }
        auto grid = _loadedGrid();
        QCOMPARE(grid->columns()->count(), 1);
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->fontSize(), FactValueGrid::DefaultFontSize);
        InstrumentValueData* data = cell(grid.get(), 0, 0);
        QCOMPARE(data->factName(), QStringLiteral("ClimbRate"));
        QCOMPARE(data->rangeColors().count(), 3);
        QCOMPARE(data->rangeColors().at(0).value<QColor>(), QColor(Qt::red));
        QCOMPARE(data->rangeColors().at(2).value<QColor>(), QColor(0, 128, 0));
    }
};

VNT_TEST_APP_MAIN(ValueGridTest)
#include "ValueGridTest.moc"
