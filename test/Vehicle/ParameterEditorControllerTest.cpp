/*
 * Runs the parameter editor's controller against a simulated vehicle whose eight parameters travel
 * over loopback UDP. Each case first calls _connect, which fills the server's table, lets the
 * station find the vehicle, loads the parameters and then sets their metadata. Only after that
 * does it make an editor, because the editor's tree is built from that metadata. The cases then
 * look at the category and group tree, the search filters, saving to a file, and comparing a file
 * with the vehicle and sending the differences.
 */
#include "VehicleTestFixture.h"

#include "Fact.h"
#include "FactMetaData.h"
#include "ParameterEditorController.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "SimulatedParameterServer.h"
#include "VntFileSizeLimit.h"
#include "VntTestApp.h"

#include "mavlink_enums.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cerrno>
#include <cstring>

// The parameter editor on the active vehicle, whose parameters a simulated
// vehicle serves over loopback UDP. The parameters' categories, groups,
// descriptions and defaults are set on their metadata before the editor is
// made, as firmware metadata would give them.
class ParameterEditorControllerTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed from last to first, so the simulated vehicle goes before its link and
    // the station goes last. The vehicle pointer turns null by itself when the vehicle is deleted,
    // while server and parameters are plain borrowed pointers that nothing here deletes.
    struct Connected {
        StationFixture                    station;
        SharedLinkInterfacePtr            link;
        std::unique_ptr<SimulatedVehicle> sim;
        SimulatedParameterServer*         server = nullptr;
        QPointer<Vehicle>                 vehicle;
        ParameterManager*                 parameters = nullptr;
    };

    // The comparison case writes this id into its file rows, so that the file counts as this
    // vehicle's own.
    static constexpr uint8_t systemId = 41;

    // Returns false at the first step that fails, so callers wrap it in QVERIFY. The server's
    // table is filled before the heartbeat goes out, because the heartbeat is what makes the
    // station create the vehicle and start asking for parameters.
    static bool _connect(Connected& c)
    {
        c.link = c.station.connectUdpLink();
        if (!c.link) {
            return false;
        }
        c.sim = StationFixture::simulatedVehicle(c.link, systemId);
        if (!c.sim) {
            return false;
        }
        c.server = new SimulatedParameterServer(c.sim.get());
        c.server->setInt(QStringLiteral("AA_FLAG"), MAV_PARAM_TYPE_INT32, 1);
        // This parameter gets no metadata from _describe, so it keeps the default category "Other"
        // that the order check expects at the end.
        c.server->setInt(QStringLiteral("AB_OTHER"), MAV_PARAM_TYPE_INT32, 2);
        c.server->setFloat(QStringLiteral("ATT_ROLL_ANGLE"), 35.0f);
        c.server->setFloat(QStringLiteral("ATT_ROLL_P"), 6.5f);
        c.server->setFloat(QStringLiteral("ATT_ROLL_RATE"), 0.15f);
        c.server->setFloat(QStringLiteral("ATT_YAW_RATE"), 0.2f);
        c.server->setInt(QStringLiteral("BAT_CAP"), MAV_PARAM_TYPE_INT32, 4000);
        c.server->setInt(QStringLiteral("ZZ_LAST"), MAV_PARAM_TYPE_INT32, 3);
        if (!c.sim->sendHeartbeat()) {
            return false;
        }
        c.vehicle = c.station.waitForVehicle(systemId);
        if (!c.vehicle || !c.station.waitUntilActive(c.vehicle)) {
            return false;
        }
        c.parameters = c.vehicle->parameterManager();
        // Asks for the list directly unless it is already there, so the wait below does not have
        // to sit through the earlier steps of the connect sequence.
        if (!c.parameters->parametersReady()) {
            c.parameters->refreshAllParameters(0);
        }
        if (!QTest::qWaitFor([&c]() { return c.parameters->parametersReady(); }, kVntWaitMs)) {
            return false;
        }

        // Sorting by name would put "Misc" between "Angles" and "Rates", and the order of the
        // parameters would put it first, so its place at the end shows the special rule. The value
        // 1 equals the default 1, so this parameter does not count as modified.
        _describe(c, "AA_FLAG", "Attitude", "Misc", "Feature flag", 1);
        _describe(c, "ATT_ROLL_ANGLE", "Attitude", "Angles", "Roll angle limit", QVariant());
        _describe(c, "ATT_ROLL_P", "Attitude", "Rates", "Proportional gain", QVariant());
        // Neither the name nor the short description holds the word "rate", and the capitals
        // differ from the search text, so the search has to read the long description without
        // regard to case.
        _fact(c, "ATT_ROLL_P")->metaData()->setLongDescription(QStringLiteral("Gain of the RATE loop"));
        _describe(c, "ATT_ROLL_RATE", "Attitude", "Rates", "Roll rate limit", QVariant());
        _describe(c, "ATT_YAW_RATE", "Attitude", "Rates", "Yaw rate limit", QVariant());
        // The vehicle holds 4000 and the default is 5000, which makes this the one modified
        // parameter of the table.
        _describe(c, "BAT_CAP", "Standard", "Battery", "Battery capacity", 5000);
        _describe(c, "ZZ_LAST", "Zeta", "Z", "Last one", QVariant());
        return true;
    }

    // Looks on component 1. An unknown name gives a placeholder fact and not null, so a misspelt
    // name does not show up as a null pointer here.
    static Fact* _fact(Connected& c, const char* name)
    {
        return c.parameters->getParameter(1, QString::fromLatin1(name));
    }

    static void _describe(Connected& c, const char* name, const char* category, const char* group,
                          const char* description, const QVariant& defaultValue)
    {
        // Changes the fact's own metadata object in place, so it has to run before an editor reads
        // it.
        FactMetaData* metaData = _fact(c, name)->metaData();
        metaData->setCategory(QString::fromLatin1(category));
        metaData->setGroup(QString::fromLatin1(group));
        metaData->setShortDescription(QString::fromLatin1(description));
        // An invalid QVariant means that the parameter has no default at all, which differs from a
        // default of 0: without a default a parameter cannot count as modified.
        if (defaultValue.isValid()) {
            metaData->setRawDefaultValue(defaultValue);
        }
    }

    template<class T>
    static QStringList _names(QmlObjectListModel* list)
    {
        // T needs a public name member, as the categories and groups have. A null list gives an
        // empty result, so a comparison fails instead of crashing.
        QStringList names;
        for (int i = 0; list && i < list->count(); ++i) {
            names.append(list->value<T*>(i)->name);
        }
        return names;
    }

    static QStringList _factNames(QmlObjectListModel* list)
    {
        QStringList names;
        for (int i = 0; list && i < list->count(); ++i) {
            names.append(list->value<Fact*>(i)->name());
        }
        return names;
    }

    static ParameterEditorCategory* _category(ParameterEditorController& editor, const QString& name)
    {
        // Returns null when no category has this name. The pointer belongs to the editor and must
        // not be kept longer than it.
        for (int i = 0; i < editor.categories()->count(); ++i) {
            auto* category = editor.categories()->value<ParameterEditorCategory*>(i);
            if (category->name == name) {
                return category;
            }
        }
        return nullptr;
    }

    static bool _writeFile(const QString& path, const QStringList& lines)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            return false;
        }
        // The stream is a temporary that flushes into the file at the end of this statement,
        // before the file closes on return.
        QTextStream(&file) << lines.join(QLatin1Char('\n')) << "\n";
        return true;
    }

