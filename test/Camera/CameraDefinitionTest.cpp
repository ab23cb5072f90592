/*
 * Runs Qt tests of camera definition loading, extended parameter exchange, setting rules,
 * definition downloads and status messages against VntCameraControl objects built with a null
 * vehicle. A test builds a camera with makeCamera or loaded, acts on it through its Fact objects
 * or through hand-packed MAVLink structs from ackOf and valueOf, then checks facts, the active
 * settings, timers and signals. Time-outs in the exchange tests are delivered by fire, while the
 * delayed updates and the downloads run in real time against kVntWaitMs. Expected log texts must
 * be registered, or a WarningLog created, before the call that logs them. Except for the
 * definition time-out and the message handler, both put back after use, the tests keep their state
 * in local objects.
 */
#include "Fact.h"
#include "LoopbackHttpsServer.h"
#include "VntCameraControl.h"
#include "VntCameraOptionRules.h"
#include "VntCameraParamIO.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Reads a definition from the Qt resources. A name that cannot be opened gives empty bytes instead
// of an error, so it shows up later as a load that fails, not here.
QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(":/cameradef/%1").arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A camera object without a vehicle (nothing goes on the wire; the timers run).
std::unique_ptr<VntCameraControl> makeCamera(const QString& uri = QString())
{
    // Zeroed first, so that the fields not set below read as 0 and a short URI ends in a zero.
    mavlink_camera_information_t info{};
    // strncpy fills the rest of the array with zeros, so a two-letter name like "AB" is properly
    // terminated.
    std::strncpy(reinterpret_cast<char*>(info.vendor_name), "AB", sizeof(info.vendor_name));
    std::strncpy(reinterpret_cast<char*>(info.model_name), "X1", sizeof(info.model_name));
    // The UTF-8 copy needs a name of its own, because constData points into it during the memcpy
    // below.
    const QByteArray u = uri.toUtf8();
    // Copies at most 140 bytes without a terminator of its own. A shorter URI relies on the zeroed
    // struct for its end, and an empty one leaves the field all zeros, which gives a camera with
    // nothing to download.
    std::memcpy(info.cam_definition_uri, u.constData(), static_cast<size_t>(qMin(u.size(), 140)));
    return std::make_unique<VntCameraControl>(&info, nullptr, 100);
}

// Builds a camera without a URI and feeds it the named definition directly, so no network is
// involved. The result of the load is dropped: a test that cares whether loading succeeds has to
// call loadCameraDefinitionFile itself, as badTypePartialLoad does.
std::unique_ptr<VntCameraControl> loaded(const char* name)
{
    auto camera = makeCamera();
    QByteArray bytes = fixture(name);
    camera->loadCameraDefinitionFile(bytes);
    return camera;
}

// Gives upper-case pairs with single spaces, such as "FE FF". So n bytes make 3n - 1 characters, a
// length that encodeValues turns back into a byte count.
QByteArray hex(const QByteArray& bytes) { return bytes.toHex(' ').toUpper(); }

// Packs an acknowledgement as it comes off the wire. The id is cut to 16 bytes and has no
// terminating zero when it fills them; the value is cut to 128 bytes and padded with zeros. Note
// the order of the arguments: the result comes before the wire type.
mavlink_param_ext_ack_t ackOf(const QString& name, uint8_t result, uint8_t type, const QByteArray& value)
{
    mavlink_param_ext_ack_t ack{};
    const QByteArray id = name.toUtf8().left(16);
    std::memcpy(ack.param_id, id.constData(), static_cast<size_t>(id.size()));
    std::memcpy(ack.param_value, value.constData(), static_cast<size_t>(qMin(value.size(), 128)));
    ack.param_type   = type;
    ack.param_result = result;
    return ack;
}

// Packs a parameter value with the same limits as ackOf: 16 bytes of id, 128 of value. The type is
// a wire code as listed in wireTypes, not a FactMetaData type, and the bytes must be
// little-endian.
mavlink_param_ext_value_t valueOf(const QString& name, uint8_t type, const QByteArray& value)
{
    mavlink_param_ext_value_t v{};
    const QByteArray id = name.toUtf8().left(16);
    std::memcpy(v.param_id, id.constData(), static_cast<size_t>(id.size()));
    std::memcpy(v.param_value, value.constData(), static_cast<size_t>(qMin(value.size(), 128)));
    v.param_type = type;
    return v;
}

// Delivers a time-out at once instead of waiting seconds for it. The timer is stopped first, as if
// a single shot had run out, so a timer found active afterwards was started again by its handler.
// A failed QVERIFY in here marks the test as failed but returns only from this helper, not from
// its caller.
void fire(QTimer& timer)
{
    QVERIFY(timer.isActive());
    timer.stop();
    // The timeout signal is private to QTimer and cannot be emitted from outside, so it is called
    // by name through the meta-object.
    QMetaObject::invokeMethod(&timer, "timeout");
}

// Warnings logged while it lives.
class WarningLog
{
public:
    // Takes the place of the process-wide message handler and does not pass messages on.
    // QTest::ignoreMessage therefore cannot match what is logged while a WarningLog lives; use one
    // or the other around a call.
    WarningLog() { _instance = this; _previous = qInstallMessageHandler(&WarningLog::_handler); }
    // The old handler goes back before the pointer is cleared; the other way round, a message in
    // between would reach _handler with a null _instance.
    ~WarningLog() { qInstallMessageHandler(_previous); _instance = nullptr; }
    QStringList lines;
    // The critical lines again, on their own; they are in lines as well.
    QStringList criticalLines;

private:
    // Static because Qt takes a plain function pointer, which is why the object is reached through
    // _instance.
    static void _handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Debug and info messages are dropped here, so they never disturb a test that wants an
        // empty log.
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            _instance->lines << text;
        }
        if (type == QtCriticalMsg) {
            _instance->criticalLines << text;
        }
        Q_UNUSED(context)
    }
    // Room for a single log at a time. A second one made while the first lives would take over the
    // messages and leave null behind when it ends, so nested use must be kept apart by scopes that
    // do not overlap.
    static inline WarningLog* _instance = nullptr;
    QtMessageHandler _previous = nullptr;
};

} // namespace

