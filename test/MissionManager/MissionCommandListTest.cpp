/*
 * Checks how JSON command objects become command descriptions, how one description is laid over
 * another, and how a whole file becomes an indexed list. Small tests feed parse output straight to
 * loadJsonInfo, with a flag that says whether the object is a full description or an override.
 * File tests write a temporary file and hand its path to MissionCommandList, which loads it while
 * being constructed. Slots share no state, and the _data slots supply the rows for the slot of the
 * same name.
 */
#include "MissionCommandList.h"
#include "MissionCommandUIInfo.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Text that doesn't parse gives an empty object, so tests of failing input must make sure their
// literal was valid JSON.
QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// The indexes 1..7 whose parameter the editor shows.
QList<int> shownParams(const MissionCommandUIInfo& info)
{
    // The list is built in ascending order, so expected values have to be written that way too.
    QList<int> shown;
    for (int i = 1; i <= 7; i++) {
        bool show = false;
        // The returned description is ignored and only the flag counts. An index without a
        // description and one hidden by paramRemove both end up left out.
        info.paramInfo(i, show);
        if (show) {
            shown << i;
        }
    }
    return shown;
}

} // namespace

// Reading command objects and whole MavCmdInfo files, and layering overrides.
class MissionCommandListTest : public QObject
{
    Q_OBJECT

private slots:
    void loadCommandObject_data();
    void loadCommandObject();
    void baseObjectDefaults();
    void parameterDefaultsAndEnums();
    void paramRemoveKeepsEmptyParts();
    void paramInfoOutOfRange();
    void mergeOverrideHidesAndUnhides();
    void overrideWithoutCategoryLeavesBaseCategory();
    void copyAssignmentDeepCopiesParameters();
    void failingFileKeepsEmptyIdList_data();
    void failingFileKeepsEmptyIdList();
    void laterObjectReplacesEarlier();
};

// Each failing row has one defect and states the whole message. Many messages start with the raw
// name and a space; where no name has been read the space remains, which explains the leading
// blanks in the expected texts.
void MissionCommandListTest::loadCommandObject_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fullObject");
    QTest::addColumn<QString>("error");   // empty: loads

    QTest::newRow("full object")
        << QByteArray(R"({"id":16,"rawName":"WP","friendlyName":"Waypoint","comment":"x",
                         "param1":{"label":"Hold","units":"secs","default":0,"comment":"y"}})")
        << true << QString();
    // An override needs only the id, so the absence of a raw name is no error here.
    QTest::newRow("override object")
        << QByteArray(R"({"id":16,"paramRemove":"3","category":"Basic"})") << false << QString();
    // The object has a raw name, yet the message begins with a blank: the key check reports before
    // the name is in use.
    QTest::newRow("unknown key")
        << QByteArray(R"({"id":16,"rawName":"WP","colour":"red"})") << true
        << QStringLiteral(" Unknown key: colour");
    QTest::newRow("base without rawName")
        << QByteArray(R"({"id":16})") << true
        << QStringLiteral(" The following required keys are missing: rawName");
    QTest::newRow("override without id")
        << QByteArray(R"({"paramRemove":"1"})") << false
        << QStringLiteral(" The following required keys are missing: id");
    // Names belong to the full object. Either of the two on its own is enough to reject an
    // override, hence this row and the next.
    QTest::newRow("override with friendlyName")
        << QByteArray(R"({"id":16,"friendlyName":"Waypoint"})") << false
        << QStringLiteral(" Only the full object should specify rawName or friendlyName");
    QTest::newRow("override with rawName")
        << QByteArray(R"({"id":16,"rawName":"WP"})") << false
        << QStringLiteral(" Only the full object should specify rawName or friendlyName");
    // The message has the form key:found type:expected type, so category:Double:String means a
    // number was found where a string is required.
    QTest::newRow("category not a string")
        << QByteArray(R"({"id":16,"rawName":"WP","category":5})") << true
        << QStringLiteral(" Incorrect value type - key:type:expected category:Double:String");
    QTest::newRow("param not an object")
        << QByteArray(R"({"id":16,"rawName":"WP","param2":"Hold"})") << true
        << QStringLiteral(" Incorrect value type - key:type:expected param2:String:Object");
    // The command's name, WP, now leads the message because the structural checks have passed and
    // the raw name is known.
    QTest::newRow("friendly edit without friendly name")
        << QByteArray(R"({"id":16,"rawName":"WP","friendlyEdit":true})") << true
        << QStringLiteral("WP Missing friendlyName for friendly edit");
    QTest::newRow("unknown param key")
        << QByteArray(R"({"id":16,"rawName":"WP","friendlyName":"W","param1":{"label":"a","min":0}})") << true
        << QStringLiteral("WP Unknown param key: min");
    // A parameter object may leave out everything except its label.
    QTest::newRow("param without label")
        << QByteArray(R"({"id":16,"rawName":"WP","friendlyName":"W","param3":{"units":"m"}})") << true
        << QStringLiteral("WP param object missing label key: param3");
    // A null default stands for NaN and is accepted only when the parameter also sets
    // nanUnchanged. This message names the parameter number and has no command prefix.
    QTest::newRow("null default without nanUnchanged")
        << QByteArray(R"({"id":16,"rawName":"WP","friendlyName":"W","param2":{"label":"a","default":null}})") << true
        << QStringLiteral("Param 2 default value was null/NaN but NaN is not allowed");
    // The first value, 1, is fine, so this shows that the entries are checked one by one and the
    // bad one is named.
    QTest::newRow("bad enum value")
        << QByteArray(R"({"id":16,"rawName":"WP","friendlyName":"W",
                         "param1":{"label":"a","enumStrings":"x,y","enumValues":"1,abc"}})") << true
        << QStringLiteral("WP Bad enumValue: abc");
    // Three strings against two values: every string needs the value at the same position, so
    // unequal lengths are refused.
    QTest::newRow("enum count mismatch")
        << QByteArray(R"({"id":16,"rawName":"WP","friendlyName":"W",
                         "param1":{"label":"Mode","enumStrings":"a,b,c","enumValues":"1,2"}})") << true
        << QStringLiteral("WP enum strings/values count mismatch, label:'Mode' enumStrings:'a,b,c'");
    // An override has no raw name to print, so the prefix is empty and only the blank before the
    // text is left.
    QTest::newRow("override param error has empty prefix")
        << QByteArray(R"({"id":16,"param1":{"units":"m"}})") << false
        << QStringLiteral(" param object missing label key: param1");
}

