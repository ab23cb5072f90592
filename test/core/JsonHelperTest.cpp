#include "JsonHelper.h"

#include <QCoreApplication>
#include <QGeoCoordinate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

QJsonObject parseObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Knows one text: "Altitude" with disambiguation "Alt" in the context "Strings.json".
class FakeJsonTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int) const override
    {
        if (qstrcmp(context, "Strings.json") == 0 && qstrcmp(sourceText, "Altitude") == 0
                && qstrcmp(disambiguation, "Alt") == 0) {
            return QStringLiteral("Höhe");
        }
        return QString();
    }
};

} // namespace

class JsonHelperTest : public QObject
{
    Q_OBJECT

private:
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = _dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            return QString();
        }
        return path;
    }

    QTemporaryDir _dir;

private slots:
    void keyValidation_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("expectedType");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("error");

        QTest::newRow("present")       << R"({"k": 1})"    << int(QJsonValue::Double) << true  << "";
        QTest::newRow("absent ok")     << R"({})"          << int(QJsonValue::String) << false << "";
        QTest::newRow("missing")       << R"({})"          << int(QJsonValue::String) << true
            << "The following required keys are missing: k";
        QTest::newRow("null double")   << R"({"k": null})" << int(QJsonValue::Double) << true  << "";
        QTest::newRow("null string")   << R"({"k": null})" << int(QJsonValue::String) << true
            << "Incorrect value type - key:type:expected k:NULL:String";
        QTest::newRow("array object")  << R"({"k": []})"   << int(QJsonValue::Object) << false
            << "Incorrect value type - key:type:expected k:Array:Object";
        QTest::newRow("bool double")   << R"({"k": true})" << int(QJsonValue::Double) << false
            << "Incorrect value type - key:type:expected k:Bool:Double";
    }

    void keyValidation()
    {
        QFETCH(QString, json);
        QFETCH(int, expectedType);
        QFETCH(bool, required);
        QFETCH(QString, error);

        const QList<JsonHelper::KeyValidateInfo> keys = {
            { "k", static_cast<QJsonValue::Type>(expectedType), required },
        };
        QString errorString = QStringLiteral("untouched");
        const bool ok = JsonHelper::validateKeys(QJsonDocument::fromJson(json.toUtf8()).object(), keys, errorString);
        QCOMPARE(ok, error.isEmpty());
        QCOMPARE(errorString, error.isEmpty() ? QStringLiteral("untouched") : error);
    }

    void missingKeysListedInOrder()
    {
        QString errorString;
        QVERIFY(!JsonHelper::validateRequiredKeys(QJsonObject(), { "fileType", "version" }, errorString));
        QCOMPARE(errorString, QStringLiteral("The following required keys are missing: fileType, version"));
    }

    void fileTypeAndVersion_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("maxVersion");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("error");

        QTest::newRow("ok")          << R"({"fileType": "Plan", "version": 1})"   << 1 << 1 << "";
        QTest::newRow("ok max 2")    << R"({"fileType": "Plan", "version": 2})"   << 2 << 2 << "";
        QTest::newRow("no header")   << R"({})" << 1 << -1
            << "The following required keys are missing: fileType, version";
        QTest::newRow("text version") << R"({"fileType": "Plan", "version": "1"})" << 1 << -1
            << "Incorrect value type - key:type:expected version:String:Double";
        QTest::newRow("wrong type")  << R"({"fileType": "Mission", "version": 1})" << 1 << -1
            << "Incorrect file type key expected:Plan actual:Mission";
        QTest::newRow("version 0")   << R"({"fileType": "Plan", "version": 0})"   << 1 << 0
            << "File version 0 is no longer supported";
        QTest::newRow("not whole")   << R"({"fileType": "Plan", "version": 1.5})" << 1 << 0
            << "File version 0 is no longer supported";
        QTest::newRow("newer")       << R"({"fileType": "Plan", "version": 2})"   << 1 << 2
            << "File version 2 is newer than current supported version 1";
    }

    void fileTypeAndVersion()
    {
        QFETCH(QString, json);
        QFETCH(int, maxVersion);
        QFETCH(int, version);
        QFETCH(QString, error);

        int readVersion = -1;
        QString errorString;
        const bool ok = JsonHelper::validateFileTypeAndVersion(QJsonDocument::fromJson(json.toUtf8()).object(),
                                                               "Plan", 1, maxVersion, readVersion, errorString);
        QCOMPARE(ok, error.isEmpty());
        QCOMPARE(errorString, error);
        QCOMPARE(readVersion, version);
    }

    void typeNames()
    {
        QCOMPARE(JsonHelper::jsonTypeName(QJsonValue::Null), QStringLiteral("NULL"));
        QCOMPARE(JsonHelper::jsonTypeName(QJsonValue::Undefined), QStringLiteral("Undefined"));
        QCOMPARE(JsonHelper::jsonTypeName(static_cast<QJsonValue::Type>(7)), QStringLiteral("Unknown type: 7"));
    }

    void parseErrors()
    {
        QJsonDocument doc;
        QString errorString;

        // The debug line shows 100 bytes before the error offset and 200 in all.
        QByteArray bytes = "[" + QByteArray(600, ' ') + "x" + QByteArray(400, ' ') + "]";
        QJsonParseError parseError;
        QJsonDocument::fromJson(bytes, &parseError);
        QVERIFY(parseError.offset > 100);
        QTest::ignoreMessage(QtDebugMsg, QByteArray("Json read error '" + bytes.mid(parseError.offset - 100, 200) + "'").constData());
        QVERIFY(!JsonHelper::isJsonFile(bytes, doc, errorString));
        QCOMPARE(errorString, parseError.errorString());

        const QString missing = _dir.filePath("missing.json");
        QVERIFY(!JsonHelper::isJsonFileAtPath(missing, doc, errorString));
        QVERIFY2(errorString.startsWith(QStringLiteral("File open failed: file:error %1 ").arg(missing)), qPrintable(errorString));

        const QString good = writeFile("good.json", R"({"a": 1})");
        QVERIFY(JsonHelper::isJsonFileAtPath(good, doc, errorString));
        QCOMPARE(doc.object().value("a").toInt(), 1);
    }

    void internalFileErrors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("errorPattern");   // %1 is the file name

        QTest::newRow("not object") << QByteArray("[1, 2]") << "Root of json file is not object: %1";
        QTest::newRow("newer") << QByteArray(R"({"fileType": "FactMetaData", "version": 2})")
            << "Json file: '%1'. File version 2 is newer than current supported version 1";
        QTest::newRow("wrong type") << QByteArray(R"({"fileType": "Plan", "version": 1})")
            << "Json file: '%1'. Incorrect file type key expected:FactMetaData actual:Plan";
    }

    void internalFileErrors()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, errorPattern);

        const QString path = writeFile("internal.json", content);
        int version = 0;
        QString errorString;
        const QJsonObject root = JsonHelper::openInternalJsonFile(path, "FactMetaData", 1, 1, version, errorString);
        QVERIFY(root.isEmpty());
        QCOMPARE(errorString, errorPattern.arg(path));
    }

    void internalFileOpenAndParseErrors()
    {
        int version = 0;
        QString errorString;
        const QString missing = _dir.filePath("none.json");
        QVERIFY(JsonHelper::openInternalJsonFile(missing, "MavCmdInfo", 1, 1, version, errorString).isEmpty());
        QVERIFY2(errorString.startsWith(QStringLiteral("Unable to open file: '%1', error: ").arg(missing)), qPrintable(errorString));

        const QString broken = writeFile("broken.json", "{\"a\": }");
        QVERIFY(JsonHelper::openInternalJsonFile(broken, "MavCmdInfo", 1, 1, version, errorString).isEmpty());
        QVERIFY2(errorString.startsWith(QStringLiteral("Unable to parse json file: %1 error: ").arg(broken)), qPrintable(errorString));
        QJsonParseError parseError;
        QJsonDocument::fromJson("{\"a\": }", &parseError);
        QCOMPARE(errorString, QStringLiteral("Unable to parse json file: %1 error: %2 offset: %3")
                                  .arg(broken, parseError.errorString()).arg(parseError.offset));
    }

    void translateKeyDefaults()
    {
        const QString path = writeFile("cmds.json", R"({"fileType": "MavCmdInfo", "version": 1, "label": "x"})");
        int version = 0;
        QString errorString;
        const QJsonObject root = JsonHelper::openInternalJsonFile(path, "MavCmdInfo", 1, 1, version, errorString);
        QVERIFY2(errorString.isEmpty(), qPrintable(errorString));
        QCOMPARE(version, 1);
        QCOMPARE(root.value("translateKeys").toString(), QStringLiteral("label,enumStrings,friendlyName,description,category"));
        QCOMPARE(root.value("_arrayIDKeys").toString(), QStringLiteral("rawName,comment"));

        QJsonObject facts = parseObject(R"({"fileType": "FactMetaData", "translateKeys": "mine", "_arrayIDKeys": "id"})");
        QCOMPARE(JsonHelper::collectTranslateKeys(facts), QStringList{ "mine" });
        QCOMPARE(facts.value("_arrayIDKeys").toString(), QStringLiteral("id"));

        QJsonObject other = parseObject(R"({"fileType": "Plan"})");
        QCOMPARE(JsonHelper::collectTranslateKeys(other), QStringList{ QString() });
        QVERIFY(!other.contains("translateKeys"));
    }

    void translateStrings()
    {
        const QJsonObject source = parseObject(
            "{\"label\": \"#loc.disambiguation#Alt#Altitude\","
            " \"other\": \"#loc.disambiguation#Alt#Altitude\","
            " \"list\": [ { \"label\": \"#loc.disambiguation#Alt#Altitude\" }, \"#loc.disambiguation#Alt#Altitude\" ],"
            " \"nested\": { \"label\": \"#loc.disambiguation#X#Altitude\" } }");
        const QStringList keys = { "label" };

        // Without a translation the stored value stays, prefix included.
        QJsonObject untranslated = JsonHelper::translateObjectStrings(source, "Strings.json", keys);
        QCOMPARE(untranslated, source);

        FakeJsonTranslator translator;
        QCoreApplication::installTranslator(&translator);
        const QJsonObject translated = JsonHelper::translateObjectStrings(source, "Strings.json", keys);
        QCoreApplication::removeTranslator(&translator);

        QCOMPARE(translated.value("label").toString(), QStringLiteral("Höhe"));
        QCOMPARE(translated.value("other").toString(), QStringLiteral("#loc.disambiguation#Alt#Altitude"));
        const QJsonArray list = translated.value("list").toArray();
        QCOMPARE(list.at(0).toObject().value("label").toString(), QStringLiteral("Höhe"));
        QCOMPARE(list.at(1).toString(), QStringLiteral("#loc.disambiguation#Alt#Altitude"));
        QCOMPARE(translated.value("nested").toObject().value("label").toString(), QStringLiteral("#loc.disambiguation#X#Altitude"));
    }

    void loadCoordinate_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("altitudeRequired");
        QTest::addColumn<QString>("error");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("alt");

        const double nan = qQNaN();
        QTest::newRow("2d")            << "[10.5, 20.25]"        << false << "" << 10.5 << 20.25 << nan;
        QTest::newRow("3d")            << "[10.5, 20.25, 30]"    << true  << "" << 10.5 << 20.25 << 30.0;
        QTest::newRow("null lon")      << "[10.5, null]"         << false << "" << 10.5 << nan << nan;
        QTest::newRow("null alt")      << "[1, 2, null]"         << true  << "" << 1.0 << 2.0 << nan;
        QTest::newRow("not array")     << "{\"a\": 1}"           << false << "value for coordinate is not array" << 0.0 << 0.0 << 0.0;
        QTest::newRow("3 without alt") << "[1, 2, 3]"            << false << "Coordinate array must contain 2 values" << 0.0 << 0.0 << 0.0;
        QTest::newRow("2 with alt")    << "[1, 2]"               << true  << "Coordinate array must contain 3 values" << 0.0 << 0.0 << 0.0;
        QTest::newRow("text element")  << "[1, \"2\"]"           << false << "Coordinate array may only contain double values, found: 3" << 0.0 << 0.0 << 0.0;
    }

    void loadCoordinate()
    {
        QFETCH(QString, json);
        QFETCH(bool, altitudeRequired);
        QFETCH(QString, error);
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, alt);

        // Wrap in an object so that any JSON value can be given.
        const QJsonValue value = QJsonDocument::fromJson("{\"v\": " + json.toUtf8() + "}").object().value("v");
        const QGeoCoordinate before(1, 1, 1);
        QGeoCoordinate coordinate = before;
        QString errorString;
        QCOMPARE(JsonHelper::loadGeoCoordinate(value, altitudeRequired, coordinate, errorString), error.isEmpty());
        QCOMPARE(errorString, error);
        if (error.isEmpty()) {
            QCOMPARE(qIsNaN(coordinate.latitude()), qIsNaN(lat));
            QCOMPARE(qIsNaN(coordinate.longitude()), qIsNaN(lon));
            QCOMPARE(qIsNaN(coordinate.altitude()), qIsNaN(alt));
            if (!qIsNaN(lat)) QCOMPARE(coordinate.latitude(), lat);
            if (!qIsNaN(lon)) QCOMPARE(coordinate.longitude(), lon);
            if (!qIsNaN(alt)) QCOMPARE(coordinate.altitude(), alt);
        } else {
            QCOMPARE(coordinate, before);
        }
    }

    void coordinateArrays()
    {
        // Save and load through a document: NaN goes out as null and comes back as NaN.
        QGeoCoordinate withNaN;
        withNaN.setLatitude(47.5);
        withNaN.setLongitude(qQNaN());
        const QVariantList points = { QVariant::fromValue(QGeoCoordinate(47.1, 8.2, 400)), QVariant::fromValue(withNaN) };
        QJsonValue saved;
        JsonHelper::saveGeoCoordinateArray(points, false, saved);
        const QByteArray text = QJsonDocument(QJsonObject{ { "p", saved } }).toJson(QJsonDocument::Compact);
        QCOMPARE(text, QByteArray(R"({"p":[[47.1,8.2],[47.5,null]]})"));

        QList<QGeoCoordinate> loaded;
        QString errorString;
        QVERIFY(JsonHelper::loadGeoCoordinateList(QJsonDocument::fromJson(text).object().value("p"), false, loaded, errorString));
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(loaded[0], QGeoCoordinate(47.1, 8.2));
        QCOMPARE(loaded[1].latitude(), 47.5);
        QVERIFY(qIsNaN(loaded[1].longitude()));

        // A bad element: the variant form keeps what came before it, the list form keeps the old list.
        const QJsonValue bad = QJsonDocument::fromJson("{\"p\": [[1, 2], [3]]}").object().value("p");
        QVariantList partial;
        QVERIFY(!JsonHelper::loadGeoCoordinateArray(bad, false, partial, errorString));
        QCOMPARE(errorString, QStringLiteral("Coordinate array must contain 2 values"));
        QCOMPARE(partial.count(), 1);
        QVERIFY(!JsonHelper::loadGeoCoordinateList(bad, false, loaded, errorString));
        QCOMPARE(loaded.count(), 2);

        QVERIFY(!JsonHelper::loadGeoCoordinateArray(QJsonValue(3), false, partial, errorString));
        QCOMPARE(errorString, QStringLiteral("value for coordinate array is not array"));
        QVERIFY(JsonHelper::loadGeoCoordinateArray(QJsonArray(), false, partial, errorString));
        QVERIFY(partial.isEmpty());

        QJsonValue withAltitude;
        JsonHelper::saveGeoCoordinate(QGeoCoordinate(1, 2, 3), true, withAltitude);
        QCOMPARE(withAltitude.toArray(), (QJsonArray{ 1.0, 2.0, 3.0 }));
    }

    void errorTextUntouchedOnSuccess()
    {
        QString errorString = QStringLiteral("before");
        QGeoCoordinate coordinate;
        QVERIFY(JsonHelper::loadGeoCoordinate(QJsonArray{ 1.0, 2.0 }, false, coordinate, errorString));
        QVERIFY(JsonHelper::validateRequiredKeys(parseObject(R"({"a": 1})"), { "a" }, errorString));
        QCOMPARE(errorString, QStringLiteral("before"));
    }
};

QTEST_GUILESS_MAIN(JsonHelperTest)
#include "JsonHelperTest.moc"