// Camera definition files, the extended parameter exchange, the setting rules,
// the definition download and the camera's status, on camera objects without a
// vehicle.
class CameraDefinitionTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- value coding ----------------------------------------------------

    void wireTypes()
    {
        // Several fact types share a code: Bool goes out as Uint8 (1), Custom as String (11) and
        // ElapsedSeconds as Int32 (6). The fact type therefore cannot be recovered from the code
        // alone.
        const struct { FactMetaData::ValueType_t type; uint8_t wire; } rows[] = {
            { FactMetaData::valueTypeUint8, 1 },  { FactMetaData::valueTypeBool, 1 },    { FactMetaData::valueTypeInt8, 2 },
            { FactMetaData::valueTypeUint16, 3 }, { FactMetaData::valueTypeInt16, 4 },   { FactMetaData::valueTypeUint32, 5 },
            { FactMetaData::valueTypeInt32, 6 },  { FactMetaData::valueTypeUint64, 7 },  { FactMetaData::valueTypeInt64, 8 },
            { FactMetaData::valueTypeFloat, 9 },  { FactMetaData::valueTypeDouble, 10 }, { FactMetaData::valueTypeString, 11 },
            { FactMetaData::valueTypeCustom, 11 }, { FactMetaData::valueTypeElapsedSeconds, 6 },
        };
        for (const auto& row : rows) {
            QCOMPARE(VntCameraParamIO::wireType(row.type), row.wire);
        }
    }

    void encodeValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        // The expected leading bytes as text in the form hex gives; encodeValues demands zeros for
        // what follows them.
        QTest::addColumn<QByteArray>("head");
        // 1.5 as a 32-bit float is 0x3FC00000, sent with the low byte first: 00 00 C0 3F.
        QTest::newRow("Float 1.5") << int(FactMetaData::valueTypeFloat) << QVariant(1.5) << QByteArray("00 00 C0 3F");
        QTest::newRow("Bool true") << int(FactMetaData::valueTypeBool) << QVariant(true) << QByteArray("01");
        // 257 is 0x101. The value is cut to its low byte, 01, and not clamped to 255.
        QTest::newRow("Uint8 257 low bits") << int(FactMetaData::valueTypeUint8) << QVariant(257) << QByteArray("01");
        QTest::newRow("Int8 -2") << int(FactMetaData::valueTypeInt8) << QVariant(-2) << QByteArray("FE");
        QTest::newRow("Uint16 0x1234") << int(FactMetaData::valueTypeUint16) << QVariant(0x1234) << QByteArray("34 12");
        QTest::newRow("Int16 -2") << int(FactMetaData::valueTypeInt16) << QVariant(-2) << QByteArray("FE FF");
        QTest::newRow("Uint32") << int(FactMetaData::valueTypeUint32) << QVariant(0x01020304u) << QByteArray("04 03 02 01");
        QTest::newRow("Int32 -1") << int(FactMetaData::valueTypeInt32) << QVariant(-1) << QByteArray("FF FF FF FF");
        QTest::newRow("Uint64") << int(FactMetaData::valueTypeUint64) << QVariant(quint64(0x0102030405060708ull))
                                << QByteArray("08 07 06 05 04 03 02 01");
        QTest::newRow("Int64 -2") << int(FactMetaData::valueTypeInt64) << QVariant(qint64(-2)) << QByteArray("FE FF FF FF FF FF FF FF");
        // 2.5 as a 64-bit double is 0x4004000000000000, so only the last two bytes on the wire are
        // not zero.
        QTest::newRow("Double 2.5") << int(FactMetaData::valueTypeDouble) << QVariant(2.5) << QByteArray("00 00 00 00 00 00 04 40");
        QTest::newRow("String 5 bytes") << int(FactMetaData::valueTypeString) << QVariant(QStringLiteral("hello"))
                                        << QByteArray("68 65 6C 6C 6F");
        // Encoded like an Int32, yet with a critical log line, which encodeValues expects for this
        // row.
        QTest::newRow("ElapsedSeconds as Int32") << int(FactMetaData::valueTypeElapsedSeconds) << QVariant(7) << QByteArray("07 00 00 00");
    }

    // Numbers little-endian from byte 0, zeros up to 128 bytes.
    void encodeValues()
    {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, head);
        // Registered for this row alone, since QTest fails a test whose expected message never
        // arrives.
        if (type == FactMetaData::valueTypeElapsedSeconds) {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Unsupported fact type 12 for")));
        }
        const QByteArray field = VntCameraParamIO::encodeValue(static_cast<FactMetaData::ValueType_t>(type), value);
        QCOMPARE(field.size(), 128);
        // Turns the text length into bytes: "00 00 C0 3F" has 11 characters, (11 + 1) / 3 = 4, and
        // "01" has 2, (2 + 1) / 3 = 1 with the remainder dropped.
        const int length = (head.size() + 1) / 3;
        QCOMPARE(hex(field.left(length)), head);
        // Stale bytes after the value would show up here, for instance in the 127 bytes behind a
        // Uint8.
        QCOMPARE(field.mid(length), QByteArray(128 - length, '\0'));
    }

    // 200 characters are cut to the 128 the field holds. The last byte is then text, so a full
    // field has no terminating zero and a reader must go by the length.
    void encodeLongString()
    {
        const QByteArray text(200, 'a');
        const QByteArray field = VntCameraParamIO::encodeValue(FactMetaData::valueTypeString, QString::fromLatin1(text));
        QCOMPARE(field, text.left(128));
    }

    // Here the type column holds the wire code, not the FactMetaData type that encodeValues_data
    // uses.
    void decodeValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("expected");
        // The same eight FF bytes as in the next row: the type code alone decides between -1 and
        // the largest unsigned number.
        QTest::newRow("type 8 FF x8") << 8 << QByteArray(8, '\xFF') << QVariant(qint64(-1));
        QTest::newRow("type 7 FF x8") << 7 << QByteArray(8, '\xFF') << QVariant(quint64(0xFFFFFFFFFFFFFFFFull));
        QTest::newRow("type 10 2.5") << 10 << QByteArray::fromHex("0000000000000440") << QVariant(2.5);
        QTest::newRow("type 9 1.5") << 9 << QByteArray::fromHex("0000C03F") << QVariant(1.5f);
        QTest::newRow("type 1 FF") << 1 << QByteArray(1, '\xFF') << QVariant(255u);
        QTest::newRow("type 2 FF") << 2 << QByteArray(1, '\xFF') << QVariant(-1);
        QTest::newRow("type 3 FF FF") << 3 << QByteArray(2, '\xFF') << QVariant(65535u);
        // FE FF is 0xFFFE with the low byte first, which is -2 as a signed 16-bit number. Reading
        // the bytes in the wrong order would give 0xFEFF, or -257.
        QTest::newRow("type 4 FE FF") << 4 << QByteArray::fromHex("FEFF") << QVariant(-2);
        QTest::newRow("type 5 FF x4") << 5 << QByteArray(4, '\xFF') << QVariant(0xFFFFFFFFu);
        QTest::newRow("type 6 FF x4") << 6 << QByteArray(4, '\xFF') << QVariant(-1);
    }

    void decodeValues()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, expected);
        // A full-size field with zeros behind the value, as on the wire. The small types must look
        // only at their own bytes.
        char field[128] = {};
        std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
        const QVariant value = VntCameraParamIO::decodeValue(static_cast<uint8_t>(type), field);
        QCOMPARE(value, expected);
    }

    // Code 11 comes back as raw bytes, not as text, and a code outside the table gives a logged 0
    // instead of an invalid QVariant.
    void decodeCustomAndInvalid()
    {
        char field[128] = { 'a', 'b' };
        // The length is given on purpose: a QByteArray made from the pointer alone would end at
        // the first zero and hold just "ab", while the decoder returns the whole 128 bytes with
        // their padding.
        QCOMPARE(VntCameraParamIO::decodeValue(11, field), QVariant(QByteArray(field, 128)));
        QTest::ignoreMessage(QtCriticalMsg, "Invalid param_type used for camera setting: 12");
        QCOMPARE(VntCameraParamIO::decodeValue(12, field), QVariant(0));
    }

    // ---- definition file -------------------------------------------------

    void minimalDefinition()
    {
        QTest::ignoreMessage(QtWarningMsg, "Parameter CAM_B cannot be both read only and write only");
        auto camera = loaded("minimal.xml");
        QCOMPARE(camera->version(), 0);   // "abc" is not a number
        QCOMPARE(camera->modelName(), QStringLiteral("X1"));
        QCOMPARE(camera->vendor(), QStringLiteral("AB"));
        // "false" counts as true for flags: only "0" keeps a parameter out.
        QCOMPARE(camera->settingNames(), (QStringList{ "CAM_A", "CAM_C", "CAM_D" }));
        // After a load the active list equals the full list; the exclusions have not been applied
        // yet.
        QCOMPARE(camera->activeSettings(), camera->settingNames());
        QVERIFY(!camera->isBasic());

        Fact* a = camera->getFact(QStringLiteral("CAM_A"));
        QVERIFY(a);
        QCOMPARE(a->type(), FactMetaData::valueTypeFloat);
        QCOMPARE(a->shortDescription(), QStringLiteral("First"));
        QCOMPARE(a->longDescription(), QStringLiteral("First"));
        QVERIFY(a->readOnly());           // "no" is not "0"
        QVERIFY(!a->writeOnly());
        QCOMPARE(a->metaData()->rawMin().toDouble(), -1.5);
        QCOMPARE(a->metaData()->rawMax().toDouble(), 1.5);
        QCOMPARE(a->rawIncrement(), 0.25);
        QCOMPARE(a->rawUnits(), QStringLiteral("m"));
        QCOMPARE(a->rawValue().toDouble(), 0.0);   // no default: 0

        // CAM_B is the parameter the expected warning is about. The contradiction does not stop
        // the load: the fact is built and keeps both flags, but it is not among the settings
        // because it has no control.
        Fact* b = camera->getFact(QStringLiteral("CAM_B"));
        QVERIFY(b->readOnly() && b->writeOnly());
        QCOMPARE(b->rawValue().toDouble(), 2.5);
        QCOMPARE(b->decimalPlaces(), 1);
        QVERIFY(!b->metaData()->hasControl());

        Fact* c = camera->getFact(QStringLiteral("CAM_C"));
        QCOMPARE(c->type(), FactMetaData::valueTypeCustom);
        QVERIFY(!c->metaData()->hasControl());     // Custom never has a control, though listed

        // 300 is outside Uint8: no default, so 0.
        QCOMPARE(camera->getFact(QStringLiteral("CAM_D"))->rawValue().toUInt(), 0u);
        // The camera's facts are reachable as "camera.<name>" too.
        QCOMPARE(camera->getFact(QStringLiteral("camera.CAM_A")), a);
    }

    // A bad type ends the load: the facts built before stay, the active list stays empty.
    void badTypePartialLoad()
    {
        // Built by hand and not with loaded, because the result of the load is part of what is
        // tested.
        auto camera = makeCamera();
        QByteArray bytes = fixture("badtype.xml");
        QTest::ignoreMessage(QtWarningMsg, "Unknown type for parameter CAM_C");
        QTest::ignoreMessage(QtWarningMsg, "Unable to load camera parameters from camera definition");
        QVERIFY(!camera->loadCameraDefinitionFile(bytes));
        QVERIFY(camera->factExists(QStringLiteral("CAM_A")));
        QVERIFY(camera->factExists(QStringLiteral("CAM_B")));
        QVERIFY(!camera->factExists(QStringLiteral("CAM_C")));
        // The names do not stop at the bad type: CAM_C is listed although it has no fact. After a
        // failed load a name from settingNames may lead to no fact, so look it up before use.
        QCOMPARE(camera->settingNames(), (QStringList{ "CAM_A", "CAM_B", "CAM_C", "CAM_D" }));
        QVERIFY(camera->activeSettings().isEmpty());
    }

    void duplicateName()
    {
        auto camera = makeCamera();
        QByteArray bytes = fixture("duplicate.xml");
        // Collected and not just ignored, so that the warnings can be counted: one for the one
        // repeated name.
        WarningLog log;
        QVERIFY(camera->loadCameraDefinitionFile(bytes));
        QCOMPARE(log.lines.filter(QStringLiteral("Duplicate fact name:")).size(), 1);
        Fact* a = camera->getFact(QStringLiteral("CAM_A"));
        QCOMPARE(a->type(), FactMetaData::valueTypeUint8);
        QCOMPARE(a->rawValue().toUInt(), 4u);
        // A repeated name does not fail the load and leaves a single fact behind, but the list is
        // not cleared of repeats. Code that walks it meets CAM_A twice.
        QCOMPARE(camera->settingNames(), (QStringList{ "CAM_A", "CAM_A" }));
    }

    // Bytes that are refused or broken build nothing.
    void refusedDocuments_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Looked up as a part of the logged lines, so one document may log other warnings besides.
        QTest::addColumn<QString>("message");
        QTest::newRow("DOCTYPE") << fixture("doctype.xml") << QStringLiteral("Camera definition file refused:");
        // The constants are complete and the XML is well formed, so the 40 nested elements are
        // what gets this document refused. The expected text is the refusal itself and not the
        // complaint about parameters, which this document also lacks.
        QByteArray deep = "<mavlinkcamera><definition version=\"1\"><model>m</model><vendor>v</vendor></definition>";
        deep += QByteArray("<a>").repeated(40) + QByteArray("</a>").repeated(40) + "</mavlinkcamera>";
        QTest::newRow("deep nesting") << deep << QStringLiteral("Camera definition file refused:");
        QTest::newRow("not XML") << QByteArray("<mavlinkcamera><definition>") << QStringLiteral("Unable to parse camera definition file on line:");
        QTest::newRow("no definition") << QByteArray("<mavlinkcamera><parameters/></mavlinkcamera>")
                                       << QStringLiteral("Unable to load camera constants from camera definition");
        // The model alone is not enough; a definition without a vendor fails at the constants,
        // before the parameters are looked at.
        QTest::newRow("no vendor") << QByteArray("<m><definition version=\"1\"><model>m</model></definition></m>")
                                   << QStringLiteral("Unable to load camera constants from camera definition");
        QTest::newRow("no parameters") << QByteArray("<m><definition version=\"1\"><model>m</model><vendor>v</vendor></definition></m>")
                                       << QStringLiteral("Unable to load camera parameters from camera definition");
        // From here on the constants are valid, so the failure comes from the parameter itself.
        QTest::newRow("no description")
            << QByteArray("<m><definition version=\"1\"><model>m</model><vendor>v</vendor></definition>"
                          "<parameters><parameter name=\"P\" type=\"uint8\"/></parameters></m>")
            << QStringLiteral("Parameter P missing parameter description");
        QTest::newRow("option without value")
            << QByteArray("<m><definition version=\"1\"><model>m</model><vendor>v</vendor></definition>"
                          "<parameters><parameter name=\"P\" type=\"uint8\"><description>d</description>"
                          "<options><option name=\"n\"/></options></parameter></parameters></m>")
            << QStringLiteral("Malformed value for parameter P");
        // The parameterrange element carries no attribute that says which parameter it narrows, so
        // its roption entry has nothing to apply to.
        QTest::newRow("range without target")
            << QByteArray("<m><definition version=\"1\"><model>m</model><vendor>v</vendor></definition>"
                          "<parameters><parameter name=\"P\" type=\"uint8\"><description>d</description>"
                          "<options><option name=\"n\" value=\"1\"><parameterranges><parameterrange>"
                          "<roption name=\"a\" value=\"1\"/></parameterrange></parameterranges></option></options>"
                          "</parameter></parameters></m>")
            << QStringLiteral("Malformed option range for parameter P");
    }

    void refusedDocuments()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        auto camera = makeCamera();
        WarningLog log;
        // Must be false for these rows even where the XML itself is fine, so callers can rely on
        // the result and need not look at the log.
        QVERIFY(!camera->loadCameraDefinitionFile(bytes));
        QVERIFY2(!log.lines.filter(message).isEmpty(), qPrintable(log.lines.join('\n')));
        QVERIFY(camera->activeSettings().isEmpty());
        QCOMPARE(camera->getFact(QStringLiteral("CAM_A")), nullptr);
    }

    void localeWalk_data()
    {
        QTest::addColumn<QByteArray>("locales");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("mode");   // translation of "Mode", empty for none
        // English is the language of the file itself: the lookup succeeds, but even a matching
        // en-US entry adds no strings.
        QTest::newRow("en_US ignores") << QByteArray("<locale name=\"en-US\"><strings original=\"Mode\" translated=\"M\"/></locale>")
                                       << "en_US" << "";
        QTest::newRow("zh_CN takes zh-CN") << QByteArray("<locale name=\"zh-CN\"><strings original=\"Mode\" translated=\"A\"/></locale>")
                                           << "zh_CN" << "A";
        // The full name is compared without regard to case, and "-" counts as "_".
        QTest::newRow("zh_CN takes ZH_cn") << QByteArray("<locale name=\"ZH_cn\"><strings original=\"Mode\" translated=\"B\"/></locale>")
                                           << "zh_CN" << "B";
        QTest::newRow("zh_TW takes zh_CN by language")
            << QByteArray("<locale name=\"zh_CN\"><strings original=\"Mode\" translated=\"C\"/></locale>") << "zh_TW" << "C";
        // Matching by language is stricter than matching the full name: the row above takes zh_CN
        // for zh_TW, but zh-CN with a hyphen is not taken.
        QTest::newRow("zh_TW not zh-CN")
            << QByteArray("<locale name=\"zh-CN\"><strings original=\"Mode\" translated=\"D\"/></locale>") << "zh_TW" << "";
        // The full match wins even though the language match stands first in the file, so the
        // search may not stop at the first entry that would do.
        QTest::newRow("exact before language")
            << QByteArray("<locale name=\"zh_CN\"><strings original=\"Mode\" translated=\"E\"/></locale>"
                          "<locale name=\"zh-TW\"><strings original=\"Mode\" translated=\"F\"/></locale>") << "zh_TW" << "F";
    }

    void localeWalk()
    {
        QFETCH(QByteArray, locales);
        QFETCH(QString, system);
        QFETCH(QString, mode);
        const QByteArray bytes = "<mavlinkcamera><localization>" + locales + "</localization></mavlinkcamera>";
        QHash<QString, QString> strings;
        // True here means the document could be read, not that a translation was found; the rows
        // with an empty mode also expect true.
        QVERIFY(VntCameraControl::definitionLocaleStrings(bytes, system, strings));
        QCOMPARE(strings.value(QStringLiteral("Mode")), mode);
    }

    void localeWalkWarnings()
    {
        QHash<QString, QString> strings;
        // Both messages come from the one call below: the entry without a name is reported and
        // passed over, then the search ends without a match.
        QTest::ignoreMessage(QtWarningMsg, "Localization entry is missing its name attribute");
        QTest::ignoreMessage(QtWarningMsg, "No match for \"de_DE\" in camera definition file");
        QVERIFY(VntCameraControl::definitionLocaleStrings("<m><localization><locale/></localization></m>", "de_DE", strings));
        QVERIFY(strings.isEmpty());
        // An element that is never closed is a parse error, which is the case that gives false.
        QVERIFY(!VntCameraControl::definitionLocaleStrings("<m>", "de_DE", strings));
    }

    // ---- setting rules ---------------------------------------------------

    void exclusions()
    {
        auto camera = loaded("rules.xml");
        const QStringList all = camera->settingNames();
        // CAM_MODE is no setting itself, yet changing it drives the rules below. The list of
        // settings is therefore not the list of parameters that can exclude others.
        QVERIFY(!all.contains(QStringLiteral("CAM_MODE")));
        QCOMPARE(camera->activeSettings(), all);   // rules wait for the first change

        Fact* mode = camera->getFact(QStringLiteral("CAM_MODE"));
        // Created after the load, so it counts just the two changes of the mode.
        QSignalSpy changed(camera.get(), &VntCameraControl::activeSettingsChanged);
        // Option 0 excludes the two video settings and leaves the photo resolution; option 1 does
        // the reverse.
        mode->setRawValue(0);
        QVERIFY(!camera->activeSettings().contains(QStringLiteral("CAM_VIDRES")));
        QVERIFY(!camera->activeSettings().contains(QStringLiteral("CAM_VIDFMT")));
        QVERIFY(camera->activeSettings().contains(QStringLiteral("CAM_PHOTORES")));
        mode->setRawValue(1);   // the first option's settings come back, the second's go
        QVERIFY(camera->activeSettings().contains(QStringLiteral("CAM_VIDRES")));
        QVERIFY(camera->activeSettings().contains(QStringLiteral("CAM_VIDFMT")));
        QVERIFY(!camera->activeSettings().contains(QStringLiteral("CAM_PHOTORES")));
        // One signal for one change, although the first change removes two settings together.
        QCOMPARE(changed.count(), 2);

        // Float values compare as the fact prints them: "1" never matches 1.000.
        Fact* shutter = camera->getFact(QStringLiteral("CAM_SHUTTERSPD"));
        shutter->setRawValue(1.0);
        QCOMPARE(shutter->rawValueString(), QStringLiteral("1.000"));
        QVERIFY(camera->activeSettings().contains(QStringLiteral("CAM_ISO")));
        // The counterpart to the step above: this value does match its option as printed, and
        // CAM_EV goes.
        shutter->setRawValue(2.0);
        QVERIFY(!camera->activeSettings().contains(QStringLiteral("CAM_EV")));
    }

    // The well-known parameters: given only when complete and active; mode when it exists.
    void factProperties()
    {
        auto camera = loaded("rules.xml");   // complete already: a basic camera before the load
        QVERIFY(camera->paramComplete());
        QVERIFY(camera->iso());
        QCOMPARE(camera->iso(), camera->getFact(QStringLiteral("CAM_ISO")));
        QCOMPARE(camera->shutterSpeed(), camera->getFact(QStringLiteral("CAM_SHUTTERSPD")));
        QCOMPARE(camera->ev(), camera->getFact(QStringLiteral("CAM_EV")));
        // A well-known parameter that is not available is given as null, so users of these getters
        // have to check before they read a value.
        QCOMPARE(camera->exposureMode(), nullptr);
        QCOMPARE(camera->aperture(), nullptr);
        QCOMPARE(camera->wb(), nullptr);
        camera->getFact(QStringLiteral("CAM_SHUTTERSPD"))->setRawValue(1.0);   // excludes CAM_ISO? no: "1" never matches
        QVERIFY(camera->iso());
        camera->getFact(QStringLiteral("CAM_SHUTTERSPD"))->setRawValue(2.0);
        QVERIFY(!camera->activeSettings().contains(QStringLiteral("CAM_EV")));
        // The getter follows the active list: it gave the fact at the start, and gives null once
        // the shutter value has excluded CAM_EV.
        QCOMPARE(camera->ev(), nullptr);
        // CAM_MODE has no control (not a setting) yet mode gives it.
        QCOMPARE(camera->mode(), camera->getFact(QStringLiteral("CAM_MODE")));
    }

    // A condition is a row of tests such as NAME=value with connector words between them, taken
    // from left to right. The expected results hold only for the three values that conditions
    // sets.
    void conditions_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("result");
        // CAM_VIDRES = 0, CAM_EV = 10, CAM_MODE = 1 below.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("equal") << "CAM_VIDRES=0" << true;
        QTest::newRow("equal, other value") << "CAM_VIDRES=1" << false;
        QTest::newRow("not equal") << "CAM_VIDRES!=0" << false;
        // Shows that numbers are compared as numbers: as text, "10" would sort before "9" and the
        // result would be false.
        QTest::newRow("greater, numbers") << "CAM_EV>9" << true;
        QTest::newRow("less, numbers") << "CAM_EV<9" << false;
        QTest::newRow("greater, negative") << "CAM_EV>-20" << true;
        QTest::newRow("greater, text") << "CAM_EV>x" << false;     // "10" sorts before "x"
        QTest::newRow("less, text") << "CAM_EV<x" << true;
        QTest::newRow("AND") << "CAM_VIDRES=0 AND CAM_MODE=1" << true;
        QTest::newRow("and in lower case") << "CAM_VIDRES=0 and CAM_MODE=0" << false;
        QTest::newRow("OR") << "CAM_VIDRES=1 OR CAM_MODE=1" << true;
        // A connector that is not AND joins like OR, whatever the word is.
        QTest::newRow("other connector is OR") << "CAM_VIDRES=1 XOR CAM_MODE=1" << true;
        // Taken strictly from the left: (true OR false) AND false is false. With AND binding
        // tighter it would be true OR (false AND false), which is true.
        QTest::newRow("no precedence") << "CAM_VIDRES=0 OR CAM_EV=3 AND CAM_MODE=0" << false;
        // A connector with no test after it changes nothing; the result so far, true, stands.
        QTest::newRow("trailing connector") << "CAM_VIDRES=0 AND" << true;
        // Spaces separate tests from connectors, so a test has to be written without them. This
        // one is false although CAM_MODE is 1.
        QTest::newRow("spaces around operator") << "CAM_MODE = 1" << false;
        // Several spaces in a row count as one and do not produce empty tests.
        QTest::newRow("double spaces") << "CAM_VIDRES=0  AND  CAM_MODE=1" << true;
    }

    void conditions()
    {
        QFETCH(QString, condition);
        QFETCH(bool, result);
        auto camera = loaded("rules.xml");
        // Set through the facts because processCondition looks at their current values. The data
        // rows depend on exactly these figures.
        camera->getFact(QStringLiteral("CAM_VIDRES"))->setRawValue(0);
        camera->getFact(QStringLiteral("CAM_EV"))->setRawValue(10);
        camera->getFact(QStringLiteral("CAM_MODE"))->setRawValue(1);
        QCOMPARE(camera->processCondition(condition), result);
    }

    void conditionWarnings()
    {
        auto camera = loaded("rules.xml");
        camera->getFact(QStringLiteral("CAM_VIDRES"))->setRawValue(0);
        {
            // A false AND never looks at the next test.
            WarningLog log;
            // NOPE does not exist and would be warned about if it were looked up, so an empty log
            // proves the early end.
            QVERIFY(!camera->processCondition(QStringLiteral("CAM_VIDRES=1 AND NOPE=1")));
            QVERIFY2(log.lines.isEmpty(), qPrintable(log.lines.join('\n')));
        }
        // A new log, possible only because the one in the block above has ended and put the
        // handler back.
        WarningLog log;
        // The first test is true this time, so NOPE is looked up. An unknown parameter is warned
        // about and counts as false.
        QVERIFY(!camera->processCondition(QStringLiteral("CAM_VIDRES=0 AND NOPE=1")));
        QVERIFY(!log.lines.filter(QStringLiteral("Invalid condition parameter:")).isEmpty());
        // An operator without a value, and below a name without an operator: both are malformed
        // and count as false.
        QVERIFY(!camera->processCondition(QStringLiteral("CAM_VIDRES=")));
        QVERIFY(!camera->processCondition(QStringLiteral("CAM_VIDRES")));
        // The quote at the end of the filter keeps the "Invalid condition parameter:" line out of
        // the count, leaving the two malformed conditions.
        QCOMPARE(log.lines.filter(QStringLiteral("Invalid condition \"")).size(), 2);
    }

    void ranges()
    {
        auto camera = loaded("rules.xml");
        // CAM_VIDFMT carries the ranges, CAM_VIDFPS is the target they narrow, and CAM_VIDRES
        // appears in a range's condition. A change of either the first or the last can alter the
        // target's list.
        Fact* format = camera->getFact(QStringLiteral("CAM_VIDFMT"));
        Fact* fps    = camera->getFact(QStringLiteral("CAM_VIDFPS"));
        Fact* res    = camera->getFact(QStringLiteral("CAM_VIDRES"));
        const QStringList full{ "24 fps", "30 fps", "60 fps" };
        QCOMPARE(fps->enumStrings(), full);

        // A roption outside the target's limits keeps its name but has no value.
        const VntCameraOptionRange* outside = camera->optionRanges().at(0);
        QCOMPARE(outside->condition, QStringLiteral("CAM_VIDRES=5"));
        QCOMPARE(outside->optionNames, (QStringList{ "30 fps", "120 fps" }));
        QCOMPARE(outside->optionTexts, (QStringList{ "30", "120" }));
        // Two names but one value, since 120 has none. The lists can differ in length, so names
        // and values of such a range must not be paired by index without a check.
        QCOMPARE(outside->optionValues, (QVariantList{ 30u }));
        QCOMPARE(camera->optionRanges().size(), 5);   // the range without roptions is not kept

        // Both ranges match with CAM_VIDRES=0: the first in file order wins.
        QSignalSpy enums(fps, &Fact::enumsChanged);
        // The resolution goes first, so that the condition already holds when the format selects
        // its option. The two steps together change the list once, which the count of 1 below
        // confirms.
        res->setRawValue(0);
        format->setRawValue(1);
        QCOMPARE(fps->enumStrings(), (QStringList{ "24 fps", "30 fps" }));
        QCOMPARE(fps->enumValues(), (QVariantList{ 24u, 30u }));
        QCOMPARE(enums.count(), 1);

        // Only the conditional range is about CAM_VIDRES: it no longer holds, so the full list comes back.
        res->setRawValue(1);
        QCOMPARE(fps->enumStrings(), full);
        QCOMPARE(enums.count(), 2);

        // The format's change looks at both: the second matches now.
        format->setRawValue(0);
        // The full list was already in place, so nothing is signalled. enumsChanged stands for a
        // real change of the list, not for a run of the rules.
        QCOMPARE(enums.count(), 2);
        // With CAM_VIDRES at 1 the conditional range fails, so the next range in file order
        // applies and leaves 60 fps alone.
        format->setRawValue(1);
        QCOMPARE(fps->enumStrings(), (QStringList{ "60 fps" }));
        QCOMPARE(enums.count(), 3);

        // No range matches any longer: the full list as written comes back, the value stays.
        fps->setRawValue(24);
        format->setRawValue(0);
        QCOMPARE(fps->enumStrings(), full);
        QCOMPARE(fps->enumValues(), (QVariantList{ 24u, 30u, 60u }));
        QCOMPARE(fps->rawValue().toUInt(), 24u);
        QCOMPARE(enums.count(), 4);
        // Writing the same value again must not signal the list once more.
        format->setRawValue(0);
        QCOMPARE(enums.count(), 4);
    }

    // Changes with update entries read those parameters again 500 ms later, each once.
    void updates()
    {
        auto camera = loaded("rules.xml");
        VntCameraParamIO* ev  = camera->paramIO(QStringLiteral("CAM_EV"));
        VntCameraParamIO* iso = camera->paramIO(QStringLiteral("CAM_ISO"));
        QVERIFY(ev && iso);
        QElapsedTimer clock;
        clock.start();
        // Both changes come well within the delay, so their requests gather in one pending list
        // before any read starts.
        camera->getFact(QStringLiteral("CAM_MODE"))->setRawValue(0);
        camera->getFact(QStringLiteral("CAM_VIDRES"))->setRawValue(1);
        QCOMPARE(camera->pendingUpdates(), (QStringList{ "CAM_EV", "CAM_ISO" }));
        // Being on the pending list is not yet a read; the read timer starts only when the delay
        // has run out.
        QVERIFY(!ev->readTimer().isActive());
        QTRY_VERIFY_WITH_TIMEOUT(camera->pendingUpdates().isEmpty(), kVntWaitMs);
        // Qt's coarse timers may fire up to 5 % early, 25 ms of 500, which the 50 ms of slack
        // covers. The clock started before the changes, so the time for making them can only
        // lengthen the measured span.
        QVERIFY(clock.elapsed() >= VntCameraControl::paramUpdateDelayMsecs - 50);
        QVERIFY(ev->readTimer().isActive());
        QVERIFY(iso->readTimer().isActive());
        QCOMPARE(VntCameraControl::paramUpdateDelayMsecs, 500);

        // The value of a re-read is shown again but does not run the rules.
        Fact* mode = camera->getFact(QStringLiteral("CAM_MODE"));
        // Marks the next value of CAM_MODE as the answer to a read the station asked for. Without
        // this the value below would count as sent unasked and would run the rules.
        camera->paramIO(QStringLiteral("CAM_MODE"))->paramRequest(true);
        QSignalSpy raw(mode, &Fact::rawValueChanged);
        const QStringList before = camera->activeSettings();
        // Type 5 is an unsigned 32-bit number with the low byte first, so these bytes are 1. The
        // mode was 0 before, which means the fact changes while the active list must not.
        camera->handleParamValue(valueOf(QStringLiteral("CAM_MODE"), 5, QByteArray::fromHex("01000000")));
        QCOMPARE(mode->rawValue().toUInt(), 1u);
        QCOMPARE(camera->activeSettings(), before);
        QVERIFY(raw.count() >= 1);
        // A value the camera sends unasked does.
        camera->handleParamValue(valueOf(QStringLiteral("CAM_MODE"), 5, QByteArray::fromHex("00000000")));
        camera->handleParamValue(valueOf(QStringLiteral("CAM_MODE"), 5, QByteArray::fromHex("01000000")));
        QVERIFY(!camera->activeSettings().contains(QStringLiteral("CAM_PHOTORES")));
    }

    // ---- parameter exchange ----------------------------------------------

    void writeAcknowledgements()
    {
        auto camera = loaded("rules.xml");
        Fact*             ev = camera->getFact(QStringLiteral("CAM_EV"));
        VntCameraParamIO* io = camera->paramIO(QStringLiteral("CAM_EV"));
        QCOMPARE(io->writeTimer().interval(), 3000);
        QCOMPARE(io->readTimer().interval(), 3500);
        // Code 6 is a signed 32-bit number, so the acknowledgements below carry four bytes with
        // the low one first.
        QCOMPARE(io->paramType(), uint8_t(6));

        // IN_PROGRESS keeps the write alive without counting.
        ev->setRawValue(3);
        QVERIFY(io->writeTimer().isActive());
        // The third value is the type and the second the result: 0 accepted, 1 value unsupported,
        // 2 failed, 3 in progress.
        camera->handleParamAck(ackOf("CAM_EV", 3, 6, QByteArray::fromHex("03000000")));
        QVERIFY(io->writeTimer().isActive());
        QCOMPARE(io->writeRetries(), 0);

        // ACCEPTED with the camera's own figure puts that figure on the fact.
        camera->handleParamAck(ackOf("CAM_EV", 0, 6, QByteArray::fromHex("04000000")));
        QVERIFY(!io->writeTimer().isActive());
        QCOMPARE(ev->rawValue().toInt(), 4);

        // FAILED, a time-out (sent again), FAILED: the write ends at 3 and the
        // camera's value comes back instead of the refused one.
        ev->setRawValue(7);
        camera->handleParamAck(ackOf("CAM_EV", 2, 6, QByteArray::fromHex("04000000")));
        QCOMPARE(io->writeRetries(), 1);
        // The answer already carries the camera's 4, but the user's 7 stays on the fact as long as
        // there are tries left.
        QCOMPARE(ev->rawValue().toInt(), 7);
        fire(io->writeTimer());
        QCOMPARE(io->writeRetries(), 2);
        QVERIFY(io->writeTimer().isActive());
        camera->handleParamAck(ackOf("CAM_EV", 2, 6, QByteArray::fromHex("04000000")));
        QCOMPARE(io->writeRetries(), 3);
        QVERIFY(!io->writeTimer().isActive());
        QCOMPARE(ev->rawValue().toInt(), 4);

        // Results above 3 restore as well.
        ev->setRawValue(9);
        // Unlike a FAILED answer, a single one of these is enough: the 4 is back at once, with no
        // further tries.
        camera->handleParamAck(ackOf("CAM_EV", 7, 6, QByteArray::fromHex("04000000")));
        QCOMPARE(ev->rawValue().toInt(), 4);

        // No answer: sent 4 times in all, then given up with the user's value kept.
        ev->setRawValue(5);
        // A new value starts the count again from 0, whatever the write before it had used up.
        QCOMPARE(io->writeRetries(), 0);
        for (int i = 1; i <= 3; i++) {
            fire(io->writeTimer());
            QCOMPARE(io->writeRetries(), i);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No response for param set: \"CAM_EV\"")));
        // The first sending plus three repeats make four. This fourth time-out finds the repeats
        // used up, logs the warning and leaves the timer off.
        fire(io->writeTimer());
        QVERIFY(!io->writeTimer().isActive());
        QCOMPARE(ev->rawValue().toInt(), 5);
    }

    // VALUE_UNSUPPORTED puts the camera's value back and the rules see it.
    void unsupportedRestores()
    {
        auto camera = loaded("rules.xml");
        Fact* mode = camera->getFact(QStringLiteral("CAM_MODE"));
        mode->setRawValue(0);
        QVERIFY(!camera->activeSettings().contains(QStringLiteral("CAM_VIDRES")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Param set unsuported: \"CAM_MODE\"")));
        // Mode 0 had excluded CAM_VIDRES; the 1 carried by this answer brings it back. A restored
        // value therefore runs the rules, unlike the answer to a re-read in updates.
        camera->handleParamAck(ackOf("CAM_MODE", 1, 5, QByteArray::fromHex("01000000")));
        QCOMPARE(mode->rawValue().toUInt(), 1u);
        QVERIFY(camera->activeSettings().contains(QStringLiteral("CAM_VIDRES")));
    }

    void reads()
    {
        auto camera = loaded("rules.xml");
        VntCameraParamIO* io = camera->paramIO(QStringLiteral("CAM_ISO"));
        // A parameter that can be read starts as not done, since its value has still to come from
        // the camera.
        QVERIFY(!io->isDone());
        io->paramRequest(true);
        // Three time-outs each repeat the request and leave the timer running; the fourth, after
        // the loop, gives up.
        for (int i = 1; i <= 3; i++) {
            fire(io->readTimer());
            QCOMPARE(io->readRetries(), i);
            QVERIFY(io->readTimer().isActive());
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No response for param request: \"CAM_ISO\"")));
        fire(io->readTimer());
        QVERIFY(!io->readTimer().isActive());
        // Done means that nothing is awaited any more, not that a value arrived: this read got no
        // answer at all.
        QVERIFY(io->isDone());

        // Write-only: done from the start, never read, yet a value is applied.
        VntCameraParamIO* wo = camera->paramIO(QStringLiteral("CAM_WO"));
        QVERIFY(wo->isDone());
        wo->paramRequest(true);
        QVERIFY(!wo->readTimer().isActive());
        // The value comes without a request, and being write-only does not keep it off the fact.
        camera->handleParamValue(valueOf(QStringLiteral("CAM_WO"), 1, QByteArray(1, '\x05')));
        QCOMPARE(camera->getFact(QStringLiteral("CAM_WO"))->rawValue().toUInt(), 5u);

        // A 16-character id comes without a terminating zero and still matches.
        camera->handleParamValue(valueOf(QStringLiteral("CAM_SIXTEENCHARS"), 4, QByteArray::fromHex("F9FF")));
        QCOMPARE(camera->getFact(QStringLiteral("CAM_SIXTEENCHARS"))->rawValue().toInt(), -7);

        // A name the definition does not have is warned about and otherwise passed over, for
        // values and acknowledgements alike.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Received PARAM_EXT_VALUE for unknown param: \"CAM_NONE\"")));
        camera->handleParamValue(valueOf(QStringLiteral("CAM_NONE"), 1, QByteArray(1, '\x05')));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Received PARAM_EXT_ACK for unknown param: \"CAM_NONE\"")));
        camera->handleParamAck(ackOf(QStringLiteral("CAM_NONE"), 0, 1, QByteArray(1, '\x05')));
    }

    // ---- cache names and downloads ---------------------------------------

    void cacheNames()
    {
        QTemporaryDir save;
        const QString folder = save.filePath(QStringLiteral("Parameters"));
        // The folder has to exist before a name is asked for, because a missing one gives an empty
        // name, as the last check here shows.
        QVERIFY(QDir().mkpath(folder));
        // The version is padded to three digits, so 7 becomes 007 while 1005 stays whole. Slashes,
        // backslashes and spaces become underscores, and the long vendor is cut to 32 characters.
        // "../x" turns into the plain name ".._x", but a part that is just "." or ".." yields no
        // name, given here as a null pointer.
        const struct { const char* vendor; const char* model; int version; const char* name; } rows[] = {
            { "AB", "X1", 7, "AB_X1_007.xml" },
            { "AB", "X1", 1005, "AB_X1_1005.xml" },
            { "../x", "X1", 7, ".._x_X1_007.xml" },
            { "My Cam", "A/B\\C", 1, "My_Cam_A_B_C_001.xml" },
            { "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "X1", 7, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345_X1_007.xml" },
            { "..", "X1", 7, nullptr },
            { ".", "X1", 7, nullptr },
            { "AB", "..", 7, nullptr },
        };
        for (const auto& row : rows) {
            const QString name = VntCameraControl::definitionCacheName(folder, QString::fromUtf8(row.vendor),
                                                                       QString::fromUtf8(row.model), row.version);
            QCOMPARE(name, row.name ? folder + QStringLiteral("/") + QLatin1String(row.name) : QString());
        }
        // No folder, no cache file: nothing is written at the root.
        QCOMPARE(VntCameraControl::definitionCacheName(QString(), QStringLiteral("AB"), QStringLiteral("X1"), 7), QString());
        QCOMPARE(VntCameraControl::definitionCacheName(save.filePath(QStringLiteral("missing")), QStringLiteral("AB"),
                                                       QStringLiteral("X1"), 7), QString());
    }

    void downloads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("headers");
        // A regular expression, so ".*" may stand for the address in the message.
        QTest::addColumn<QString>("warning");   // empty: loaded
        QTest::newRow("200") << "/def.xml" << 200 << fixture("rules.xml") << QByteArray() << QString();
        // The body of an error answer must not be taken for a definition; the status decides.
        QTest::newRow("404 with HTML") << "/def.xml" << 404 << QByteArray("<html><body>gone</body></html>") << QByteArray()
                                       << "Camera Definition download error: .* status: 404";
        // The status in the warning is that of the redirect itself, since its target is never
        // opened.
        QTest::newRow("redirect to file:") << "/def.xml" << 302 << QByteArray()
                                           << QByteArray("Location: file:///etc/passwd\r\n")
                                           << "Camera Definition download error: redirect to an unsupported address refused: .* status: 302";
        QTest::newRow("redirect to http") << "/def.xml" << 302 << QByteArray()
                                          << QByteArray("Location: http://127.0.0.1:1/def.xml\r\n")
                                          << "Camera Definition download error: redirect from https to http refused: .* status: 302";
        // One byte over the bound of 1048576, the smallest body that must be refused.
        QTest::newRow("oversize") << "/def.xml" << 200 << QByteArray(VntCameraControl::maxDefinitionBytes + 1, 'x') << QByteArray()
                                  << "Camera Definition download error: download larger than 1048576 bytes refused status: 200";
    }

    void downloads()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, headers);
        QFETCH(QString, warning);
        LoopbackHttpsServer server;
        if (!server.start()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("no loopback HTTPS server: %1").arg(server.error())));
        }
        // The answer and the expected warning have to be in place before the camera exists,
        // because making it with a URI is what starts the download.
        server.setAnswer(path, LoopbackHttpsServer::Answer{ status, body, headers });
        if (!warning.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        }
        auto camera = makeCamera(server.url(path));
        // The spy can be attached after the camera is made, since the outcome arrives only once
        // the event loop runs. The signal comes after a failure as well as after a success.
        QSignalSpy info(camera.get(), &VntCameraControl::infoChanged);
        QVERIFY(info.wait(kVntWaitMs));
        // Exactly one request: a refused redirect is not followed and a failed download is not
        // tried again.
        QCOMPARE(server.requests(), QStringList{ path });
        // After a failed download the camera remains usable as a basic one, without settings from
        // a definition.
        QCOMPARE(camera->isBasic(), !warning.isEmpty());
        if (warning.isEmpty()) {
            QCOMPARE(camera->version(), 7);
        }
    }

    // Servers that would hold the station: a body without a length that goes
    // on far beyond the bound is cut off soon after the bound passes; a
    // server that sends a byte every 2 s is given up once the whole
    // download's time is over.
    void boundedDownloads_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::addColumn<QString>("warning");
        QTest::newRow("100 MB without a length") << true
            << "Camera Definition download error: download larger than 1048576 bytes refused status: 200";
        // The 3000 in this text has to agree with the time that boundedDownloads sets.
        QTest::newRow("a byte every 2 s") << false
            << "Camera Definition download error: download not finished within 3000 ms status: ";
    }

    void boundedDownloads()
    {
        QFETCH(bool, endless);
        QFETCH(QString, warning);
        LoopbackHttpsServer server;
        if (!server.start()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("no loopback HTTPS server: %1").arg(server.error())));
        }
        LoopbackHttpsServer::Answer answer{ 200, endless ? QByteArray() : fixture("rules.xml"), QByteArray() };
        // With no length announced, the size cannot be judged from the headers; the bound has to
        // be applied to the bytes as they come in.
        answer.withoutLength = true;
        if (endless) {
            // A hundred times the bound, so an early end is clearly told apart from a complete
            // transfer.
            answer.streamBytes = 100 * 1024 * 1024;
        } else {
            // Shorter than the 3000 ms limit, so no single pause between bytes reaches it. Only a
            // limit on the download as a whole can end this one.
            answer.trickleMsecs = 2000;
        }
        server.setAnswer(QStringLiteral("/def.xml"), answer);
        // Static, thus shared by the cameras of the whole process, and set before the camera is
        // made because the download starts with it.
        VntCameraControl::setDefinitionWholeTimeout(3000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QElapsedTimer elapsed;
        elapsed.start();
        auto camera = makeCamera(server.url(QStringLiteral("/def.xml")));
        QSignalSpy info(camera.get(), &VntCameraControl::infoChanged);
        // Kept in a variable and checked after the reset below. A QVERIFY at this point would
        // return on failure and leave the short time-out to the tests that follow.
        const bool ended = info.wait(kVntWaitMs);
        VntCameraControl::setDefinitionWholeTimeout(0);
        QVERIFY(ended);
        QVERIFY(camera->isBasic());
        if (endless) {
            // The bound, what the network layer holds unread and the socket
            // buffers of loopback: far below the 100 MB offered.
            QVERIFY2(server.bodyBytesSent() < 16 * 1024 * 1024, qPrintable(QString::number(server.bodyBytesSent())));
        } else {
            // Coarse timers may fire up to 5 % early.
            QVERIFY2(elapsed.elapsed() >= 2850 && elapsed.elapsed() < 3000 + kVntWaitMs, qPrintable(QString::number(elapsed.elapsed())));
            // At a byte every 2 s, about two can go out within 3 s; the third is allowed for
            // timing.
            QVERIFY(server.bodyBytesSent() <= 3);
        }
    }

    // The station's verdict on a file is a warning of its own: a critical
    // line would be shown as the vehicle's message.
    void refusalIsTheStations()
    {
        auto camera = makeCamera();
        WarningLog log;
        QByteArray doctype = fixture("doctype.xml");
        QVERIFY(!camera->loadCameraDefinitionFile(doctype));
        QVERIFY(!log.lines.filter(QStringLiteral("Camera definition file refused:")).isEmpty());
        // WarningLog puts critical lines into lines too, so the check above would also pass for a
        // critical one. Only the empty list here proves that the refusal is a warning.
        QCOMPARE(log.criticalLines, QStringList());
    }

    void refusedUri()
    {
        // The text ends right after "status: " because no request was made and there is no HTTP
        // status. No event loop runs in this test, so the refusal comes while the camera is being
        // made.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Camera Definition download error: unsupported address file:///etc/passwd status: $")));
        auto camera = makeCamera(QStringLiteral("file:///etc/passwd"));
        QVERIFY(camera->isBasic());
    }

    // ---- status ----------------------------------------------------------

    void status()
    {
        auto camera = makeCamera();
        QSignalSpy focus(camera.get(), &VntCameraControl::focusLevelChanged);
        mavlink_camera_settings_t settings{};
        settings.mode_id    = 1;
        // NaN means the camera does not know its focus. It must leave the old level alone and send
        // no signal, while the mode in the same message is still taken over.
        settings.focusLevel = std::nanf("");
        settings.zoomLevel  = 50;
        camera->handleSettings(settings);
        QCOMPARE(camera->cameraMode(), VntCameraControl::CAM_MODE_VIDEO);
        QCOMPARE(focus.count(), 0);
        settings.focusLevel = 12.5f;
        camera->handleSettings(settings);
        QCOMPARE(camera->focusLevel(), 12.5);
        // The 50 sent in both messages does not reach zoomLevel, which still reads -1.
        QCOMPARE(camera->zoomLevel(), -1.0);

        QSignalSpy total(camera.get(), &VntCameraControl::storageTotalChanged);
        mavlink_storage_information_t storage{};
        storage.status             = 1;   // unformatted: only the status moves
        storage.total_capacity     = 1000;
        storage.available_capacity = 500;
        camera->handleStorageInfo(storage);
        QCOMPARE(camera->storageStatus(), VntCameraControl::STORAGE_UNFORMATTED);
        QCOMPARE(camera->storageTotal(), 0u);
        QCOMPARE(total.count(), 0);
        storage.status         = 2;
        storage.total_capacity = 30436.7f;
        camera->handleStorageInfo(storage);
        // The fraction is cut off: 30436.7 gives 30436, where rounding would give 30437.
        QCOMPARE(camera->storageTotal(), 30436u);
        // The same 500 was in the first message too, but counts only now that the status is ready.
        QCOMPARE(camera->storageFree(), 500u);
        QCOMPARE(camera->storageStatus(), VntCameraControl::STORAGE_READY);

        mavlink_battery_status_t battery{};
        battery.battery_remaining = 80;
        camera->handleBatteryStatus(battery);
        // MAVLink uses -1 for a charge that is not known, so the last known figure, 80, is kept.
        battery.battery_remaining = -1;
        camera->handleBatteryStatus(battery);
        QCOMPARE(camera->batteryRemaining(), 80);

        QSignalSpy record(camera.get(), &VntCameraControl::recordTimeChanged);
        QSignalSpy images(camera.get(), &VntCameraControl::imageCountChanged);
        mavlink_camera_capture_status_t capture{};
        // 7 and 5 lie outside the known states and have to come out as undefined, not as a number
        // cast into the enum.
        capture.video_status       = 7;
        capture.image_status       = 5;
        capture.available_capacity = 321.9f;
        capture.image_count        = 3;
        camera->handleCaptureStatus(capture);
        QCOMPARE(camera->videoStatus(), VntCameraControl::VIDEO_CAPTURE_STATUS_UNDEFINED);
        QCOMPARE(camera->photoStatus(), VntCameraControl::PHOTO_CAPTURE_STATUS_UNDEFINED);
        // Storage and capture messages feed the same figure: the 500 from before is replaced by
        // 321.9, cut to 321.
        QCOMPARE(camera->storageFree(), 321u);
        QCOMPARE(record.count(), 0);   // recording_time_ms 0 keeps the time
        QCOMPARE(camera->imageCount(), 3);
        capture = {};                  // a short payload: no image_count
        capture.video_status      = 1;
        capture.image_status      = 0;
        // Sent with a recording time of 0 first, then with 5000, so the time is seen to move only
        // with the second message.
        camera->handleCaptureStatus(capture);
        capture.recording_time_ms = 5000;
        camera->handleCaptureStatus(capture);
        QCOMPARE(camera->recordTime(), 5000u);
        QCOMPARE(camera->videoStatus(), VntCameraControl::VIDEO_CAPTURE_STATUS_RUNNING);
        QCOMPARE(camera->photoStatus(), VntCameraControl::PHOTO_CAPTURE_IDLE);
        QCOMPARE(camera->imageCount(), 0);
        // Three capture messages, three signals, although the last two both carry 0. The count is
        // signalled for every message and not only when it differs.
        QCOMPARE(images.count(), 3);
        QCOMPARE(VntCameraControl::photoFolderName(), QStringLiteral("/Photo"));
    }
};

// Supplies the application object and event loop that the timers and downloads need. The moc
// output below is included here because the Q_OBJECT class is declared in a source file, and it
// has to follow that class.
QTEST_MAIN(CameraDefinitionTest)

#include "CameraDefinitionTest.moc"