void MissionCommandListTest::loadCommandObject()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, fullObject);
    QFETCH(QString, error);

    const QJsonObject object = parse(json);
    // Guards the row itself: with a broken literal the loader would report missing keys and the
    // cause would be hard to find.
    QVERIFY(!object.isEmpty());
    MissionCommandUIInfo info;
    QString errorString;
    const bool loaded = info.loadJsonInfo(object, fullObject, errorString);
    // The text is compared before the result, so an unexpected failure prints its reason. Success
    // must leave the string empty.
    QCOMPARE(errorString, error);
    QCOMPARE(loaded, error.isEmpty());
}

// The smallest full object has an id and a raw name. Everything else must come out at its default,
// and the friendly name falls back to the raw name.
void MissionCommandListTest::baseObjectDefaults()
{
    MissionCommandUIInfo info;
    QString error;
    QVERIFY(info.loadJsonInfo(parse(R"({"id":300,"rawName":"MAV_CMD_MISSION_START"})"), true, error));
    QCOMPARE(info.intCommand(), 300);
    QCOMPARE(info.category(), QStringLiteral("Advanced"));
    QCOMPARE(info.friendlyName(), QStringLiteral("MAV_CMD_MISSION_START"));
    QCOMPARE(info.rawName(), QStringLiteral("MAV_CMD_MISSION_START"));
    QCOMPARE(info.description(), QString());
    QCOMPARE(info.friendlyEdit(), false);
    QCOMPARE(info.specifiesCoordinate(), false);
    QCOMPARE(info.isStandaloneCoordinate(), false);
    QCOMPARE(info.specifiesAltitudeOnly(), false);
    QCOMPARE(info.isLandCommand(), false);
    QCOMPARE(info.isTakeoffCommand(), false);

    // A parameter object switches the friendly editor on.
    MissionCommandUIInfo withParam;
    // The JSON doesn't mention friendlyEdit, so param1 alone turns it on. That mode needs a
    // friendly name, which is why one is given.
    QVERIFY(withParam.loadJsonInfo(parse(R"({"id":1,"rawName":"R","friendlyName":"F","isLandCommand":true,
                                            "specifiesAltitudeOnly":true,"param1":{"label":"a"}})"), true, error));
    QCOMPARE(withParam.friendlyEdit(), true);
    QCOMPARE(withParam.isLandCommand(), true);
    QCOMPARE(withParam.specifiesAltitudeOnly(), true);
    // Reads the id through the property system, the way QML does. A misspelt or missing property
    // would read as 0.
    QCOMPARE(withParam.property("command").toInt(), 1);
}

// One object carries seven parameters, each covering a different case for defaults or enums, so
// all of them are read back from a single load.
void MissionCommandListTest::parameterDefaultsAndEnums()
{
    MissionCommandUIInfo info;
    QString error;
    QVERIFY2(info.loadJsonInfo(parse(R"({"id":1,"rawName":"R","friendlyName":"F",
        "param1":{"label":"Plain"},
        "param2":{"label":"Nan default","nanUnchanged":true},
        "param3":{"label":"Null default","nanUnchanged":true,"default":null},
        "param4":{"label":"Given","units":"m","default":2.5,"decimalPlaces":3},
        "param5":{"label":"Enum","enumStrings":"a,,b","enumValues":"1,2"},
        "param6":{"label":"Text default","default":"x","decimalPlaces":1.5},
        "param7":{"label":"Nan given","nanUnchanged":true,"default":7}})"), true, error), qPrintable(error));

    bool show = false;
    const MissionCmdParamInfo* plain = info.paramInfo(1, show);
    // Both parts matter: the pointer is used below, and a described parameter that nothing hides
    // must be shown.
    QVERIFY(plain && show);
    QCOMPARE(plain->defaultValue(), 0.0);
    // With no decimalPlaces in the JSON the value is -1, which can't be mistaken for a request for
    // 0 places.
    QCOMPARE(plain->decimalPlaces(), -1);
    QCOMPARE(plain->units(), QString());
    QCOMPARE(plain->param(), 1);
    QCOMPARE(plain->nanUnchanged(), false);
    // With nanUnchanged set, a missing default becomes NaN instead of 0. NaN is not equal to
    // itself, so isnan is needed rather than a comparison.
    QVERIFY(std::isnan(info.paramInfo(2, show)->defaultValue()));
    // The explicit null that fails without nanUnchanged is valid here and gives the same NaN.
    QVERIFY(std::isnan(info.paramInfo(3, show)->defaultValue()));
    const MissionCmdParamInfo* given = info.paramInfo(4, show);
    QCOMPARE(given->defaultValue(), 2.5);
    QCOMPARE(given->decimalPlaces(), 3);
    QCOMPARE(given->units(), QStringLiteral("m"));
    QCOMPARE(given->label(), QStringLiteral("Given"));
    const MissionCmdParamInfo* enumParam = info.paramInfo(5, show);
    // The empty part in "a,,b" is dropped, leaving two strings for the two values. Had it been
    // kept, the load would have failed with a count mismatch of 3 to 2.
    QCOMPARE(enumParam->enumStrings(), (QStringList{ "a", "b" }));
    // Enum values are stored as doubles even when the text has whole numbers.
    QCOMPARE(enumParam->enumValues(), (QVariantList{ 1.0, 2.0 }));
    // A default of the wrong type, here a string, is treated as absent and no error is raised. The
    // same goes for 1.5 as a number of decimal places, which gives -1.
    QCOMPARE(info.paramInfo(6, show)->defaultValue(), 0.0);
    QCOMPARE(info.paramInfo(6, show)->decimalPlaces(), -1);
    // nanUnchanged changes only the missing or null default; a number that is given wins.
    QCOMPARE(info.paramInfo(7, show)->defaultValue(), 7.0);
}

void MissionCommandListTest::paramRemoveKeepsEmptyParts()
{
    MissionCommandUIInfo info;
    QString error;
    QVERIFY(info.loadJsonInfo(parse(R"({"id":1,"rawName":"R","friendlyName":"F","paramRemove":"2,,3",
        "param1":{"label":"a"},"param2":{"label":"b"},"param3":{"label":"c"}})"), true, error));
    // "2,,3" hides both 2 and 3: the empty part in the middle neither ends the list nor spoils the
    // entry after it.
    QCOMPARE(shownParams(info), QList<int>{ 1 });

    // A hidden parameter still has its description.
    bool show = true;
    // show starts as true, so the false checked below must have been written by the call.
    const MissionCmdParamInfo* hidden = info.paramInfo(2, show);
    QVERIFY(hidden);
    QCOMPARE(show, false);
    QCOMPARE(hidden->label(), QStringLiteral("b"));
}

void MissionCommandListTest::paramInfoOutOfRange()
{
    MissionCommandUIInfo info;
    QString error;
    QVERIFY(info.loadJsonInfo(parse(R"({"id":1,"rawName":"R","friendlyName":"F","param1":{"label":"a"}})"), true, error));
    // The valid range is 1 to 7, so 0 and 8 are the nearest indexes outside it.
    for (int index : { 0, 8, -1 }) {
        // Reset on each round, so a call that leaves the flag untouched for a bad index is caught.
        bool show = true;
        QCOMPARE(info.paramInfo(index, show), nullptr);
        QCOMPARE(show, false);
    }
}

// Follows the set of shown parameters through four merges: { 1 }, then { 1, 2 }, then none after
// hiding twice, then { 2 }.
void MissionCommandListTest::mergeOverrideHidesAndUnhides()
{
    MissionCommandUIInfo base;
    QString error;
    QVERIFY(base.loadJsonInfo(parse(R"({"id":1,"rawName":"R","friendlyName":"F","paramRemove":"2",
        "param1":{"label":"a"},"param2":{"label":"b"}})"), true, error));
    QCOMPARE(shownParams(base), QList<int>{ 1 });

    MissionCommandUIInfo unhide;
    // Describing a parameter in an override is what un-hides it; there is no separate key for
    // that. The base hid 2, and this object describes 2.
    QVERIFY(unhide.loadJsonInfo(parse(R"({"id":1,"description":"new","param2":{"label":"B2"}})"), false, error));
    base.mergeOverride(&unhide);
    QCOMPARE(shownParams(base), (QList<int>{ 1, 2 }));
    bool show = false;
    QCOMPARE(base.paramInfo(2, show), unhide.paramInfo(2, show));   // shared, not copied
    QCOMPARE(base.description(), QStringLiteral("new"));
    // The override has no friendly name, and a value it doesn't give must not wipe out the one in
    // the base.
    QCOMPARE(base.friendlyName(), QStringLiteral("F"));

    MissionCommandUIInfo hide;
    // The order in "2,1" has no effect; both parameters end up hidden.
    QVERIFY(hide.loadJsonInfo(parse(R"({"id":1,"paramRemove":"2,1"})"), false, error));
    base.mergeOverride(&hide);
    base.mergeOverride(&hide);   // no double entries: one un-hide undoes it
    QCOMPARE(shownParams(base), QList<int>());
    // Only 2 is described here, so only 2 comes back and 1 stays hidden.
    base.mergeOverride(&unhide);
    QCOMPARE(shownParams(base), QList<int>{ 2 });
}

void MissionCommandListTest::overrideWithoutCategoryLeavesBaseCategory()
{
    MissionCommandUIInfo base;
    QString error;
    QVERIFY(base.loadJsonInfo(parse(R"({"id":1,"rawName":"R","category":"Basic"})"), true, error));
    MissionCommandUIInfo override;
    QVERIFY(override.loadJsonInfo(parse(R"({"id":1,"paramRemove":"1"})"), false, error));
    // The getter reports the default even when the JSON gave no category. A merge that simply
    // copied this value would move the base command from Basic to Advanced.
    QCOMPARE(override.category(), QStringLiteral("Advanced"));
    // An override gets no substitute for the missing raw name; it stays empty.
    QCOMPARE(override.rawName(), QString());
    base.mergeOverride(&override);
    QCOMPARE(base.category(), QStringLiteral("Basic"));
}

void MissionCommandListTest::copyAssignmentDeepCopiesParameters()
{
    MissionCommandUIInfo source;
    QString error;
    // Every parameter field has a value other than its default, so a field forgotten in the copy
    // shows up in the comparisons below.
    QVERIFY(source.loadJsonInfo(parse(R"({"id":5,"rawName":"R","friendlyName":"F","category":"Camera","paramRemove":"3",
        "param1":{"label":"a","units":"m","default":4,"decimalPlaces":2,"enumStrings":"x","enumValues":"9","nanUnchanged":true}})"),
        true, error));
    MissionCommandUIInfo copy;
    // The object is declared first so that this line runs the assignment operator and not the copy
    // constructor.
    copy = source;
    QCOMPARE(copy.intCommand(), 5);
    QCOMPARE(copy.category(), QStringLiteral("Camera"));
    QCOMPARE(copy.friendlyName(), QStringLiteral("F"));
    bool show = false;
    const MissionCmdParamInfo* original = source.paramInfo(1, show);
    const MissionCmdParamInfo* copied = copy.paramInfo(1, show);
    QVERIFY(copied && copied != original);
    // The copied parameter is a child of the new description, so Qt's parent ownership deletes it
    // with that object and not with the source.
    QCOMPARE(copied->parent(), &copy);
    QCOMPARE(copied->label(), original->label());
    QCOMPARE(copied->units(), original->units());
    QCOMPARE(copied->defaultValue(), original->defaultValue());
    QCOMPARE(copied->decimalPlaces(), original->decimalPlaces());
    QCOMPARE(copied->enumStrings(), original->enumStrings());
    QCOMPARE(copied->enumValues(), original->enumValues());
    QCOMPARE(copied->nanUnchanged(), original->nanUnchanged());
    QCOMPARE(copied->param(), original->param());
}

// The reachable column lists the ids read before the error. Rows that fail in the file header have
// none, because no command object was read.
void MissionCommandListTest::failingFileKeepsEmptyIdList_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QList<int>>("reachable");   // ids loaded before the failure

    // The second of three objects is bad. Command 16 stays available for lookup, but the list of
    // ids remains empty.
    QTest::newRow("bad command object")
        << QByteArray(R"({"fileType":"MavCmdInfo","version":1,"mavCmdInfo":[
                         {"id":16,"rawName":"A"},{"id":17,"rawName":"B","friendlyEdit":true},{"id":18,"rawName":"C"}]})")
        << QStringLiteral("B Missing friendlyName for friendly edit") << QList<int>{ 16 };
    QTest::newRow("not an object")
        << QByteArray(R"({"fileType":"MavCmdInfo","version":1,"mavCmdInfo":[{"id":16,"rawName":"A"},3]})")
        << QStringLiteral("mavCmdArray should contain objects") << QList<int>{ 16 };
    QTest::newRow("not an array")
        << QByteArray(R"({"fileType":"MavCmdInfo","version":1,"mavCmdInfo":{}})")
        << QStringLiteral("mavCmdInfo not array") << QList<int>();
    // Only the start of the message is given, since the match below accepts a warning that
    // contains this text.
    QTest::newRow("wrong version")
        << QByteArray(R"({"fileType":"MavCmdInfo","version":2,"mavCmdInfo":[]})")
        << QStringLiteral("Internal Error: ") << QList<int>();
    QTest::newRow("wrong file type")
        << QByteArray(R"({"fileType":"Plan","version":1,"mavCmdInfo":[]})")
        << QStringLiteral("Incorrect file type key expected:MavCmdInfo actual:Plan") << QList<int>();
}

