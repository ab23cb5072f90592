// The PX4-type parameter metadata reader: file format, faults in files, generic
// metadata, version stamps, the choice of the file, and the built-in files.

#include "LogCapture.h"
#include "PX4MetaDataLanguage.h"
#include "PX4ParameterMetaData.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Opens the parameters element and leaves it open, so whatever is added must end with the closing
// tag. Version 3 is the stamp the reader accepts, and the pair 1 and 15 is what the "both" row of
// versionInfo_data expects.
const char* const documentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters><version>3</version>"
    "<parameter_version_major>1</parameter_version_major><parameter_version_minor>15</parameter_version_minor>";

// A document with one category "Cat" and one group "Grp" around body.
QString inGroup(const QString& body)
{
    // The body goes in unescaped, so it must be XML already. The closing tags add 32 characters at
    // the end, a length that the broken XML row of logLines_data counts on.
    return QLatin1String(documentHead) + QStringLiteral("<category name=\"Cat\"><group name=\"Grp\">") + body
           + QStringLiteral("</group></category></parameters>");
}

// Mixes the cases that twinCopiesItsParameter checks: line breaks in both descriptions, values
// inside and outside a value_group, and limits. The limits come before the values, and the codes
// 0, 11, 12 and 90 all lie within 0 to 100.
const char* const uartFunction =
    "<parameter name=\"Lk_Uart1Func\" type=\"UINT8\" default=\"0\">"
    "<short_desc>Function of\nserial port 1</short_desc><long_desc>Line one\nline two</long_desc>"
    "<min>0</min><max>100</max><reboot_required>true</reboot_required>"
    "<values>"
    "<value_group name=\"No function\"><value code=\"0\">Disabled</value></value_group>"
    "<value_group name=\"GPS\"><value code=\"11\">NMEA</value><value code=\"12\">GPS1(UBX)</value></value_group>"
    "<value code=\"90\">Debug output</value>"
    "</values></parameter>";

} // namespace

// Qt Test runs the private slots as tests and calls a slot once per row where a slot of the same
// name ending in _data supplies rows. Most tests build a small document, write it to the shared
// temporary folder, load it into a reader of their own, and then compare the entries in its map
// and the captured log lines. A fresh reader is needed each time because a reader accepts only one
// load, as loadsOnce shows. The static functions for version stamps and file choice are tested
// with paths alone.
class PX4ParameterMetaDataTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is removed with its contents at the end, so paths from
    // _writeFile stay valid throughout the run. No test creates none.xml here, which is why that
    // name stands for a missing file.
    QTemporaryDir _dir;
    // Number of the last file written, never reset, so that no document overwrites an earlier one.
    int           _fileCount = 0;

    // Stores the contents as UTF-8 under a new name and returns the full path.
    QString _writeFile(const QString& contents)
    {
        // The counter goes up before it is used, so the first file is meta1.xml and the second
        // meta2.xml.
        const QString path = _dir.filePath(QStringLiteral("meta%1.xml").arg(++_fileCount));
        QFile file(path);
        // Ends the whole run on failure. QVERIFY cannot be used here because it returns without a
        // value, and this method returns a path.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents.toUtf8()) < 0) {
            qFatal("Cannot write %s", qPrintable(path));
        }
        // The file is still open at this point. Its destructor flushes and closes it on the way
        // out, so the caller finds the complete contents.
        return path;
    }

    // Loads a document into a new reader, capturing its log lines.
    std::unique_ptr<PX4ParameterMetaData> _load(const QString& document)
    {
        // The caller owns the reader and has to keep it while using pointers taken from its map.
        auto metaData = std::make_unique<PX4ParameterMetaData>();
        const QString path = _writeFile(document);
        // Starts after the document is written, so it covers the load alone, and ends on return.
        // Callers can still ask for the lines, because contains() and lines() are static and need
        // no living capture.
        LogCapture capture;
        metaData->loadParameterFactMetaDataFile(path);
        return metaData;
    }

    static FactMetaData* _entry(PX4ParameterMetaData& metaData, const QString& name)
    {
        // Gives a null pointer for a name that is not in the map, so a test that is not sure of
        // the entry has to check before using it.
        return metaData.metaDataMap().value(name);
    }