private slots:
    void initTestCase()
    {
        // Registering the type lets messages pass through queued signals and be stored in a
        // QVariant.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    }

    // "Standard" first, "Other" last, a "Misc" group last in its category; a
    // later parameter with a new group lands among the groups in name order.
    void categoriesAndGroupsInOrder()
    {
        Connected c;
        QVERIFY(_connect(c));
        // Declared after c, so it is destroyed before the vehicle whose facts it lists. The same
        // order holds in the other cases.
        ParameterEditorController editor;

        // Plain name order would be Attitude, Other, Standard, Zeta, so both special places are
        // tested.
        QCOMPARE(_names<ParameterEditorCategory>(editor.categories()),
                 QStringList({ "Standard", "Attitude", "Zeta", "Other" }));
        ParameterEditorCategory* attitude = _category(editor, QStringLiteral("Attitude"));
        QCOMPARE(_names<ParameterEditorGroup>(attitude->groups), QStringList({ "Angles", "Rates", "Misc" }));
        auto* rates = attitude->groups->value<ParameterEditorGroup*>(1);
        QCOMPARE(rates->componentId, 1);
        QCOMPARE(_factNames(rates->facts), QStringList({ "ATT_ROLL_P", "ATT_ROLL_RATE", "ATT_YAW_RATE" }));

        // The first category and its first group are shown.
        QCOMPARE(editor.currentCategory(), editor.categories()->get(0));
        QCOMPARE(_factNames(editor.parameters()), QStringList({ "BAT_CAP" }));

        // Choosing a category shows its first group; anything else becomes none.
        QSignalSpy parametersChanged(&editor, &ParameterEditorController::parametersChanged);
        editor.setCurrentCategory(attitude);
        // "Angles" is the first group of the category and holds just this one parameter.
        QCOMPARE(_factNames(editor.parameters()), QStringList({ "ATT_ROLL_ANGLE" }));
        QVERIFY(parametersChanged.count() >= 1);
        // The setter takes any QObject. The editor itself is no group, so the current group
        // becomes null and with it the shown list.
        editor.setCurrentGroup(&editor);
        QVERIFY(!editor.currentGroup());
        QVERIFY(!editor.parameters());

        FactMetaData metaData(FactMetaData::valueTypeInt32);
        metaData.setCategory(QStringLiteral("Attitude"));
        metaData.setGroup(QStringLiteral("Limits"));
        // The fact and its metadata live on the stack and are declared after the editor, so they
        // die before it. The metadata is declared before the fact, which points to it.
        Fact added(1, QStringLiteral("ATT_TILT_MAX"), FactMetaData::valueTypeInt32);
        added.setMetaData(&metaData);
        // The signal is emitted by hand: the fact reaches the editor without being in the
        // manager's table. "Limits" sorts between "Angles" and "Rates", so the new group lands at
        // index 1 and rates moves to index 2.
        emit c.parameters->factAdded(1, &added);
        QCOMPARE(_names<ParameterEditorGroup>(attitude->groups), QStringList({ "Angles", "Limits", "Rates", "Misc" }));
        attitude->groups->value<ParameterEditorGroup*>(1)->facts->clear();   // the fact goes before the editor

        // Nothing QML receives may be collected by it.
        for (QObject* object : { static_cast<QObject*>(editor.categories()), static_cast<QObject*>(attitude),
                                 static_cast<QObject*>(attitude->groups), static_cast<QObject*>(rates),
                                 static_cast<QObject*>(rates->facts), static_cast<QObject*>(editor.diffList()) }) {
            // QML may take ownership of an object without a parent that an invokable method
            // returns, unless its ownership was set explicitly.
            QCOMPARE(QQmlEngine::objectOwnership(object), QQmlEngine::CppOwnership);
        }
    }

    // Every word must be found, in the name or a description, regardless of case.
    void searchFindsAllWords()
    {
        Connected c;
        QVERIFY(_connect(c));
        ParameterEditorController editor;

        // Outer and doubled spaces must not produce empty words, and the words may stand in
        // another order than in the name: "rate ROLL" finds ATT_ROLL_RATE.
        editor.setSearchText(QStringLiteral("  rate   ROLL "));
        QCOMPARE(_factNames(editor.parameters()), QStringList({ "ATT_ROLL_P", "ATT_ROLL_RATE" }));
        QVERIFY(!editor.currentCategory());
        QVERIFY(!editor.currentGroup());

        editor.setSearchText(QStringLiteral("capacity"));
        QCOMPARE(_factNames(editor.parameters()), QStringList({ "BAT_CAP" }));

        // Modified only: a default exists and the value differs from it.
        editor.setSearchText(QString());
        // The text is emptied first, so this filter works alone. AA_FLAG equals its default and
        // the rest have none, which leaves BAT_CAP with 4000 against 5000.
        editor.setShowModifiedOnly(true);
        QCOMPARE(_factNames(editor.parameters()), QStringList({ "BAT_CAP" }));

        // Clearing both shows the first category again.
        editor.setShowModifiedOnly(false);
        QCOMPARE(editor.currentCategory(), editor.categories()->get(0));
        QCOMPARE(_factNames(editor.parameters()), QStringList({ "BAT_CAP" }));

        QCOMPARE(editor.searchParameters(QStringLiteral("roll")),
                 QStringList({ "ATT_ROLL_ANGLE", "ATT_ROLL_P", "ATT_ROLL_RATE" }));
        // The two flags choose between descriptions and names. "limit" stands in three short
        // descriptions and in no name, so swapping the flags empties the result.
        QCOMPARE(editor.searchParameters(QStringLiteral("LIMIT"), false, true),
                 QStringList({ "ATT_ROLL_ANGLE", "ATT_ROLL_RATE", "ATT_YAW_RATE" }));
        QCOMPARE(editor.searchParameters(QStringLiteral("limit"), true, false), QStringList());
        QCOMPARE(editor.searchParameters(QString()).count(), c.parameters->componentParameterNames(1).count());
    }

    void saveAddsSuffixOnlyWithoutDot()
    {
        Connected c;
        QVERIFY(_connect(c));
        ParameterEditorController editor;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        editor.saveToFile(dir.filePath(QStringLiteral("vehicle")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vehicle.params"))));
        // The name already has a dot, so it is kept although its suffix is not ".params".
        editor.saveToFile(dir.filePath(QStringLiteral("vehicle.txt")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vehicle.txt"))));

        // Saved as the vehicle has them: one line of five fields per parameter,
        // and a comparison with the saved file finds no difference.
        QFile file(dir.filePath(QStringLiteral("vehicle.params")));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        int rows = 0;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1Char('#'))) {
                // The fields are vehicle id, component id, name, value and type, separated by
                // tabs.
                QCOMPARE(line.split(QLatin1Char('\t')).count(), 5);
                ++rows;
            }
        }
        QCOMPARE(rows, c.server->parameters().count());
        QVERIFY(editor.buildDiffFromFile(file.fileName()));
        QCOMPARE(editor.diffList()->count(), 0);
        QVERIFY(!editor.diffOtherVehicle());
        QVERIFY(!editor.diffMultipleComponents());
    }

    // A save over an earlier file that cannot be written whole (no file may
    // grow beyond 200 bytes here, as on a disk with no room left) keeps the
    // earlier file byte for byte and says why; it never leaves a file cut
    // in the middle of a line.
    void fullDiskKeepsParameterFile()
    {
        Connected c;
        QVERIFY(_connect(c));
        ParameterEditorController editor;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vehicle.params"));
        QVERIFY(_writeFile(path, { QStringLiteral("# earlier"), QStringLiteral("41\t1\tAA_FLAG\t0\t6") }));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray earlier = file.readAll();
        file.close();

        QString error;
        bool saved = true;
        {
            // The limit holds only inside this block, so the later save can succeed. It has to be
            // smaller than a whole save, which is eight header lines and eight parameters.
            VntFileSizeLimit limit(200);
            QVERIFY(limit.active());
            saved = editor.saveFile(path, error);
        }
        QVERIFY(!saved);
        QCOMPARE(error, QStringLiteral("Unable to create file: %1\n%2. The earlier file is kept unchanged.")
                            .arg(path, QString::fromLocal8Bit(strerror(EFBIG))));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), earlier);
        file.close();
        // Hidden files are listed too, so a temporary file left behind by the failed save would be
        // found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("vehicle.params") });

        // Whole once it may grow again: every parameter on its line.
        QVERIFY2(editor.saveFile(path, error), qPrintable(error));
        QVERIFY(editor.buildDiffFromFile(path));
        QCOMPARE(editor.diffList()->count(), 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file starts with eight header lines, each ending in a newline: 16 newlines less 8
        // leaves the 8 parameters.
        QCOMPARE(QString::fromUtf8(file.readAll()).count(QLatin1Char('\n')) - 8, c.server->parameters().count());
    }

    void compareAndSendDifferences()
    {
        Connected c;
        QVERIFY(_connect(c));
        ParameterEditorController editor;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("other.params"));
        const QString id = QString::number(systemId);
        QVERIFY(_writeFile(path, {
            QStringLiteral("# Onboard parameters"),
            id + QStringLiteral("\t1\tATT_YAW_RATE\t0.200000002980232\t9"),    // equal: no difference
            id + QStringLiteral("\t1\tBAT_CAP\t5200\t6"),
            id + QStringLiteral("\t1\tATT_ROLL_RATE\t0.3\t9"),
            id + QStringLiteral("\t1\tNEW_PARAM\t7\t6"),
            id + QStringLiteral("\t1\tATT_ROLL_P\t9\t9\textra"),                // six fields: skipped
            id + QStringLiteral("\t1\tATT_ROLL_ANGLE"),                         // three fields: skipped
        }));

        QSignalSpy otherVehicle(&editor, &ParameterEditorController::diffOtherVehicleChanged);
        QVERIFY(editor.buildDiffFromFile(path));
        // The flag ends as false because the rows carry this vehicle's own id.
        QCOMPARE(otherVehicle.count(), 2);   // cleared, then the final flag
        QVERIFY(!editor.diffOtherVehicle());
        QVERIFY(!editor.diffMultipleComponents());
        QCOMPARE(editor.diffList()->count(), 3);

        // The entries follow the order of the file and not of the names: BAT_CAP comes before
        // ATT_ROLL_RATE. The equal row and the two rows with a wrong number of fields leave no
        // entry.
        auto* capacity = editor.diffList()->value<ParameterEditorDiff*>(0);
        QCOMPARE(capacity->name, QStringLiteral("BAT_CAP"));
        QCOMPARE(capacity->fileValue, QStringLiteral("5200"));
        QCOMPARE(capacity->vehicleValue, QStringLiteral("4000"));
        QVERIFY(!capacity->noVehicleValue);
        // Entries are ticked for sending from the start, and unticking one keeps it out of
        // sendDiff().
        QVERIFY(capacity->load());
        auto* rollRate = editor.diffList()->value<ParameterEditorDiff*>(1);
        QCOMPARE(rollRate->name, QStringLiteral("ATT_ROLL_RATE"));
        auto* added = editor.diffList()->value<ParameterEditorDiff*>(2);
        QCOMPARE(added->name, QStringLiteral("NEW_PARAM"));
        QVERIFY(added->noVehicleValue);
        QCOMPARE(added->fileValue, QStringLiteral("7"));
        QVERIFY(added->vehicleValue.isEmpty());
        QVERIFY(added->units.isEmpty());

        QSignalSpy loadChanged(rollRate, &ParameterEditorDiff::loadChanged);
        rollRate->setLoad(false);
        rollRate->setLoad(false);
        QCOMPARE(loadChanged.count(), 1);

        editor.sendDiff();
        QTRY_VERIFY(c.server->setRequests(QStringLiteral("BAT_CAP")) > 0);
        QCOMPARE(_fact(c, "BAT_CAP")->rawValue().toInt(), 5200);
        QTRY_VERIFY(c.server->setRequests(QStringLiteral("NEW_PARAM")) > 0);
        // Checked once NEW_PARAM, which stands after this entry in the list, has reached the
        // vehicle.
        QCOMPARE(c.server->setRequests(QStringLiteral("ATT_ROLL_RATE")), 0);

        // Another vehicle's file with two components.
        QVERIFY(_writeFile(path, {
            QStringLiteral("99\t1\tBAT_CAP\t1\t6"),
            QStringLiteral("99\t2\tCAM_MODE\t1\t6"),
        }));
        // A new comparison replaces the previous three entries, so the entry pointers taken above
        // are not used from here on. BAT_CAP differs with 1 against 5200, and the vehicle has no
        // component 2.
        QVERIFY(editor.buildDiffFromFile(path));
        QVERIFY(editor.diffOtherVehicle());
        QVERIFY(editor.diffMultipleComponents());
        QCOMPARE(editor.diffList()->count(), 2);

        editor.clearDiff();
        QCOMPARE(editor.diffList()->count(), 0);
        QVERIFY(!editor.diffOtherVehicle());

        QVERIFY(!editor.buildDiffFromFile(dir.filePath(QStringLiteral("missing.params"))));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code is included at the end.
VNT_TEST_APP_MAIN(ParameterEditorControllerTest)
#include "ParameterEditorControllerTest.moc"