void MissionCommandListTest::failingFileKeepsEmptyIdList()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);
    QFETCH(QList<int>, reachable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("MavCmdInfoTest.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // The text must be on disk before the list opens the same path.
    file.close();

    // This has to come before the list is constructed, because the warning is written during
    // construction. The test also fails if the warning never arrives. Escaping makes the text
    // match literally, brackets and dots included.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    MissionCommandList list(path, true);
    // The ids become visible only when the whole file has loaded, so a caller that walks them
    // never sees half a list.
    QCOMPARE(list.commandIds(), QList<int>());
    // Lookup by id still works for these objects, although commandIds doesn't mention them.
    for (int id : reachable) {
        QVERIFY(list.uiInfoForCommand(id));
    }
}

// Covers duplicates and order. The file holds 20, 176, 176, 3 and the list must report 3, 20, 176:
// sorted, with the repeated id once.
void MissionCommandListTest::laterObjectReplacesEarlier()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("MavCmdInfoTest.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"fileType":"MavCmdInfo","version":1,"mavCmdInfo":[
        {"id":20,"rawName":"Z"},{"id":176,"rawName":"M","friendlyName":"Set mode"},
        {"id":176,"rawName":"M","friendlyName":"Set flight mode","param1":{"label":"Mode"}},{"id":3,"rawName":"T"}]})");
    file.close();

    MissionCommandList list(path, true);
    QCOMPARE(list.commandIds(), (QList<int>{ 3, 20, 176 }));
    QCOMPARE(list.uiInfoForCommand(176)->friendlyName(), QStringLiteral("Set flight mode"));
    // An id that isn't in the file gives a null pointer, so callers have to check before using the
    // result.
    QCOMPARE(list.uiInfoForCommand(99), nullptr);

    // An empty path is a valid way to get a list without commands.
    MissionCommandList none(QString(), true);
    QCOMPARE(none.commandIds(), QList<int>());
}

QTEST_GUILESS_MAIN(MissionCommandListTest)
#include "MissionCommandListTest.moc"