private slots:
    void initTestCase()
    {
        // A QSettings object made without arguments finds its storage by these two names. They
        // must be set before internalFileFollowsTheSetting runs, and they keep its language value
        // apart from the settings of other programs.
        QCoreApplication::setOrganizationName(QStringLiteral("AerodeskTest"));
        QCoreApplication::setApplicationName(QStringLiteral("PX4ParameterMetaDataTest"));
        // A failure in initTestCase makes Qt Test skip the remaining tests, which could not write
        // their documents without this folder.
        QVERIFY(_dir.isValid());
    }

    void twinCopiesItsParameter()
    {
        // One parameter followed by two twins: the first takes over everything, the second brings
        // its own default.
        auto metaData = _load(inGroup(QLatin1String(uartFunction)
                                      + QStringLiteral("<parameterTwin name=\"Lk_Uart5Func\"/><parameterTwin name=\"Lk_Uart6Func\" default=\"11\"/>")));
        FactMetaData* first = _entry(*metaData, QStringLiteral("Lk_Uart1Func"));
        FactMetaData* twin  = _entry(*metaData, QStringLiteral("Lk_Uart5Func"));
        // Stops here on a missing entry, before the pointers are used. The twin must also be an
        // object of its own, since it shares the details but not the name.
        QVERIFY(first && twin && first != twin);

        // A line break in the short description becomes a space, while the long description keeps
        // its line breaks.
        QCOMPARE(first->shortDescription(), QStringLiteral("Function of serial port 1"));
        QCOMPARE(first->longDescription(), QStringLiteral("Line one\nline two"));
        QCOMPARE(twin->name(), QStringLiteral("Lk_Uart5Func"));
        QCOMPARE(twin->type(), FactMetaData::valueTypeUint8);
        QCOMPARE(twin->shortDescription(), first->shortDescription());
        QCOMPARE(twin->category(), QStringLiteral("Cat"));
        QCOMPARE(twin->group(), QStringLiteral("Grp"));
        QCOMPARE(twin->rawMax().toUInt(), 100u);
        QVERIFY(twin->vehicleRebootRequired());
        // Values keep the order of the document, whether they stand in a value_group or directly
        // under values.
        QCOMPARE(twin->enumStrings(), QStringList({ "Disabled", "NMEA", "GPS1(UBX)", "Debug output" }));
        QCOMPARE(twin->enumValues(), QVariantList({ 0u, 11u, 12u, 90u }));
        // The entry after the groups is plain: only the grouped entries carry a group.
        QCOMPARE(twin->enumGroupStrings(), QStringList({ "No function", "GPS", "GPS" }));
        // Without a default attribute the twin keeps the copied default of 0. With one, as on the
        // second twin, the attribute wins and gives 11.
        QCOMPARE(twin->rawDefaultValue().toUInt(), 0u);
        QCOMPARE(_entry(*metaData, QStringLiteral("Lk_Uart6Func"))->rawDefaultValue().toUInt(), 11u);
    }

    // Cases that end in a log line, with what the map holds afterwards.
    void logLines_data()
    {
        // Each row must supply its values in this order. The last column is compared with keys()
        // as a whole list, so names have to appear in the order keys() returns them. The log text
        // follows the habits of QDebug, which puts strings in quotes and a space between items,
        // hence the double spaces before some labels.
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QStringList>("entries");

        // A twin with nothing to copy is reported but still gets an entry.
        QTest::newRow("twin before any parameter")
            << inGroup(QStringLiteral("<parameterTwin name=\"Lk_Uart2Func\"/>"))
            << "parameterTwin invalid: \"Lk_Uart2Func\"" << QStringList { "Lk_Uart2Func" };
        // The twin enters the map before its child element is met, so it stays. The load ends at
        // the child, and Later is not read.
        QTest::newRow("twin with a child element")
            << inGroup(QLatin1String(uartFunction)
                       + QStringLiteral("<parameterTwin name=\"Lk_Uart2Func\"><min>1</min></parameterTwin>"
                                        "<parameter name=\"Later\" type=\"FLOAT\"/>"))
            << "Badly formed XML" << QStringList { "Lk_Uart1Func", "Lk_Uart2Func" };
        // A wrong stamp stops the load before any parameter is taken, so the map stays empty.
        QTest::newRow("version 2")
            << QStringLiteral("<parameters><version>2</version><category name=\"C\"><group name=\"G\">"
                              "<parameter name=\"A\" type=\"FLOAT\"/></group></category></parameters>")
            << "Parameter version stamp too old, skipping load. Found: 2 Want: 3 File:" << QStringList();
        QTest::newRow("version not a number")
            << QStringLiteral("<parameters><version>three</version></parameters>") << "Badly formed XML" << QStringList();
        // The right stamp alone is not enough: a group met outside a category ends the load with
        // this same message.
        QTest::newRow("group under parameters")
            << QStringLiteral("<parameters><version>3</version><group name=\"G\"><parameter name=\"A\" type=\"FLOAT\"/></group></parameters>")
            << "Parameter version stamp not found, skipping load" << QStringList();
        QTest::newRow("category before version")
            << QStringLiteral("<parameters><category name=\"C\"/></parameters>")
            << "Parameter version stamp not found, skipping load" << QStringList();
        QTest::newRow("category without name")
            << QLatin1String(documentHead) + QStringLiteral("<category><group name=\"G\"/></category></parameters>")
            << "Badly formed XML" << QStringList();
        // The load ends at the faulty parameter: A, read before it, stays, and C after it is
        // missing. The next row expects the same split for a type name that is not known.
        QTest::newRow("parameter without type")
            << inGroup(QStringLiteral("<parameter name=\"A\" type=\"FLOAT\"/><parameter name=\"B\"/><parameter name=\"C\" type=\"FLOAT\"/>"))
            << "Badly formed XML" << QStringList { "A" };
        QTest::newRow("unknown type ends the load")
            << inGroup(QStringLiteral("<parameter name=\"A\" type=\"FLOAT\"/><parameter name=\"B\" type=\"QUATERNION\"/>"
                                      "<parameter name=\"C\" type=\"FLOAT\"/>"))
            << "Parameter meta data with bad type: \"QUATERNION\"  name: \"B\"" << QStringList { "A" };
        QTest::newRow("detail outside a parameter")
            << inGroup(QStringLiteral("<min>1</min>")) << "Badly formed XML" << QStringList();
        // The closing tags are 32 characters long, so cutting 30 leaves a lone "</" after B's
        // opening tag. B is already in the map by then and remains there.
        QTest::newRow("broken XML keeps what came before")
            << QString(inGroup(QStringLiteral("<parameter name=\"A\" type=\"FLOAT\"/><parameter name=\"B\" type=\"FLOAT\">")).chopped(30))
            << "Badly formed XML" << QStringList { "A", "B" };
        // Unlike a misplaced known element, an unknown one does not end the load with an error. It
        // is logged and A keeps its entry.
        QTest::newRow("unknown element is passed over")
            << inGroup(QStringLiteral("<parameter name=\"A\" type=\"FLOAT\"><scope><min>3</min></scope><max>9</max></parameter>"))
            << "Unknown element in XML:  \"scope\"" << QStringList { "A" };
        // Type 0 is how the log shows UINT8, and -4 does not fit an unsigned type. A bad detail
        // costs only that detail, so the entry remains here and in the rows that follow.
        QTest::newRow("bad min")
            << inGroup(QStringLiteral("<parameter name=\"A\" type=\"UINT8\"><min>-4</min></parameter>"))
            << "Invalid min value, name: \"A\"  type: 0  min: \"-4\"  error:" << QStringList { "A" };
        QTest::newRow("bad decimals")
            << inGroup(QStringLiteral("<parameter name=\"A\" type=\"FLOAT\"><decimal>two</decimal></parameter>"))
            << "Invalid decimals value, name: \"A\"  type: 8  decimals: \"two\"  error: invalid number" << QStringList { "A" };
        QTest::newRow("bad increment")
            << inGroup(QStringLiteral("<parameter name=\"A\" type=\"FLOAT\"><increment>a bit</increment></parameter>"))
            << "Invalid value for increment, name: \"A\"  increment: \"a bit\"" << QStringList { "A" };
        // The default stands in the opening tag, ahead of max, yet it is measured against the max
        // of 10. The check therefore has to wait until the details of the parameter have been
        // read; done earlier, 50 would pass as a plain FLOAT.
        QTest::newRow("default beyond the file's limits")
            << inGroup(QStringLiteral("<parameter name=\"A\" type=\"FLOAT\" default=\"50\"><max>10</max></parameter>"))
            << "Invalid default value, name: \"A\"  type: 8  default: \"50\"" << QStringList { "A" };
        QTest::newRow("default not a number")
            << inGroup(QStringLiteral("<parameter name=\"A\" type=\"UINT16\" default=\"many\"/>"))
            << "Invalid default value, name: \"A\"  type: 2  default: \"many\"" << QStringList { "A" };
        // Code 9 fits UINT8 but exceeds the max of 5, which comes first in the document. The value
        // also stands directly under the parameter, without a values element around it.
        QTest::newRow("enum code beyond the limits")
            << inGroup(QStringLiteral("<parameter name=\"A\" type=\"UINT8\"><max>5</max><value code=\"9\">Nine</value></parameter>"))
            << "Invalid enum value, name: \"A\"  type: 0  value: \"9\"" << QStringList { "A" };
    }

    void logLines()
    {
        QFETCH(QString, document);
        QFETCH(QString, logLine);
        QFETCH(QStringList, entries);

        auto metaData = _load(document);
        // Prints the whole log before the check below fails, because QVERIFY by itself reports
        // only that the condition was false.
        if (!LogCapture::contains(logLine)) {
            qWarning() << "Log was:" << LogCapture::lines();
        }
        QVERIFY(LogCapture::contains(logLine));
        // Compares the complete list of names, so an entry too many fails as well as one too few.
        QCOMPARE(metaData->metaDataMap().keys(), entries);
    }

    void twinBeforeParameterIsGeneric()
    {
        // With no parameter to copy, the twin becomes a generic INT32 entry, and its own default
        // attribute is still applied to it.
        auto metaData = _load(inGroup(QStringLiteral("<parameterTwin name=\"Lk_Uart2Func\" default=\"7\"/>")));
        FactMetaData* twin = _entry(*metaData, QStringLiteral("Lk_Uart2Func"));
        QCOMPARE(twin->type(), FactMetaData::valueTypeInt32);
        QCOMPARE(twin->rawDefaultValue().toInt(), 7);
    }

    void twinCopiesOnlyItsOwnGroup()
    {
        // A new group forgets the last parameter of the one before.
        auto metaData = _load(QLatin1String(documentHead)
                              + QStringLiteral("<category name=\"C\"><group name=\"G1\"><parameter name=\"A\" type=\"FLOAT\"/></group>"
                                               "<group name=\"G2\"><parameterTwin name=\"B\"/></group></category></parameters>"));
        QVERIFY(LogCapture::contains(QStringLiteral("parameterTwin invalid: \"B\"")));
        // INT32 instead of FLOAT shows that nothing was taken over from A in the first group.
        QCOMPARE(_entry(*metaData, QStringLiteral("B"))->type(), FactMetaData::valueTypeInt32);
    }

    void bits_data()
    {
        // The index is text so that a row can hold something that is not a number. An empty list
        // of values means that no bit may be added.
        QTest::addColumn<QString>("index");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("logLine");

        // The value of a bit is 1 shifted left by its index: index 0 gives 1 and index 30 gives
        // 1073741824.
        QTest::newRow("0") << "0" << QVariantList { 1u } << QString();
        QTest::newRow("30") << "30" << QVariantList { 1073741824u } << QString();
        // Index 30 is the highest that yields a value; 31 is logged and left out, even though the
        // parameter is UINT32.
        QTest::newRow("31") << "31" << QVariantList() << "Invalid value for bitmask, bit: 31";
        // Only the low eight bits of the index count: 257 is 256 + 1, so it acts as index 1 and
        // gives the value 2.
        QTest::newRow("257 is bit 1") << "257" << QVariantList { 2u } << QString();
        // An empty log line means that bits() does not look at the log for this row, not that the
        // log has to be empty.
        QTest::newRow("not a number") << "x" << QVariantList() << QString();
    }

    void bits()
    {
        QFETCH(QString, index);
        QFETCH(QVariantList, values);
        QFETCH(QString, logLine);

        auto metaData = _load(inGroup(QStringLiteral("<parameter name=\"AC_Mode\" type=\"UINT32\"><bitmask><bit index=\"%1\">Label</bit>"
                                                     "</bitmask></parameter>").arg(index)));
        FactMetaData* entry = _entry(*metaData, QStringLiteral("AC_Mode"));
        QCOMPARE(entry->bitmaskValues(), values);
        // Labels and values are parallel lists, so a rejected bit must leave its label out too.
        QCOMPARE(entry->bitmaskStrings().count(), values.count());
        if (!logLine.isEmpty()) {
            QVERIFY(LogCapture::contains(logLine));
        }
    }

    void flags_data()
    {
        // The attributes are placed as they are into the opening tag, and the reboot text becomes
        // the content of reboot_required.
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("reboot");
        QTest::addColumn<bool>("rebootRequired");
        QTest::addColumn<bool>("volatileValue");
        QTest::addColumn<bool>("readOnly");

        // The reboot text is accepted in capitals too, but "yes" in the next row counts as false.
        QTest::newRow("TRUE") << "" << "TRUE" << true << false << false;
        QTest::newRow("yes") << "" << "yes" << false << false << false;
        // A volatile parameter is expected to be read-only as well, without a readonly attribute.
        QTest::newRow("volatile true") << "volatile=\"true\"" << "false" << false << true << true;
        // Unlike the reboot text, this attribute has to be exactly "true" in lower case; "True"
        // leaves both flags off.
        QTest::newRow("volatile True") << "volatile=\"True\"" << "" << false << false << false;
        QTest::newRow("readonly") << "readonly=\"true\"" << "" << false << false << true;
    }

    void flags()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, reboot);
        QFETCH(bool, rebootRequired);
        QFETCH(bool, volatileValue);
        QFETCH(bool, readOnly);

        // The form of arg() with two strings fills both places in one pass, so a percent sign in
        // the first text could not be mistaken for a place to fill.
        auto metaData = _load(inGroup(QStringLiteral("<parameter name=\"A\" type=\"FLOAT\" %1><reboot_required>%2</reboot_required></parameter>")
                                          .arg(attributes, reboot)));
        FactMetaData* entry = _entry(*metaData, QStringLiteral("A"));
        QCOMPARE(entry->vehicleRebootRequired(), rebootRequired);
        QCOMPARE(entry->volatileValue(), volatileValue);
        QCOMPARE(entry->readOnly(), readOnly);
    }

    void details()
    {
        // The type name is written "Float" for A and "FLOAT" for B, so the reader must accept
        // either case.
        auto metaData = _load(inGroup(QStringLiteral(
            "<parameter name=\"A\" type=\"Float\" default=\"1.5\"><unit>m/s</unit><decimal>2</decimal><increment>0.25</increment>"
            "<min>0.5</min><max>12</max></parameter>"
            "<parameter name=\"B\" type=\"FLOAT\"><unit>rad</unit><boolean/></parameter>")));
        FactMetaData* a = _entry(*metaData, QStringLiteral("A"));
        QCOMPARE(a->rawUnits(), QStringLiteral("m/s"));
        QCOMPARE(a->decimalPlaces(), 2);
        QCOMPARE(a->rawIncrement(), 0.25);
        QCOMPARE(a->rawMin().toFloat(), 0.5f);
        QCOMPARE(a->rawMax().toFloat(), 12.0f);
        QCOMPARE(a->rawDefaultValue().toFloat(), 1.5f);

        // The entries force plain values even when the unit came first.
        FactMetaData* b = _entry(*metaData, QStringLiteral("B"));
        // The empty boolean element yields two ready-made entries, Enabled with 1 and Disabled
        // with 0, stored in the parameter's own type, here float.
        QCOMPARE(b->enumStrings(), QStringList({ "Enabled", "Disabled" }));
        QCOMPARE(b->enumValues(), QVariantList({ 1.0f, 0.0f }));
        // The raw value 3 must come back as 3. A unit conversion still attached for rad would
        // change it, and the values 1 and 0 of the entries would no longer match.
        QCOMPARE(b->rawTranslator()(QVariant(3)), QVariant(3));
    }

    // A duplicate used to replace the first entry with an empty one.
    void duplicateKeepsTheFirstEntry()
    {
        // The second A differs in type, description and values, so anything that leaks from it
        // into the first would show. A twin of the same name follows, then B as a normal
        // parameter.
        auto metaData = _load(inGroup(QStringLiteral(
            "<parameter name=\"A\" type=\"FLOAT\"><short_desc>First</short_desc><max>5</max></parameter>"
            "<parameter name=\"A\" type=\"UINT8\"><short_desc>Second</short_desc><values><value code=\"1\">One</value></values></parameter>"
            "<parameterTwin name=\"A\"/>"
            "<parameter name=\"B\" type=\"FLOAT\"><short_desc>Third</short_desc></parameter>")));
        QVERIFY(LogCapture::contains(QStringLiteral("Duplicate parameter found: \"A\"")));
        FactMetaData* a = _entry(*metaData, QStringLiteral("A"));
        QCOMPARE(a->type(), FactMetaData::valueTypeFloat);
        QCOMPARE(a->shortDescription(), QStringLiteral("First"));
        QCOMPARE(a->rawMax().toFloat(), 5.0f);
        // The value element inside the duplicate must not end up in the entry that was kept.
        QVERIFY(a->enumStrings().isEmpty());
        // Reading goes on normally after the duplicate.
        QCOMPARE(_entry(*metaData, QStringLiteral("B"))->shortDescription(), QStringLiteral("Third"));
    }

    // Without parameter_version_minor the first parameter used to lose its details.
    void noMinorVersionKeepsFirstDetails()
    {
        // Has the version stamp but neither of the two parameter_version elements, so the category
        // follows the stamp directly.
        auto metaData = _load(QStringLiteral("<parameters><version>3</version><category name=\"C\"><group name=\"G\">"
                                             "<parameter name=\"A\" type=\"FLOAT\"><short_desc>First</short_desc></parameter>"
                                             "</group></category></parameters>"));
        QCOMPARE(_entry(*metaData, QStringLiteral("A"))->shortDescription(), QStringLiteral("First"));
    }

    void loadsOnce()
    {
        auto metaData = _load(inGroup(QStringLiteral("<parameter name=\"A\" type=\"FLOAT\"/>")));
        const QString other = _writeFile(inGroup(QStringLiteral("<parameter name=\"B\" type=\"FLOAT\"/>")));
        // The capture inside _load ended when it returned, so the second load needs one of its
        // own.
        LogCapture capture;
        metaData->loadParameterFactMetaDataFile(other);
        QVERIFY(LogCapture::contains(QStringLiteral("Internal error: parameter meta data loaded more than once")));
        // The second file is ignored as a whole: A stays and B is not added.
        QCOMPARE(metaData->metaDataMap().keys(), QStringList { "A" });

        // A failed load counts too.
        PX4ParameterMetaData missing;
        // The file does not exist, so this load fails, but it still uses up the single load of the
        // reader. The valid file given next leaves the map empty.
        missing.loadParameterFactMetaDataFile(_dir.filePath(QStringLiteral("none.xml")));
        QVERIFY(LogCapture::contains(QStringLiteral("Internal error: metaDataFile mission")));
        missing.loadParameterFactMetaDataFile(other);
        QVERIFY(missing.metaDataMap().isEmpty());
    }

    void genericMetaData()
    {
        auto metaData = _load(inGroup(QStringLiteral("<parameter name=\"A\" type=\"FLOAT\"/>")));
        // For a name the file describes, the type passed in has no effect: UINT8 is asked for and
        // the FLOAT of the file is returned.
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("A"), 2, FactMetaData::valueTypeUint8)->type(), FactMetaData::valueTypeFloat);

        FactMetaData* generic = metaData->getMetaDataForFact(QStringLiteral("BAT_CAPACITY"), 2, FactMetaData::valueTypeInt16);
        QCOMPARE(generic->type(), FactMetaData::valueTypeInt16);
        // The group is the part of the name before the underscore, so BAT_CAPACITY falls into BAT.
        QCOMPARE(generic->group(), QStringLiteral("BAT"));
        // As a child of the reader, the generic object is deleted with it. Callers must neither
        // delete it nor use it longer than the reader lives.
        QCOMPARE(generic->parent(), metaData.get());
        // The second request names another type and still gets the first object, so the type of
        // the first request, INT16, is the one that lasts.
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("BAT_CAPACITY"), 2, FactMetaData::valueTypeFloat), generic);

        // Taken from a fresh object, so the test does not depend on the wording of the default
        // group. _HIDDEN has nothing before its underscore and PLAIN has no underscore, so both
        // keep this default.
        const QString defaultGroup = FactMetaData(FactMetaData::valueTypeFloat).group();
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("_HIDDEN"), 2, FactMetaData::valueTypeFloat)->group(), defaultGroup);
        QCOMPARE(metaData->getMetaDataForFact(QStringLiteral("PLAIN"), 2, FactMetaData::valueTypeFloat)->group(), defaultGroup);
    }

    void versionInfo_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("logLine");

        QTest::newRow("both") << QLatin1String(documentHead) + QStringLiteral("</parameters>") << 1 << 15 << QString();
        // The minor version would be readable, but reading stops at the bad major version, so both
        // results are -1.
        QTest::newRow("major not a number")
            << QStringLiteral("<parameters><parameter_version_major>x</parameter_version_major><parameter_version_minor>2</parameter_version_minor></parameters>")
            << -1 << -1 << "Unable to convert parameter_version_major value to int";
        // The %1 stands for the path of the file, which versionInfo() fills in, since it is known
        // only at run time.
        QTest::newRow("minor missing")
            << QStringLiteral("<parameters><parameter_version_major>4</parameter_version_major></parameters>")
            << 4 << -1 << "Internal Error: Parameter meta data file '%1'. parameter_version_minor tag is missing. error: ";
        QTest::newRow("major missing")
            << QStringLiteral("<parameters><parameter_version_minor>4</parameter_version_minor></parameters>")
            << -1 << 4 << "parameter_version_major is missing";
        // A value read before the break is kept: major stays 4 and only minor is -1.
        QTest::newRow("broken after major")
            << QStringLiteral("<parameters><parameter_version_major>4</parameter_version_major><parameter_version_minor")
            << 4 << -1 << "Badly formed XML";
        // An empty document tells versionInfo() to pass the path of a file that does not exist.
        QTest::newRow("missing file") << QString() << -1 << -1 << "Does not exist";
    }

    void versionInfo()
    {
        QFETCH(QString, document);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, logLine);

        const QString path = document.isEmpty() ? _dir.filePath(QStringLiteral("none.xml")) : _writeFile(document);
        // Starts at 0 so that an expected -1 can only come from the function itself.
        int foundMajor = 0;
        int foundMinor = 0;
        LogCapture capture;
        PX4ParameterMetaData::getParameterMetaDataVersionInfo(path, foundMajor, foundMinor);
        QCOMPARE(foundMajor, major);
        QCOMPARE(foundMinor, minor);
        if (!logLine.isEmpty()) {
            QVERIFY(LogCapture::contains(logLine.arg(path)));
        }
    }

    void fileChoice_data()
    {
        QTest::addColumn<QString>("cached");
        QTest::addColumn<bool>("cachedChosen");

        // Builds a file with nothing but the stamps, which is all that the choice between two
        // files needs.
        auto stamp = [](int major, int minor) {
            return QStringLiteral("<parameters><version>3</version><parameter_version_major>%1</parameter_version_major>"
                                  "<parameter_version_minor>%2</parameter_version_minor></parameters>").arg(major).arg(minor);
        };
        // The rows are set against the 1.15 of the built-in English file, which builtInFiles()
        // checks. If that file gets another version, both places have to change.
        QTest::newRow("newer minor") << stamp(1, 16) << true;
        // An equal version keeps the built-in file; the cached one must be strictly newer.
        QTest::newRow("same minor") << stamp(1, 15) << false;
        // Minor versions compare as numbers: 3 is below 15, although as text "3" would sort after
        // "15".
        QTest::newRow("older minor") << stamp(1, 3) << false;
        // A higher minor version does not help when the major version differs, so 2.20 loses to
        // 1.15.
        QTest::newRow("other major") << stamp(2, 20) << false;
        QTest::newRow("no stamp") << QStringLiteral("<parameters><version>3</version></parameters>") << false;
        QTest::newRow("not XML") << QStringLiteral("{ \"json\": true }") << false;
        QTest::newRow("no cached file") << QString() << false;
    }

    void fileChoice()
    {
        QFETCH(QString, cached);
        QFETCH(bool, cachedChosen);

        const QString internal   = QString::fromLatin1(PX4ParameterMetaData::englishMetaDataFile);
        const QString cachedPath = cached.isEmpty() ? _dir.filePath(QStringLiteral("none.xml")) : _writeFile(cached);
        LogCapture capture;
        QCOMPARE(PX4ParameterMetaData::metaDataFileToLoad(cachedPath, internal), cachedChosen ? cachedPath : internal);
    }

    void editionByLanguage_data()
    {
        // Languages are passed as int, which Qt Test can store without registering the enum type;
        // editionByLanguage() casts them back.
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("systemLanguage");
        QTest::addColumn<bool>("chinese");

        // Setting 0 follows the system locale. The settings 2, 4 and 12 decide by themselves, and
        // of these only 2 selects the Chinese edition, whatever the locale.
        QTest::newRow("system, Chinese locale") << 0 << int(QLocale::Chinese) << true;
        QTest::newRow("system, German locale") << 0 << int(QLocale::German) << false;
        QTest::newRow("Chinese, English locale") << 2 << int(QLocale::English) << true;
        QTest::newRow("English, Chinese locale") << 4 << int(QLocale::Chinese) << false;
        QTest::newRow("Korean, Chinese locale") << 12 << int(QLocale::Chinese) << false;
    }

    void editionByLanguage()
    {
        QFETCH(int, setting);
        QFETCH(int, systemLanguage);
        QFETCH(bool, chinese);
        QCOMPARE(PX4MetaDataLanguage::chineseEdition(setting, QLocale::Language(systemLanguage)), chinese);
    }

    void internalFileFollowsTheSetting()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("language"), 2);
        // Writes the value to storage before the reader is asked for its file.
        settings.sync();
        QCOMPARE(PX4ParameterMetaData::internalParameterMetaDataFile(), QString::fromLatin1(PX4ParameterMetaData::chineseMetaDataFile));
        settings.setValue(QStringLiteral("language"), 4);
        settings.sync();
        QCOMPARE(PX4ParameterMetaData::internalParameterMetaDataFile(), QString::fromLatin1(PX4ParameterMetaData::englishMetaDataFile));
        // The stored value would outlast the process, so it is removed to leave later runs without
        // a language choice.
        settings.remove(QStringLiteral("language"));
    }

    void builtInFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("categories");
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("gpsGroup");

        // The sums give 320 entries here and 358 in the next row. Editing a built-in file means
        // updating its counts in this table.
        QTest::newRow("English") << QString::fromLatin1(PX4ParameterMetaData::englishMetaDataFile) << 10 << 27 << 233 + 87 << "GPS";
        QTest::newRow("Chinese") << QString::fromLatin1(PX4ParameterMetaData::chineseMetaDataFile) << 11 << 29 << 271 + 87 << "GPS";
    }

    void builtInFiles()
    {
        QFETCH(QString, path);
        QFETCH(int, categories);
        QFETCH(int, groups);
        QFETCH(int, entries);
        QFETCH(QString, gpsGroup);

        PX4ParameterMetaData metaData;
        {
            // The inner block limits the capture to the load, so messages from the later checks
            // stay out of it.
            LogCapture capture;
            metaData.loadParameterFactMetaDataFile(path);
            // A clean file: no warnings of any kind (debug lines are expected).
            QVERIFY2(!LogCapture::contains(QStringLiteral("Invalid")) && !LogCapture::contains(QStringLiteral("Badly"))
                         && !LogCapture::contains(QStringLiteral("Duplicate")) && !LogCapture::contains(QStringLiteral("error")),
                     qPrintable(LogCapture::lines().filter(QStringLiteral("Invalid")).join('\n')));
        }
        const FactMetaData::NameToMetaDataMap_t& map = metaData.metaDataMap();
        QSet<QString> categoryNames;
        QSet<QString> groupNames;
        for (const FactMetaData* entry : map) {
            categoryNames.insert(entry->category());
            // The category is part of the key, so groups of the same name in two categories count
            // as two.
            groupNames.insert(entry->category() + QLatin1Char('/') + entry->group());
        }
        QCOMPARE(categoryNames.count(), categories);
        QCOMPARE(groupNames.count(), groups);
        QCOMPARE(map.count(), entries);

        int major = 0;
        int minor = 0;
        PX4ParameterMetaData::getParameterMetaDataVersionInfo(path, major, minor);
        QCOMPARE(major, 1);
        QCOMPARE(minor, 15);

        // Key rows: the serial-port twins with their value groups.
        for (int port = 2; port <= 12; ++port) {
            // Each port from 2 to 12 needs an entry whose values equal those of port 1, in the
            // same order.
            FactMetaData* twin = map.value(QStringLiteral("Lk_Uart%1Func").arg(port));
            QVERIFY(twin);
            QCOMPARE(twin->enumValues(), map.value(QStringLiteral("Lk_Uart1Func"))->enumValues());
            QVERIFY(map.contains(QStringLiteral("Lk_Uart%1Param").arg(port)));
        }
        FactMetaData* uart = map.value(QStringLiteral("Lk_Uart5Func"));
        QVariantList gpsCodes;
        for (int i = 0; i < uart->enumValues().count(); ++i) {
            // Groups and values are matched by index. value() returns an empty string beyond the
            // end, so a shorter list of groups would not cause a read out of range.
            if (uart->enumGroupStrings().value(i) == gpsGroup) {
                gpsCodes.append(uart->enumValues().at(i));
            }
        }
        // The order is that of the file, not sorted: 22 comes before 21.
        QCOMPARE(gpsCodes, QVariantList({ 11u, 12u, 13u, 15u, 16u, 17u, 20u, 22u, 21u }));
        // Equal counts mean that every value here belongs to a group, since plain values add
        // nothing to the list of groups. Without that, the matching by index above would not hold.
        QCOMPARE(uart->enumGroupStrings().count(), uart->enumValues().count());
        // Both iterators have to come from the same list, which the reference ensures. The set
        // then counts distinct names and finds 10.
        QCOMPARE(QSet<QString>(uart->enumGroupStringsRef().begin(), uart->enumGroupStringsRef().end()).count(), 10);

        // Fifteen channels with four names each, so 60 entries are looked up.
        for (int channel = 2; channel <= 16; ++channel) {
            QVERIFY(map.contains(QStringLiteral("Aux_%1Func").arg(channel)));
            QVERIFY(map.contains(QStringLiteral("Aux_%1Param1").arg(channel)));
            QVERIFY(map.contains(QStringLiteral("Aux_%1Param2").arg(channel)));
            QVERIFY(map.contains(QStringLiteral("Aux_RcYT%1Func").arg(channel)));
        }
        const QStringList& auxGroups = map.value(QStringLiteral("Aux_16Func"))->enumGroupStringsRef();
        QCOMPARE(QSet<QString>(auxGroups.begin(), auxGroups.end()).count(), 8);
        QVERIFY(map.contains(QStringLiteral("MFunc_Bt1AF6")));
        // These are bit values, not indexes: 256 is bit 8 and 524288 is bit 19.
        QCOMPARE(map.value(QStringLiteral("AC_Mode"))->bitmaskValues(),
                 QVariantList({ 1u, 256u, 512u, 65536u, 131072u, 262144u, 524288u }));
        QCOMPARE(map.value(QStringLiteral("AC_UAVType"))->enumValues(),
                 QVariantList({ 10u, 11u, 12u, 15u, 16u, 20u, 80u, 100u, 160u }));

        const bool chinese = path == QLatin1String(PX4ParameterMetaData::chineseMetaDataFile);
        // Checks both directions: the name must be in the Chinese file and must be absent from the
        // English one.
        QCOMPARE(map.contains(QStringLiteral("AC_ST16Mid")), chinese);
        QCOMPARE(map.contains(QStringLiteral("Lk_usbStateRate")), chinese);
        if (!chinese) {
            // Names are compared exactly as the file has them, including the trailing space here
            // and the spelling of the group below.
            QVERIFY(categoryNames.contains(QStringLiteral("Position control ")));
            QVERIFY(groupNames.contains(QStringLiteral("Power settings/Percentyge settings")));
            QVERIFY(groupNames.contains(QStringLiteral("System setting/System state ")));
        }
    }
};

QTEST_GUILESS_MAIN(PX4ParameterMetaDataTest)
#include "PX4ParameterMetaDataTest.moc"
