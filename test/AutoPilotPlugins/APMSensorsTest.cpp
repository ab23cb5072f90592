// The ArduPilot sensors page on the real station with a simulated ArduPilot
// copter: the sphere fit and side table of the station-side compass
// calibration, the page's setup-needed tests, the station-side calibration
// run to its offsets (and cancelled, and failing) against the simulated
// vehicle's IMU, the onboard compass calibration with its progress and
// reports, the accelerometer positions, the other vehicle calibrations, the
// text filter, Next, and the page and summary documents.

#include "../Vehicle/VehicleTestFixture.h"

#include "APMCompassCal.h"
#include "APMSensorsComponent.h"
#include "APMSensorsComponentController.h"
#include "Fact.h"
#include "ParameterManager.h"
#include "SetupPageTestSupport.h"
#include "VntPixelChecks.h"
#include "SimulatedImu.h"
#include "SimulatedParameterServer.h"
#include "VehicleLinkManager.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include "VntMavlink.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The list belongs to VntQmlTest and is shared by the tests of this program, so a test that checks
// it clears it just before it creates its page. Otherwise warnings from an earlier row would fail
// a later one.
QStringList& apmQmlWarnings = VntQmlTest::qmlWarnings();
// Messages shown to the operator. init() empties this list before each test row, so a check for
// "not empty" or for last() speaks about the current row alone.
QStringList& apmAppMessages = VntQmlTest::appMessages();

// A status area: collects what the controller appends.
class StatusLogItem : public QQuickItem
{
    Q_OBJECT
public:
    // Kept in the order of arrival. Tests compare the whole list, its last line or its tail, so
    // the order counts as well as the content.
    QStringList lines;
    // The argument is a QVariant because that is the parameter type a QML function shows to the
    // meta-object system, so this item can take the place of a QML text area.
    Q_INVOKABLE void append(const QVariant& text) { lines.append(text.toString()); }
};

struct PageItems {
    StatusLogItem statusLog;
    QQuickItem    progressBar, nextButton, cancelButton, helpText;

    // Has to run before a calibration is started, because it is what gives the controller its log,
    // bar and buttons. It also brings the items into the idle state that the tests measure
    // against.
    void attach(APMSensorsComponentController& controller)
    {
        // The template argument is spelled out because &statusLog is a StatusLogItem*. Without it
        // the variant would carry that type instead of the QQuickItem* that the other four calls
        // deduce from their members.
        controller.setProperty("statusLog", QVariant::fromValue<QQuickItem*>(&statusLog));
        controller.setProperty("progressBar", QVariant::fromValue(&progressBar));
        controller.setProperty("nextButton", QVariant::fromValue(&nextButton));
        controller.setProperty("cancelButton", QVariant::fromValue(&cancelButton));
        controller.setProperty("orientationCalAreaHelpText", QVariant::fromValue(&helpText));
        // A plain QQuickItem has no "value" property, so setProperty adds a dynamic one.
        // progress() reads back the same dynamic property, which makes the item serve as a
        // progress bar without any QML.
        progressBar.setProperty("value", 0.0);
        // Items are enabled by default. Starting both buttons disabled means that a later
        // isEnabled() in a test can only be the controller's doing.
        nextButton.setEnabled(false);
        cancelButton.setEnabled(false);
    }
    double progress() const { return progressBar.property("value").toDouble(); }
};

using ParamTable = QList<QPair<QString, double>>;

// Three compasses (the third absent: device id 0), offsets set, accelerometer calibrated.
ParamTable calibratedCopter()
{
    // The values are chosen to be told apart. Each offset differs in number or sign, so a mixed-up
    // axis or compass shows. The absent third compass has offsets too, so a test can see that they
    // are left alone. COMPASS_CAL_FIT 16 and COMPASS_LEARN 1 are starting values that the
    // calibrations change, and that tests expect to be restored or switched off.
    return {
        { "COMPASS_DEV_ID", 97539 }, { "COMPASS_DEV_ID2", 131874 }, { "COMPASS_DEV_ID3", 0 },
        { "COMPASS_USE", 1 }, { "COMPASS_USE2", 1 }, { "COMPASS_USE3", 1 },
        { "COMPASS_OFS_X", 11 }, { "COMPASS_OFS_Y", -12 }, { "COMPASS_OFS_Z", 13 },
        { "COMPASS_OFS2_X", 21 }, { "COMPASS_OFS2_Y", -22 }, { "COMPASS_OFS2_Z", 23 },
        { "COMPASS_OFS3_X", 31 }, { "COMPASS_OFS3_Y", -32 }, { "COMPASS_OFS3_Z", 33 },
        { "COMPASS_CAL_FIT", 16 }, { "COMPASS_LEARN", 1 },
        { "INS_ACCOFFS_X", 0.01 }, { "INS_ACCOFFS_Y", -0.02 }, { "INS_ACCOFFS_Z", 0.03 },
    };
}

// Decides by name alone whether connectCopter stores a parameter as a 32-bit integer or as a
// float. A parameter newly added to a table is a float unless its name matches here: COMPASS_USE2
// matches through "USE" and COMPASS_EXTERNAL through "EXTERN", while COMPASS_CAL_FIT matches
// nothing and becomes a float.
bool isIntegerParam(const QString& name)
{
    // Matching by substring covers the numbered variants of a name at once. COMPASS_PRIMARY needs
    // its own exact test, because "PRIO" is not part of it.
    return name.contains(QLatin1String("DEV_ID")) || name.contains(QLatin1String("USE")) || name.contains(QLatin1String("EXTERN"))
        || name.contains(QLatin1String("PRIO")) || name.contains(QLatin1String("ORIENT"))
        || name == QLatin1String("COMPASS_AUTO_ROT") || name == QLatin1String("COMPASS_LEARN") || name == QLatin1String("COMPASS_PRIMARY");
}

// params with each of changes put in place of the parameter of its name, or added.
ParamTable withChanges(ParamTable params, const ParamTable& changes)
{
    // params was passed by value, so the caller's table stays as it was and one base table can
    // serve several rows. The search goes through the whole table, and a name that occurred twice
    // would be changed in both places.
    for (const auto& change : changes) {
        bool replaced = false;
        for (auto& param : params) {
            if (param.first == change.first) {
                param.second = change.second;
                replaced = true;
            }
        }
        // Adding matters for parameters that calibratedCopter() leaves out on purpose, such as
        // COMPASS_PRIMARY or COMPASS_PRIO1_ID. Their mere presence changes what the page shows.
        if (!replaced) {
            params.append(change);
        }
    }
    return params;
}

// Gives null both when no item has the name and when the object found is not a visual item, since
// qobject_cast passes null through. Callers check the result with QVERIFY before they use it.
QQuickItem* pageItem(QObject* root, const QString& name)
{
    return qobject_cast<QQuickItem*>(VntQmlTest::findItem(root, name));
}

// An ArduPilot quad (autopilot 3) in ArduPilot's float parameter convention.
bool connectCopter(ConnectedVehicle& c, uint8_t systemId, const ParamTable& params,
                   const std::function<void(SimulatedVehicle*)>& more = {})
{
    // The simulated vehicle is set up completely inside this callback, and its heartbeats start
    // last. By the time the vehicle announces itself, its type, its answers and its parameters are
    // already in place.
    const bool connected = c.connect(systemId, [&](SimulatedVehicle* sim) {
        sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
        sim->setVehicleType(MAV_TYPE_QUADROTOR);
        sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
        sim->setSystemStatus(MAV_STATE_STANDBY);
        // Accept is the general answer. Tests that need a refusal or silence override it for one
        // command, either through the more callback or later on the simulated vehicle.
        sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        c.server = new SimulatedParameterServer(sim);
        // ArduPilot sends an integer parameter as its numeric value in the float field, not as the
        // integer's bytes. A device id such as 131874 survives this exactly, because a float holds
        // whole numbers up to 16777216 without loss.
        c.server->setFloatValuesOnWire(true);
        for (const auto& param : params) {
            if (isIntegerParam(param.first)) {
                c.server->setInt(param.first, MAV_PARAM_TYPE_INT32, qint64(param.second));
            } else {
                c.server->setFloat(param.first, float(param.second));
            }
        }
        // Runs after the defaults, so it can override them, as the pressure test does with the
        // vehicle type. It runs before the heartbeats, so the station does not see the default
        // first.
        if (more) {
            more(sim);
        }
        sim->startHeartbeats(200);
    });
    if (!connected) {
        return false;
    }
    c.parameters = c.vehicle->parameterManager();
    // The parameters may have been loaded while the connection was made. A refresh is asked for
    // only if they were not, and the wait below covers both cases.
    if (!c.parameters->parametersReady()) {
        c.parameters->refreshAllParameters(0);
    }
    ParameterManager* manager = c.parameters;
    // Returns false when the time runs out, so a caller's QVERIFY(connectCopter(...)) fails there
    // and not later at a parameter that is missing. On success the parameters can be read and
    // written straight away.
    return QTest::qWaitFor([manager]() { return manager->parametersReady(); }, kVntWaitMs);
}

double paramValue(ConnectedVehicle& c, const char* name)
{
    return c.parameters->getParameter(-1, QString::fromLatin1(name))->rawValue().toDouble();
}

// The value last written to a parameter as the simulated vehicle stores it.
double serverValue(ConnectedVehicle& c, const char* name)
{
    // Reads the simulated vehicle's own table, not the station's copy. A match therefore shows
    // that a write really reached the vehicle. The write travels over the link, so callers poll
    // this with QTRY_COMPARE.
    const int index = c.server->indexOf(QString::fromLatin1(name));
    // NaN for an unknown name, because a zero would look like a real value: several tests wait for
    // an offset to become 0.0 and would pass on a misspelt name.
    if (index < 0) {
        return std::nan("");
    }
    const SimulatedParameterServer::Parameter& parameter = c.server->parameters().at(index);
    // The server keeps a value as raw bytes together with its MAVLink type, so the type decides
    // how the bytes are read. Copying with memcpy avoids reading a byte array through a float
    // pointer, which the language does not allow.
    if (parameter.mavType == MAV_PARAM_TYPE_REAL32) {
        float value;
        std::memcpy(&value, parameter.bytes, sizeof(value));
        return value;
    }
    // Only the first byte counts for this type. The cast to a signed type keeps negative values
    // negative.
    if (parameter.mavType == MAV_PARAM_TYPE_INT8) {
        return double(static_cast<int8_t>(parameter.bytes[0]));
    }
    // What is left is read as a 32-bit integer, which is the type connectCopter gives to its
    // integer parameters.
    int32_t value;
    std::memcpy(&value, parameter.bytes, sizeof(value));
    return value;
}

// Decodes each COMMAND_LONG the simulated vehicle has kept and returns those with the given
// command number, in the order they were kept. Tests call clearReceived() first, so that counts
// and first() refer to the action under test and not to the traffic of connecting.
QList<mavlink_command_long_t> commandsOf(SimulatedVehicle* sim, int command)
{
    QList<mavlink_command_long_t> result;
    for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t decoded;
        mavlink_msg_command_long_decode(&message, &decoded);
        if (decoded.command == command) {
            result.append(decoded);
        }
    }
    return result;
}

// The counterpart of commandsOf for data stream requests. Tests use first() for the rate asked for
// at the start of a run and last() for the rate in force after it.
QList<mavlink_request_data_stream_t> streamRequestsOf(SimulatedVehicle* sim, int stream)
{
    QList<mavlink_request_data_stream_t> result;
    for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM)) {
        mavlink_request_data_stream_t decoded;
        mavlink_msg_request_data_stream_decode(&message, &decoded);
        if (decoded.req_stream_id == stream) {
            result.append(decoded);
        }
    }
    return result;
}

// Points on a sphere, spread by a golden-angle spiral.
void spherePoints(float cx, float cy, float cz, float radius, unsigned count, float* x, float* y, float* z)
{
    // Equal steps in height cut the sphere into bands of equal area, and the golden angle turns
    // each point away from the one before, so the points cover the sphere evenly. A count of 0
    // writes nothing. The three arrays must hold at least count values.
    for (unsigned i = 0; i < count; i++) {
        // The added 0.5 takes the middle of each band and keeps the points off the poles. With 240
        // points h runs from 0.9958 down to -0.9958, so the square root in the next line gets a
        // positive number.
        const float h = 1.0f - 2.0f * (float(i) + 0.5f) / float(count);
        const float r = std::sqrt(1.0f - h * h);
        // The golden angle in radians, about 137.5 degrees. It is not a simple fraction of a full
        // turn, so the points do not line up in columns.
        const float phi = float(i) * 2.39996323f;
        x[i] = cx + radius * r * std::cos(phi);
        y[i] = cy + radius * r * std::sin(phi);
        z[i] = cz + radius * h;
    }
}

// Walks the simulated vehicle through the six sides as the station asks:
// each "side done" moves it to the next side in the order given.
class SideWalker : public QObject
{
public:
    // Build the walker before the calibration starts. It sets the first side at once and must
    // already be listening when the first text is sent. The order needs at least one side, since
    // takeFirst() may not be called on an empty list.
    SideWalker(APMCompassCal& cal, SimulatedImu& imu, QList<SimulatedImu::Attitude> order)
        : _imu(imu), _order(std::move(order))
    {
        // Taken from _order and not from the parameter, whose content has just been moved away.
        _imu.setAttitude(_order.takeFirst());
        connect(&cal, &APMCompassCal::vehicleTextMessage, this, [this](int, int, int, const QString& text) {
            texts.append(text);
            // Advances on a text such as "[cal] back side done, rotate to a different side".
            // Comparing with lastSideDone keeps a repeated line for the same side from using up
            // two entries of the order. Once the order is used up, the vehicle stays on its last
            // side.
            if (text.startsWith(QLatin1String("[cal] ")) && text.endsWith(QLatin1String(" side done, rotate to a different side"))
                    && !_order.isEmpty() && lastSideDone != text) {
                lastSideDone = text;
                _imu.setAttitude(_order.takeFirst());
            }
        });
    }
    // Holds each text the calibration sends, not only those that move the vehicle, so a test can
    // check the wording and the order of a whole run afterwards.
    QStringList texts;
    QString     lastSideDone;

private:
    // A reference, so the SimulatedImu has to outlive the walker. The tests declare the imu first,
    // which gives that order.
    SimulatedImu&                  _imu;
    QList<SimulatedImu::Attitude>  _order;
};

// A short run: 40 samples over 0.8 s per side, 0.15 s of stillness.
APMCompassCalTiming shortTiming()
{
    // Fields not set here keep the defaults of APMCompassCalTiming. For 40 samples in 800000
    // microseconds, one sample falls every 20 ms.
    APMCompassCalTiming timing;
    timing.microsecondsPerSide     = 800000;
    timing.stillMsecs              = 150;
    // Much longer than a side takes in these runs, so a slow machine does not end one early. Tests
    // about the timeout itself put a smaller value in its place.
    timing.orientationTimeoutMsecs = 30000;
    return timing;
}

// Records the controller's calibrationComplete signals as a QSignalSpy does
// (one argument list per signal). Qt 5's QSignalSpy reads each argument's
// metatype id as a QMetaType::Type, an enum that ids above 2047 do not fit;
// this test program registers more types than that, so the spy's read is
// undefined behaviour (reported by the sanitizer build).
class CompletionSpy : public QList<QVariantList>
{
public:
    explicit CompletionSpy(APMSensorsComponentController* controller)
    {
        // _context is the receiver, so the connection ends when it is destroyed. Members are
        // destroyed before the base class, which means no signal can reach append() once the list
        // itself is being torn down.
        QObject::connect(controller, &APMSensorsComponentController::calibrationComplete, &_context,
                         [this](APMSensorsComponentController::CalType_t calType) {
                             // Stored in the shape QSignalSpy uses, so tests read the type with
                             // first().at(0).value<CalType_t>() and the number of completions with
                             // count().
                             append(QVariantList{ QVariant::fromValue(calType) });
                         });
    }

private:
    QObject _context;   // ends the connection with the recorder
};

} // namespace

// Lets a ParamTable travel in a QVariant, which QTest needs for addColumn and QFETCH. The macro
// has to stand at global scope, so it comes after the unnamed namespace. The alias also hides the
// comma of the pair type, which the preprocessor would take for a second macro argument.
Q_DECLARE_METATYPE(ParamTable)

class APMSensorsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. The message type is registered by name because Qt needs
    // that to carry it through a queued connection. Console capture and the user interface have to
    // be up before a test creates a page or reads messages.
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        // Turns off the debug output of the two metadata categories, which would otherwise fill
        // the test log each time a vehicle connects.
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        VntQmlTest::startCollecting();
    }

    void cleanupTestCase()
    {
        // Undone in the reverse order of initTestCase: first the collecting of warnings, then the
        // console capture.
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    // QTest calls this before each row of each test. Only the operator messages are cleared here;
    // the tests that look at QML warnings clear those themselves, right before they load a page.
    void init()
    {
        apmAppMessages.clear();
    }

    //-------------------------------------------------------------------------
    // Station-side calibration: tables

    void sphereFit_data()
    {
        // The rows vary the centre, the radius and the number of points. 240 points equal six
        // sides of 40 samples, the most that a full calibration run collects. The last row tries
        // the amount of a single side, though spread over the whole sphere.
        QTest::addColumn<float>("cx");
        QTest::addColumn<float>("cy");
        QTest::addColumn<float>("cz");
        QTest::addColumn<float>("radius");
        QTest::addColumn<int>("count");
        QTest::newRow("origin")          << 0.0f   << 0.0f   << 0.0f  << 400.0f << 240;
        QTest::newRow("offset")          << 10.0f  << -20.0f << 5.0f  << 300.0f << 240;
        QTest::newRow("large offset")    << -150.0f << 80.0f << 220.0f << 500.0f << 240;
        QTest::newRow("few samples")     << 40.0f  << 30.0f  << -60.0f << 350.0f << 40;
    }

    void sphereFit()
    {
        QFETCH(float, cx);
        QFETCH(float, cy);
        QFETCH(float, cz);
        QFETCH(float, radius);
        QFETCH(int, count);
        std::vector<float> x(count), y(count), z(count);
        spherePoints(cx, cy, cz, radius, unsigned(count), x.data(), y.data(), z.data());
        // In the row "origin" these zeros would already pass for a correct centre. The radius
        // check still catches a fit that writes nothing, because 0 is far from 400.
        float fx = 0, fy = 0, fz = 0, fr = 0;
        CalWorkerThread::sphereFitLeastSquares(x.data(), y.data(), z.data(), unsigned(count), 100, 0.0f, &fx, &fy, &fz, &fr);
        // Each axis may be off by less than 2 units, and the radius by less than 2 percent, which
        // is 6 units for a radius of 300. The points carry no noise, so a larger error comes from
        // the fit itself.
        QVERIFY2(std::fabs(fx - cx) < 2 && std::fabs(fy - cy) < 2 && std::fabs(fz - cz) < 2,
                 qPrintable(QStringLiteral("centre %1 %2 %3").arg(fx).arg(fy).arg(fz)));
        QVERIFY2(std::fabs(fr - radius) < 0.02f * radius, qPrintable(QString::number(fr)));
    }

    // With a count of 0 the fit must not read the arrays, which is why null pointers can be
    // passed. A NaN in the centre tells the caller that there is no result; a centre of 0, 0, 0
    // would look like a compass without any offset.
    void sphereFitWithoutSamplesIsNaN()
    {
        float fx = 0, fy = 0, fz = 0, fr = 0;
        CalWorkerThread::sphereFitLeastSquares(nullptr, nullptr, nullptr, 0, 100, 0.0f, &fx, &fy, &fz, &fr);
        QVERIFY(std::isnan(fx) || std::isnan(fy) || std::isnan(fz));
    }

    void sides_data()
    {
        // The rows fix the limits of the side test. One axis must exceed 800 in size and the other
        // two must stay below 200: 801 with 199 and -199 is still "back", while 800 alone or 200
        // across is an error. The sign of the long axis picks between two opposite sides.
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("z");
        QTest::addColumn<QString>("side");
        QTest::newRow("back")          << 1000  << 0     << 0     << "back";
        QTest::newRow("front")         << -1000 << 0     << 0     << "front";
        QTest::newRow("left")          << 0     << 1000  << 0     << "left";
        QTest::newRow("right")         << 0     << -1000 << 0     << "right";
        QTest::newRow("up")            << 0     << 0     << 1000  << "up";
        QTest::newRow("down")          << 0     << 0     << -1000 << "down";
        QTest::newRow("801 counts")    << 801   << 199   << -199  << "back";
        QTest::newRow("800 is not")    << 800   << 0     << 0     << "error";
        QTest::newRow("200 across")    << 1000  << 200   << 0     << "error";
        QTest::newRow("-200 across")   << 0     << 0     << -1000 << "down";
        // Held halfway between two sides, no axis passes 800. The answer is an error and not the
        // nearer side, so that samples are not credited to a side the vehicle is not on.
        QTest::newRow("tilted")        << 700   << 700   << 0     << "error";
        // All zeros is what a vehicle that sends no RAW_IMU looks like.
        // stationSideInvalidOrientation relies on this answer.
        QTest::newRow("nothing")       << 0     << 0     << 0     << "error";
    }

    void sides()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, z);
        QFETCH(QString, side);
        // Goes through sideName so that one comparison checks both the side found and the word
        // used for it. The same words appear in the texts that the operator reads.
        QCOMPARE(CalWorkerThread::sideName(CalWorkerThread::sideFromAcceleration(x, y, z)), side);
    }

    void compassParameterNames()
    {
        // The first index is the compass, counted from 0, and the second the parameter: X comes at
        // 0 and the device id at 3. The first compass has no number in its parameter names, so
        // index 1 leads to OFS2.
        QCOMPARE(QString::fromLatin1(APMCompassCal::compassParamNames[1][0]), QStringLiteral("COMPASS_OFS2_X"));
        QCOMPARE(QString::fromLatin1(APMCompassCal::compassParamNames[2][3]), QStringLiteral("COMPASS_DEV_ID3"));
        // The ids that MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS expects for the three compasses. They
        // jump from 2 to 5 because the command uses the numbers between for other kinds of sensor,
        // so an id cannot be computed by adding the compass index.
        QCOMPARE(APMCompassCal::sensorId(0), 2);
        QCOMPARE(APMCompassCal::sensorId(1), 5);
        QCOMPARE(APMCompassCal::sensorId(2), 6);
    }

    //-------------------------------------------------------------------------
    // Setup complete

    void setupNeeded_data()
    {
        // The rows show that the two tests follow different rules. The accelerometer needs setup
        // only when all three offsets are 0. A compass needs it as soon as one of its offsets is
        // 0, but only if it is in use and has a device id other than 0.
        QTest::addColumn<ParamTable>("changes");
        QTest::addColumn<bool>("compassNeeded");
        QTest::addColumn<bool>("accelNeeded");
        QTest::newRow("calibrated")            << ParamTable{} << false << false;
        QTest::newRow("accel all zero")        << ParamTable{ { "INS_ACCOFFS_X", 0 }, { "INS_ACCOFFS_Y", 0 }, { "INS_ACCOFFS_Z", 0 } } << false << true;
        QTest::newRow("accel one zero")        << ParamTable{ { "INS_ACCOFFS_X", 0 } } << false << false;
        QTest::newRow("used compass one zero") << ParamTable{ { "COMPASS_OFS2_Y", 0 } } << true << false;
        QTest::newRow("unused compass zero")   << ParamTable{ { "COMPASS_USE2", 0 }, { "COMPASS_OFS2_Y", 0 } } << false << false;
        QTest::newRow("absent compass zero")   << ParamTable{ { "COMPASS_OFS3_X", 0 } } << false << false;
        // A negative id still means that a compass is there. The test for absence is "equal to 0",
        // not "not greater than 0", so here the zero offset of the third compass counts.
        QTest::newRow("negative device id")    << ParamTable{ { "COMPASS_DEV_ID3", -5 }, { "COMPASS_OFS3_X", 0 } } << true << false;
    }

    void setupNeeded()
    {
        QFETCH(ParamTable, changes);
        QFETCH(bool, compassNeeded);
        QFETCH(bool, accelNeeded);
        ParamTable params = calibratedCopter();
        // Replaces values only. A name that calibratedCopter() does not contain would be dropped
        // silently, so a new row with such a name needs withChanges() instead.
        for (const auto& change : changes) {
            for (auto& param : params) {
                if (param.first == change.first) {
                    param.second = change.second;
                }
            }
        }
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 81, params));
        APMSensorsComponent component(c.vehicle, c.vehicle->autopilot());
        QCOMPARE(component.compassSetupNeeded(), compassNeeded);
        QCOMPARE(component.accelSetupNeeded(), accelNeeded);
        // Setup is complete only when neither sensor needs it, so this value is derived from the
        // two columns and has no column of its own.
        QCOMPARE(component.setupComplete(), !compassNeeded && !accelNeeded);

        // The controller answers the same without the page's component.
        APMSensorsComponentController controller;
        QCOMPARE(controller.property("compassSetupNeeded").toBool(), compassNeeded);
        QCOMPARE(controller.property("accelSetupNeeded").toBool(), accelNeeded);
    }

    // Pins what the rest of the station sees of this component: its texts, its resource paths, and
    // the list of parameters that make it look at its state again.
    void componentContract()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 82, calibratedCopter()));
        APMSensorsComponent component(c.vehicle, c.vehicle->autopilot());
        QCOMPARE(component.name(), QStringLiteral("Sensors"));
        QCOMPARE(component.description(), QStringLiteral("Sensors Setup is used to calibrate the sensors within your vehicle."));
        QCOMPARE(component.iconResource(), QStringLiteral("/qmlimages/SensorsComponentIcon.png"));
        QCOMPARE(component.setupSource(), QUrl(QStringLiteral("qrc:/qml/APMSensorsComponent.qml")));
        QCOMPARE(component.summaryQmlSource(), QUrl(QStringLiteral("qrc:/qml/APMSensorsComponentSummary.qml")));
        QVERIFY(component.requiresSetup());
        QVERIFY(!component.allowSetupWhileArmed());
        QVERIFY(!component.allowSetupWhileFlying());
        // The order is part of the comparison. A parameter missing from this list would leave the
        // page showing an old state after that parameter changed, since the list is what triggers
        // a new look.
        QCOMPARE(component.setupCompleteChangedTriggerList(), QStringList({
            "COMPASS_DEV_ID", "COMPASS_DEV_ID2", "COMPASS_DEV_ID3", "COMPASS_USE", "COMPASS_USE2", "COMPASS_USE3",
            "COMPASS_OFS_X", "COMPASS_OFS_Y", "COMPASS_OFS_Z", "COMPASS_OFS2_X", "COMPASS_OFS2_Y", "COMPASS_OFS2_Z",
            "COMPASS_OFS3_X", "COMPASS_OFS3_Y", "COMPASS_OFS3_Z", "INS_ACCOFFS_X", "INS_ACCOFFS_Y", "INS_ACCOFFS_Z" }));

        // A changed offset re-announces the state.
        component.setupTriggerSignals();
        // The spy is attached after setupTriggerSignals(), so that only the announcement caused by
        // the parameter change below is meant.
        QSignalSpy changed(&component, &VehicleComponent::setupCompleteChanged);
        // One zero offset on a used and present compass is enough to need setup, as in the
        // setupNeeded rows, so the signal has to carry false.
        c.parameters->getParameter(-1, QStringLiteral("COMPASS_OFS_X"))->setRawValue(0.0);
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toBool(), false);
    }

    //-------------------------------------------------------------------------
    // Station-side compass calibration against the simulated vehicle

    void stationSideCalibration()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 83, calibratedCopter()));
        SimulatedImu imu(c.sim.get());
        // The controller first sends MAV_CMD_DO_CANCEL_MAG_CAL to find out whether the vehicle can
        // calibrate by itself. A refusal is what leads it to the station-side run; with the usual
        // Accept it would start the onboard calibration.
        imu.denyOnboardCompassCalibration();
        // Arguments are the compass, the centre of its sphere and the radius. The two compasses
        // get clearly different spheres, so results sent to the wrong compass would fail the
        // offset check at the end.
        imu.setMagSphere(0, 120, -80, 40, 420);
        imu.setMagSphere(1, -30, 60, -90, 380);
        imu.start(20);

        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        // Set before calibrateCompass(), so the run starts with the short times.
        controller.compassCal().setTiming(shortTiming());
        CompletionSpy complete(&controller);
        QSignalSpy buttons(&controller, &APMSensorsComponentController::setAllCalButtonsEnabled);
        // The same order as in the "pending" text checked below. The progress checks depend on it
        // as well: back is the first side and right is the fourth.
        SideWalker walker(controller.compassCal(), imu,
                          { SimulatedImu::Back, SimulatedImu::Front, SimulatedImu::Left, SimulatedImu::Right,
                            SimulatedImu::Up, SimulatedImu::Down });
        // Drops the traffic of the connection, so the counts below start from zero.
        c.sim->clearReceived();

        controller.calibrateCompass();
        // The probe, refused: the station calibrates, in the running state.
        QTRY_COMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeOffboardCompass);
        QCOMPARE(commandsOf(c.sim.get(), MAV_CMD_DO_CANCEL_MAG_CAL).count(), 1);
        QVERIFY(items.cancelButton.isEnabled());
        // Exactly one signal, carrying false: the page's buttons are locked once when the run
        // starts and not again when the refused probe turns into a station-side run.
        QCOMPARE(buttons.count(), 1);
        QCOMPARE(buttons.first().at(0).toBool(), false);

        // Raw sensors at 10 Hz; the present compasses zeroed, the absent one untouched.
        QTRY_VERIFY(!streamRequestsOf(c.sim.get(), MAV_DATA_STREAM_RAW_SENSORS).isEmpty());
        QCOMPARE(int(streamRequestsOf(c.sim.get(), MAV_DATA_STREAM_RAW_SENSORS).first().req_message_rate), 10);
        // The offsets must be zero while sampling. Otherwise the vehicle would already have them
        // applied to its readings, and the fitted centre would be only what is left over.
        QTRY_COMPARE(serverValue(c, "COMPASS_OFS_X"), 0.0);
        QTRY_COMPARE(serverValue(c, "COMPASS_OFS2_Z"), 0.0);
        // Counts write requests and not values, because a write of the same value would not show
        // in the table.
        QCOMPARE(c.server->setRequests(QStringLiteral("COMPASS_OFS3_X")), 0);

        // Six sides of sampling, each with its wait for stillness, take longer than the usual
        // limit of QTRY_COMPARE. This limit ends only a run that hangs.
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
        QCOMPARE(complete.first().at(0).value<APMSensorsComponentController::CalType_t>(),
                 APMSensorsComponentController::CalTypeOffboardCompass);
        QCOMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeNone);
        QVERIFY(!items.cancelButton.isEnabled());
        QCOMPARE(items.progress(), 1.0);

        // The texts, in the order the operator reads them.
        const QStringList& texts = walker.texts;
        QCOMPARE(texts.first(), QStringLiteral("[cal] calibration started: mag"));
        QVERIFY(texts.contains(QStringLiteral("[cal] pending: back front left right up down")));
        QVERIFY(texts.contains(QStringLiteral("[cal] pending: front left right up down")));
        QVERIFY(texts.contains(QStringLiteral("[cal] back orientation detected")));
        QVERIFY(texts.contains(QStringLiteral("[cal] Continue rotation for 10 seconds")));
        // Progress within a side: the first side runs 0..16, the fourth 50..66.
        const auto sideProgress = [&texts](const QString& side) {
            QList<int> values;
            const QString prefix = QStringLiteral("[cal] %1 side calibration: progress <").arg(side);
            for (const QString& text : texts) {
                if (text.startsWith(prefix)) {
                    values.append(text.mid(prefix.size()).chopped(1).toInt());
                }
            }
            return values;
        };
        // Each of the six sides has a sixth of 100, about 16.67. The first side therefore goes
        // from 0 to 16, and the fourth starts at 3 x 16.67 = 50 and ends at 66.
        const QList<int> back = sideProgress(QStringLiteral("back"));
        const QList<int> right = sideProgress(QStringLiteral("right"));
        // How many samples a side gets depends on the machine's timing (the
        // window is fixed), never more than 40; the values stay in the side's band.
        QVERIFY(!back.isEmpty() && back.count() <= 40);
        QCOMPARE(back.first(), 0);
        QVERIFY(std::is_sorted(back.cbegin(), back.cend()) && back.last() <= 16);
        QVERIFY(!right.isEmpty() && right.count() <= 40);
        QCOMPARE(right.first(), 50);
        QVERIFY(std::is_sorted(right.cbegin(), right.cend()) && right.last() <= 66);
        // The closing 100 is expected exactly twice. The smaller steps below only have to be
        // present.
        QCOMPARE(texts.count(QStringLiteral("[cal] progress <100>")), 2);
        // The totals after each of the first five sides, cut to whole numbers: 100/6 gives 16,
        // 200/6 gives 33, 300/6 gives 50, 400/6 gives 66 and 500/6 gives 83.
        for (const char* step : { "16", "33", "50", "66", "83" }) {
            QVERIFY2(texts.contains(QStringLiteral("[cal] progress <%1>").arg(QLatin1String(step))), step);
        }
        QCOMPARE(texts.last(), QStringLiteral("[cal] calibration done: mag"));
        // The same lines reach the status log.
        QVERIFY(items.statusLog.lines.contains(QStringLiteral("[cal] calibration done: mag")));

        // The negated centres go to the vehicle as sensor offsets, compass 0 as 2, compass 1 as 5.
        QTRY_COMPARE(commandsOf(c.sim.get(), MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS).count(), 2);
        const QList<mavlink_command_long_t> offsets = commandsOf(c.sim.get(), MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS);
        // The offset is what the vehicle adds to a reading, so it is the centre with its sign
        // turned. The sphere at 120, -80, 40 has to give -120, 80, -40.
        const struct { float id, x, y, z; } expected[2] = { { 2, -120, 80, -40 }, { 5, 30, -60, 90 } };
        for (int i = 0; i < 2; i++) {
            QCOMPARE(offsets[i].param1, expected[i].id);
            // The tolerance of 8 leaves room for readings that are whole numbers and for a varying
            // number of samples per side, yet it is far smaller than the distance between the two
            // compasses' results.
            QVERIFY2(std::fabs(offsets[i].param2 - expected[i].x) < 8 && std::fabs(offsets[i].param3 - expected[i].y) < 8
                         && std::fabs(offsets[i].param4 - expected[i].z) < 8,
                     qPrintable(QStringLiteral("%1 %2 %3").arg(offsets[i].param2).arg(offsets[i].param3).arg(offsets[i].param4)));
            QCOMPARE(offsets[i].param5, 0.0f);
            QCOMPARE(offsets[i].target_component, uint8_t(1));
        }
        // Builds the expected text from the very floats the vehicle received, widened to double
        // and printed with the same format. This ties what the operator reads to what was sent,
        // without guessing digits.
        QVERIFY(texts.contains(QStringLiteral("[cal] mag #0 off: x:%1 y:%2 z:%3")
                                   .arg(double(offsets[0].param2), 0, 'g').arg(double(offsets[0].param3), 0, 'g')
                                   .arg(double(offsets[0].param4), 0, 'g')));
        // Success: learning off.
        QTRY_COMPARE(serverValue(c, "COMPASS_LEARN"), 0.0);
        imu.stop();
    }

    void stationSideSideAlreadyDone()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 84, calibratedCopter()));
        SimulatedImu imu(c.sim.get());
        imu.start(20);
        // Uses APMCompassCal directly, without a controller. There is no probe, so the onboard
        // calibration does not have to be refused first.
        APMCompassCal cal;
        cal.setVehicle(c.vehicle);
        cal.setTiming(shortTiming());
        // The vehicle stays on its back after the first side.
        SideWalker walker(cal, imu, { SimulatedImu::Back, SimulatedImu::Back });
        QSignalSpy ended(&cal, &APMCompassCal::calibrationEnded);
        cal.startCalibration();
        QTRY_VERIFY(walker.texts.contains(QStringLiteral("rotate to a pending side")));
        QVERIFY(walker.texts.contains(QStringLiteral("back side already completed")));
        // Once only. When the side is found again it is recognised as completed, so it is not
        // announced and sampled a second time.
        QCOMPARE(walker.texts.count(QStringLiteral("[cal] back orientation detected")), 1);
        cal.cancelCalibration();
        // The cancel is only a request. The run ends a little later and says so by this signal,
        // once, with the reason as its argument.
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toInt(), int(CalWorkerThread::CalCancelled));
        imu.stop();
    }

    // A cancel puts the saved offsets back and lowers the raw-sensor stream.
    void stationSideCancelRestoresOffsets()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 85, calibratedCopter()));
        SimulatedImu imu(c.sim.get());
        imu.denyOnboardCompassCalibration();
        // A moving vehicle is not taken to be on any side. The run stays in its search for a side,
        // so the cancel always meets it at the same stage.
        imu.setAttitude(SimulatedImu::Moving);
        imu.start(20);
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        controller.compassCal().setTiming(shortTiming());
        QSignalSpy reset(&controller, &APMSensorsComponentController::resetStatusTextArea);
        QSignalSpy waiting(&controller, &APMSensorsComponentController::waitingForCancelChanged);

        controller.calibrateCompass();
        QTRY_COMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeOffboardCompass);
        // Waits for the zeros to arrive first. Without this, the saved values found at the end
        // could simply be values that had not been touched.
        QTRY_COMPARE(serverValue(c, "COMPASS_OFS_X"), 0.0);
        QTRY_COMPARE(serverValue(c, "COMPASS_OFS2_Y"), 0.0);
        c.sim->clearReceived();

        controller.cancelCalibration();
        // True right after the call, because the worker needs a moment to stop and put the offsets
        // back. The page stays in the waiting state until the run has reported its end.
        QVERIFY(controller.waitingForCancel());
        QTRY_COMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeNone);
        QVERIFY(!controller.waitingForCancel());
        QCOMPARE(reset.count(), 1);
        // At least two changes, one when the waiting starts and one when it ends.
        QVERIFY(waiting.count() >= 2);
        QVERIFY(items.statusLog.lines.contains(QStringLiteral("[cal] calibration cancelled")));
        QTRY_COMPARE(serverValue(c, "COMPASS_OFS_X"), 11.0);
        QTRY_COMPARE(serverValue(c, "COMPASS_OFS_Y"), -12.0);
        QTRY_COMPARE(serverValue(c, "COMPASS_OFS2_Z"), 23.0);
        // The absent compass was not zeroed, so there is nothing to put back and no write to it.
        QCOMPARE(c.server->setRequests(QStringLiteral("COMPASS_OFS3_X")), 0);
        // The vehicle's repeated requests end with the lowered rate.
        const auto lastRate = [&c]() {
            const QList<mavlink_request_data_stream_t> requests = streamRequestsOf(c.sim.get(), MAV_DATA_STREAM_RAW_SENSORS);
            return requests.isEmpty() ? -1 : int(requests.last().req_message_rate);
        };
        QTRY_VERIFY(lastRate() != -1);
        // Gives the repeated requests time to run out. Checked earlier, last() could be followed
        // by another request, and the test would say nothing about the rate that finally holds.
        QTest::qWait(3000);
        QTRY_COMPARE(lastRate(), 2);
        // A cancelled run must not send offsets, not even for the sides it had finished.
        QVERIFY(commandsOf(c.sim.get(), MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS).isEmpty());
        imu.stop();
    }

    // Nobody holds the vehicle still: the run gives up and the offsets come back.
    void stationSideTimeoutRestoresOffsets()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 86, calibratedCopter()));
        SimulatedImu imu(c.sim.get());
        imu.denyOnboardCompassCalibration();
        imu.setAttitude(SimulatedImu::Moving);
        imu.start(20);
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        APMCompassCalTiming timing = shortTiming();
        // Shorter than the wait of the QTRY macros, so the run gives up while the test is still
        // watching. With the 30 seconds of shortTiming() the check for CalTypeNone would fail
        // first.
        timing.orientationTimeoutMsecs = 1500;
        controller.compassCal().setTiming(timing);
        CompletionSpy complete(&controller);

        controller.calibrateCompass();
        QTRY_COMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeOffboardCompass);
        QTRY_COMPARE(serverValue(c, "COMPASS_OFS_X"), 0.0);
        QTRY_COMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeNone);
        // The text shows whole seconds: 1500 ms divided by 1000 is cut to 1. The stillness test
        // sets 2000 ms and therefore expects "2 seconds".
        QVERIFY(items.statusLog.lines.contains(QStringLiteral("[cal] ERROR: no still side detected for 1 seconds")));
        // calibrationComplete stands for success only. A failure shows in the type going back to
        // none, in the log and in the message to the operator.
        QCOMPARE(complete.count(), 0);
        QTRY_VERIFY(!apmAppMessages.isEmpty());
        QVERIFY(apmAppMessages.last().contains(QStringLiteral("Calibration failed. Calibration log will be displayed.")));
        // Giving up has to restore the saved offsets just as a cancel does. Otherwise the vehicle
        // would be left with the zeros written at the start.
        QTRY_COMPARE(serverValue(c, "COMPASS_OFS_X"), 11.0);
        QTRY_COMPARE(serverValue(c, "COMPASS_OFS2_X"), 21.0);
        imu.stop();
    }

    // A side counts as still while no accelerometer axis moves by 100 raw
    // units or more from one sample to the next.
    void stationSideStillnessLimit_data()
    {
        // The two rows stand on either side of the limit, so a change from "less than 100" to "at
        // most 100" would fail the second one.
        QTest::addColumn<int>("tremor");
        QTest::addColumn<bool>("still");
        QTest::newRow("99: still") << 99 << true;
        QTest::newRow("100: moving") << 100 << false;
    }

    void stationSideStillnessLimit()
    {
        QFETCH(int, tremor);
        QFETCH(bool, still);
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 88, calibratedCopter()));
        SimulatedImu imu(c.sim.get());
        imu.setAttitude(SimulatedImu::Down);
        // The side itself is valid in both rows. Only the tremor decides whether the run detects
        // it.
        imu.setTremor(int16_t(tremor));
        imu.start(20);
        APMCompassCal cal;
        cal.setVehicle(c.vehicle);
        APMCompassCalTiming timing = shortTiming();
        timing.orientationTimeoutMsecs = 2000;
        cal.setTiming(timing);
        QStringList texts;
        connect(&cal, &APMCompassCal::vehicleTextMessage, this, [&texts](int, int, int, const QString& text) { texts.append(text); });
        cal.startCalibration();
        const QString detected = QStringLiteral("[cal] down orientation detected");
        const QString gaveUp   = QStringLiteral("[cal] ERROR: no still side detected for 2 seconds");
        // Waits for whichever of the two outcomes comes first, so neither row has to sit through a
        // fixed delay. The two checks below then demand that it was the expected one and that the
        // other did not happen.
        QTRY_VERIFY_WITH_TIMEOUT(texts.contains(detected) || texts.contains(gaveUp), 30000);
        QCOMPARE(texts.contains(detected), still);
        QCOMPARE(texts.contains(gaveUp), !still);
        cal.cancelCalibration();
        // The lambda above writes to the local list texts, which is destroyed before cal because
        // it was declared later. Waiting until the run has ended keeps a late text from reaching a
        // list that is gone.
        QTRY_VERIFY(!cal.running());
        imu.stop();
    }

    // Still, but on no side (a vehicle that sends no RAW_IMU reads as zeros).
    void stationSideInvalidOrientation()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 87, calibratedCopter()));
        // No SimulatedImu is created in this test. The acceleration stays at zero, which is
        // perfectly still but matches no side.
        APMCompassCal cal;
        cal.setVehicle(c.vehicle);
        cal.setTiming(shortTiming());
        QStringList texts;
        connect(&cal, &APMCompassCal::vehicleTextMessage, this, [&texts](int, int, int, const QString& text) { texts.append(text); });
        cal.startCalibration();
        // The hint comes once at the start and again after the rejected side. Waiting for the
        // second one guarantees that the entry after the error, read below, exists.
        QTRY_VERIFY(texts.count(QStringLiteral("[cal] detected motion, hold still...")) >= 2);
        // indexOf gives -1 if the text is missing, so the check that follows has to come before
        // the list is read at invalid + 1.
        const int invalid = texts.indexOf(QStringLiteral("[cal] ERROR: invalid orientation"));
        QVERIFY(invalid >= 0);
        QCOMPARE(texts.at(invalid + 1), QStringLiteral("[cal] detected motion, hold still..."));
        cal.cancelCalibration();
        QTRY_VERIFY(!cal.running());
    }

    //-------------------------------------------------------------------------
    // Onboard compass calibration

    void onboardCompassStart()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 88, calibratedCopter()));
        // Nothing is refused here, so the probe gets the usual Accept and the controller picks the
        // calibration that the vehicle does by itself.
        SimulatedImu imu(c.sim.get());
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        c.sim->clearReceived();

        controller.calibrateCompass();
        QTRY_COMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeOnboardCompass);
        QVERIFY(items.cancelButton.isEnabled());
        QVERIFY(!items.nextButton.isEnabled());
        QTRY_COMPARE(commandsOf(c.sim.get(), MAV_CMD_DO_START_MAG_CAL).count(), 1);
        const mavlink_command_long_t start = commandsOf(c.sim.get(), MAV_CMD_DO_START_MAG_CAL).first();
        // One bit for each compass: bit 0 and bit 1 make 1 + 2 = 3.
        QCOMPARE(start.param1, 3.0f);   // compasses 1 and 2; the third has no device id
        QCOMPARE(start.param2, 0.0f);
        // Of the options after the mask only this one is set. It has the vehicle save the result
        // itself, without a separate command to accept it.
        QCOMPARE(start.param3, 1.0f);
        QCOMPARE(start.param4, 0.0f);
        QCOMPARE(start.param5, 0.0f);
        // The fit limit is raised from 16 to 100 for the length of the calibration, so the vehicle
        // does not reject a compass too early. It has to be put back afterwards, or later
        // calibrations would go on with the loose limit.
        QTRY_COMPARE(serverValue(c, "COMPASS_CAL_FIT"), 100.0);
        QCOMPARE(items.statusLog.lines.last(),
                 QStringLiteral("Rotate the vehicle randomly around all axes until the progress bar fills all the way to the right ."));

        // Both present compasses report success: done, fitness kept, fit level restored.
        CompletionSpy complete(&controller);
        // The arguments are the compass, the mask of compasses taking part, the status and the
        // fitness. Status 4 is success. The calibration is over only when both compasses of mask 3
        // have reported.
        imu.sendMagCalReport(0, 3, 4, 5.5f);
        imu.sendMagCalReport(1, 3, 4, 12.25f);
        QTRY_COMPARE(complete.count(), 1);
        QCOMPARE(complete.first().at(0).value<APMSensorsComponentController::CalType_t>(),
                 APMSensorsComponentController::CalTypeOnboardCompass);
        QCOMPARE(controller.compass1CalFitness(), 5.5);
        QCOMPARE(controller.compass2CalFitness(), 12.25);
        // The absent compass counts as succeeded with fitness 0, so it cannot hold up the overall
        // success.
        QVERIFY(controller.compass3CalSucceeded());
        QCOMPARE(controller.compass3CalFitness(), 0.0);
        QTRY_COMPARE(serverValue(c, "COMPASS_CAL_FIT"), 16.0);
        // Only the last five lines are compared, since the instruction comes before them. The
        // texts count the compasses from 0, whereas the controller's properties count from 1.
        QCOMPARE(items.statusLog.lines.mid(items.statusLog.lines.count() - 5), QStringList({
            "Compass 0 calibration complete", "Continue rotating...", "Compass 1 calibration complete",
            "All compasses calibrated successfully", "YOU MUST REBOOT YOUR VEHICLE NOW FOR NEW SETTINGS TO TAKE AFFECT" }));
    }

    void magCalProgress_data()
    {
        // The bar shows the sum of the latest percentages divided by the number of compasses in
        // the mask. For one of two at 50 that is 50 / 2 = 25 percent, or 0.25, and for one of
        // three at 99 it is 33 percent, or 0.33.
        QTest::addColumn<QList<QList<int>>>("messages");   // compass id, mask, percent
        QTest::addColumn<double>("bar");
        QTest::newRow("one of two at 50")   << QList<QList<int>>{ { 0, 3, 50 } } << 0.25;
        QTest::newRow("two of two at 50")   << QList<QList<int>>{ { 0, 3, 50 }, { 1, 3, 50 } } << 0.5;
        QTest::newRow("one of three at 99") << QList<QList<int>>{ { 2, 7, 99 } } << 0.33;
        QTest::newRow("single compass")     << QList<QList<int>>{ { 0, 1, 80 } } << 0.8;
        // A new message replaces the compass's earlier figure and is not added to it: 20 / 2 gives
        // 0.1, although 80 was reported before.
        QTest::newRow("latest counts")      << QList<QList<int>>{ { 0, 3, 80 }, { 0, 3, 20 } } << 0.1;
        // Mask 0x9 has bits 0 and 3 set. Only the first three bits stand for compasses here, so
        // one compass is counted and its 60 percent fill the bar to 0.6, not 0.3.
        QTest::newRow("bits above 2 ignored") << QList<QList<int>>{ { 0, 0x9, 60 } } << 0.6;
        // No compass in the mask must give 0 and not a division by zero.
        QTest::newRow("empty mask")         << QList<QList<int>>{ { 0, 0, 60 } } << 0.0;
        QTest::newRow("compass 3 ignored")  << QList<QList<int>>{ { 3, 15, 60 } } << 0.0;
    }

    void magCalProgress()
    {
        QFETCH(QList<QList<int>>, messages);
        QFETCH(double, bar);
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 89, calibratedCopter()));
        SimulatedImu imu(c.sim.get());
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        controller.calibrateCompass();
        QTRY_COMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeOnboardCompass);
        // A value the controller would not set. Without it, the rows that expect 0.0 would pass
        // even if the message had been ignored and the bar left alone.
        items.progressBar.setProperty("value", -1.0);
        for (const QList<int>& m : messages) {
            // The payload is built in a lambda that is called on the spot. The empty braces set
            // the fields not named here to zero.
            QVERIFY(c.deliver(MAVLINK_MSG_ID_MAG_CAL_PROGRESS, [&]() {
                mavlink_mag_cal_progress_t p{};
                p.compass_id = uint8_t(m[0]); p.cal_mask = uint8_t(m[1]); p.completion_pct = uint8_t(m[2]);
                return payloadOf(p);
            }()));
        }
        // Rows with two messages pass through a value in between, 0.25 before 0.5 in "two of two
        // at 50", so the final value is polled for.
        QTRY_COMPARE(items.progress(), bar);
        controller.cancelCalibration();
    }

    void magCalReport_data()
    {
        // Each row gives the reports and the lines that must then stand at the end of the log.
        // Status 4 is success and 5 is failure. The last column says whether calibrationComplete
        // is expected.
        QTest::addColumn<QList<QList<double>>>("reports");   // compass id, status, fitness
        QTest::addColumn<QStringList>("tail");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("both good") << QList<QList<double>>{ { 0, 4, 3 }, { 1, 4, 9 } }
            << QStringList{ "Compass 1 calibration complete", "All compasses calibrated successfully",
                            "YOU MUST REBOOT YOUR VEHICLE NOW FOR NEW SETTINGS TO TAKE AFFECT" } << true;
        // One failed compass makes the whole calibration fail, but the run still waits for the
        // reports of both compasses before it ends.
        QTest::newRow("second bad") << QList<QList<double>>{ { 0, 4, 3 }, { 1, 5, 40 } }
            << QStringList{ "Compass 1 calibration below quality threshold", "Compass calibration failed",
                            "YOU MUST REBOOT YOUR VEHICLE NOW AND RETRY COMPASS CALIBRATION PRIOR TO FLIGHT" } << false;
        // The second report for compass 0 says failed, yet the first one stands. The run goes on,
        // because compass 1 has not reported.
        QTest::newRow("repeat ignored") << QList<QList<double>>{ { 0, 4, 3 }, { 0, 5, 3 } }
            << QStringList{ "Rotate the vehicle randomly around all axes until the progress bar fills all the way to the right .",
                            "Compass 0 calibration complete", "Continue rotating..." } << false;
        // Number 5 is outside the three compasses the controller keeps. The report adds no line,
        // so the instruction is still the last one.
        QTest::newRow("unknown compass") << QList<QList<double>>{ { 5, 4, 3 } }
            << QStringList{ "Rotate the vehicle randomly around all axes until the progress bar fills all the way to the right ." } << false;
    }

    void magCalReport()
    {
        QFETCH(QList<QList<double>>, reports);
        QFETCH(QStringList, tail);
        QFETCH(bool, succeeded);
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 90, calibratedCopter()));
        SimulatedImu imu(c.sim.get());
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        CompletionSpy complete(&controller);
        controller.calibrateCompass();
        QTRY_COMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeOnboardCompass);
        for (const QList<double>& r : reports) {
            mavlink_mag_cal_report_t report{};
            report.compass_id = uint8_t(r[0]);
            report.cal_mask   = 3;
            report.cal_status = uint8_t(r[1]);
            report.fitness    = float(r[2]);
            QVERIFY(c.deliver(MAVLINK_MSG_ID_MAG_CAL_REPORT, payloadOf(report)));
        }
        // The last report may still be on its way when the first lines are in.
        QTRY_COMPARE(items.statusLog.lines.mid(qMax(0, items.statusLog.lines.count() - tail.count())), tail);
        // A second look after a pause catches a line that should not come at all, such as one for
        // the repeated report.
        QTest::qWait(200);
        QCOMPARE(items.statusLog.lines.mid(items.statusLog.lines.count() - tail.count()), tail);
        QCOMPARE(complete.count(), succeeded ? 1 : 0);
        // The rows "repeat ignored" and "unknown compass" leave the calibration running, so it is
        // cancelled here. The checks below then hold for each way of ending.
        if (controller.activeCalType() != APMSensorsComponentController::CalTypeNone) {
            controller.cancelCalibration();
        }
        QCOMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeNone);
        // The fit level goes back however it ended.
        QTRY_COMPARE(serverValue(c, "COMPASS_CAL_FIT"), 16.0);
    }

    // A cancelled onboard calibration tells the vehicle and ends at once;
    // the cancel's own answer does not start a station-side run.
    void onboardCompassCancel()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 91, calibratedCopter()));
        // No SimulatedImu is needed: this test sends no reports, and the vehicle's general answer
        // to commands is Accept.
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        controller.calibrateCompass();
        QTRY_COMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeOnboardCompass);
        QTRY_COMPARE(commandsOf(c.sim.get(), MAV_CMD_DO_START_MAG_CAL).count(), 1);
        // The command used as the probe is also the command that stops an onboard calibration. If
        // its refusal were still taken as the answer to a probe, the controller would start
        // calibrating from the station after the operator had cancelled.
        c.sim->setCommandAnswer(MAV_CMD_DO_CANCEL_MAG_CAL, SimulatedVehicle::CommandAnswer::Refuse);
        c.sim->clearReceived();
        controller.cancelCalibration();
        // Checked without waiting. Unlike a station-side run, there is no worker whose end has to
        // be awaited.
        QCOMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeNone);
        QTRY_COMPARE(commandsOf(c.sim.get(), MAV_CMD_DO_CANCEL_MAG_CAL).count(), 1);
        // Time for the refusal to travel back. Checking at once would pass before the answer could
        // do any harm.
        QTest::qWait(300);
        QVERIFY(!controller.compassCal().running());
        QCOMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeNone);
    }

    //-------------------------------------------------------------------------
    // Accelerometer

    void accelPositions_data()
    {
        // The masks have one bit per side in the order Down 1, UpsideDown 2, Left 4, Right 8,
        // NoseDown 16, TailDown 32. Each new position marks the side before it as done and its own
        // as in progress. After 1, 2, 3 the sides Down and Left are done, 1 + 4 = 5, and Right is
        // in progress, 8.
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("doneMask");         // Down, UpsideDown, Left, Right, NoseDown, TailDown
        QTest::addColumn<int>("inProgressMask");
        QTest::newRow("level")       << QList<int>{ 1 } << 0.0 << 0 << 1;
        // Each position after the first adds 0.17, so the sixth stands at 5 x 0.17 = 0.85. Only
        // the success message brings the bar to 1.
        QTest::newRow("left")        << QList<int>{ 1, 2 } << 0.17 << 1 << 4;
        QTest::newRow("right")       << QList<int>{ 1, 2, 3 } << 0.34 << 5 << 8;
        QTest::newRow("nose down")   << QList<int>{ 1, 2, 3, 4 } << 0.51 << 13 << 16;
        QTest::newRow("nose up")     << QList<int>{ 1, 2, 3, 4, 5 } << 0.68 << 29 << 32;
        // The vehicle asks for its back last, so bit 2 is in progress while the other five are
        // done: 63 - 2 = 61.
        QTest::newRow("back")        << QList<int>{ 1, 2, 3, 4, 5, 6 } << 0.85 << 61 << 2;
        QTest::newRow("repeat")      << QList<int>{ 1, 2, 2 } << 0.17 << 1 << 4;
        // Position 7 does not exist. It changes neither the bar nor the sides.
        QTest::newRow("unknown")     << QList<int>{ 1, 7 } << 0.0 << 0 << 1;
        QTest::newRow("success")     << QList<int>{ 1, 2, 3, 4, 5, 6, 16777215 } << 1.0 << 63 << 0;
        // A failure empties the bar, but the marks of the sides stay as position 2 left them.
        QTest::newRow("failed")      << QList<int>{ 1, 2, 16777216 } << 0.0 << 1 << 4;
    }

    void accelPositions()
    {
        QFETCH(QList<int>, positions);
        QFETCH(double, progress);
        QFETCH(int, doneMask);
        QFETCH(int, inProgressMask);
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 92, calibratedCopter()));
        SimulatedImu imu(c.sim.get());
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        CompletionSpy complete(&controller);
        QSignalSpy inProgressChanged(&controller, &APMSensorsComponentController::orientationCalSidesInProgressChanged);
        c.sim->clearReceived();

        controller.calibrateAccel();
        // Detection of a lost link is switched off while the vehicle calibrates, since it may be
        // too busy to send its heartbeats. Each way out of the calibration has to switch it on
        // again, which the checks further down follow up.
        QVERIFY(!c.vehicle->vehicleLinkManager()->communicationLostEnabled());
        QVERIFY(controller.showOrientationCalArea());
        QCOMPARE(items.helpText.property("text").toString(), QStringLiteral("Hold still in the current orientation and press Next when ready"));
        QTRY_COMPARE(commandsOf(c.sim.get(), MAV_CMD_PREFLIGHT_CALIBRATION).count(), 1);
        const mavlink_command_long_t start = commandsOf(c.sim.get(), MAV_CMD_PREFLIGHT_CALIBRATION).first();
        QCOMPARE(start.param5, 1.0f);
        // Only parameter 5 may be set, because the other parameters of this command start other
        // calibrations.
        QCOMPARE(start.param1 + start.param2 + start.param3 + start.param4 + start.param6 + start.param7, 0.0f);

        int signalsBeforeLast = 0;
        for (int i = 0; i < positions.count(); i++) {
            // Overwritten before each message, so after the loop it holds the number of signals
            // from before the last one. The row "repeat" uses it to show that a position sent
            // twice is not announced twice.
            signalsBeforeLast = inProgressChanged.count();
            imu.sendAccelCalPosition(positions[i]);
            // Lets each position be handled before the next is sent, so the signal count taken
            // above is up to date.
            QTest::qWait(60);
        }
        QTRY_COMPARE(items.progress(), progress);
        if (QTest::currentDataTag() == QLatin1String("repeat")) {
            QCOMPARE(inProgressChanged.count(), signalsBeforeLast);
        }
        const char* const names[] = { "Down", "UpsideDown", "Left", "Right", "NoseDown", "TailDown" };
        int done = 0, inProgress = 0;
        for (int i = 0; i < 6; i++) {
            // Builds property names such as "orientationCalDownSideDone". The order of names gives
            // the bit for each side and must match the masks in the data table.
            const QByteArray base = QByteArray("orientationCal") + names[i] + "Side";
            done       |= controller.property(base + "Done").toBool() ? (1 << i) : 0;
            inProgress |= controller.property(base + "InProgress").toBool() ? (1 << i) : 0;
        }
        QCOMPARE(done, doneMask);
        QCOMPARE(inProgress, inProgressMask);

        if (positions.last() == APMSensorsComponentController::accelCalPositionSuccess) {
            QCOMPARE(complete.count(), 1);
            QCOMPARE(complete.first().at(0).value<APMSensorsComponentController::CalType_t>(), APMSensorsComponentController::CalTypeAccel);
            QCOMPARE(items.helpText.property("text").toString(), QStringLiteral("Calibration complete"));
            QVERIFY(c.vehicle->vehicleLinkManager()->communicationLostEnabled());
        } else if (positions.last() == APMSensorsComponentController::accelCalPositionFailed) {
            QCOMPARE(complete.count(), 0);
            QVERIFY(!controller.showOrientationCalArea());
            QTRY_VERIFY(!apmAppMessages.isEmpty());
            QVERIFY(c.vehicle->vehicleLinkManager()->communicationLostEnabled());
        } else {
            // In the remaining rows the calibration is still waiting for the operator. Cancelling
            // sends a second calibration command, and the page waits until the vehicle answers
            // with the "failed" position.
            QVERIFY(items.nextButton.isEnabled());
            controller.cancelCalibration();
            QVERIFY(controller.waitingForCancel());
            QTRY_COMPARE(commandsOf(c.sim.get(), MAV_CMD_PREFLIGHT_CALIBRATION).count(), 2);
            imu.sendAccelCalPosition(APMSensorsComponentController::accelCalPositionFailed);
            QTRY_VERIFY(!controller.waitingForCancel());
        }
    }

    // Next answers the vehicle's position request with a COMMAND_ACK from component 190.
    void nextAcknowledges()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 93, calibratedCopter()));
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        // The compass-motor calibration is used because pressing Next also ends it, so one click
        // shows both effects.
        controller.calibrateMotorInterference();
        // Cleared after the start, so that only what Next sends is counted.
        c.sim->clearReceived();
        CompletionSpy complete(&controller);
        controller.nextClicked();
        QTRY_COMPARE(c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_ACK).count(), 1);
        const mavlink_message_t message = c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_ACK).first();
        QCOMPARE(int(message.compid), 190);
        // The system id is the station's own; only the component id differs from an ordinary
        // station message.
        QCOMPARE(int(message.sysid), c.station.protocol->getSystemId());
        mavlink_command_ack_t ack;
        mavlink_msg_command_ack_decode(&message, &ack);
        // Together with the checks below this fixes the content of the answer: command 0, result 1
        // and zeros in the other fields. The vehicle is not named as the target.
        QCOMPARE(int(ack.command), 0);
        QCOMPARE(int(ack.result), 1);
        QCOMPARE(int(ack.progress), 0);
        QCOMPARE(ack.result_param2, 0);
        QCOMPARE(int(ack.target_system), 0);
        QCOMPARE(int(ack.target_component), 0);
        // The compass-motor calibration ends with Next.
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.first().at(0).value<APMSensorsComponentController::CalType_t>(), APMSensorsComponentController::CalTypeCompassMot);
    }

    // A vehicle that never answers a cancel does not leave the page waiting.
    void cancelWaitIsBounded()
    {
        ConnectedVehicle c;
        // The callback silences this one command while the others keep their answer, so the
        // connection is made as usual but the cancel gets no reply.
        QVERIFY(connectCopter(c, 98, calibratedCopter(), [](SimulatedVehicle* sim) {
            sim->setCommandAnswer(MAV_CMD_PREFLIGHT_CALIBRATION, SimulatedVehicle::CommandAnswer::Silent);
        }));
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        // Shortens the wait so that it runs out well within the time that QTRY_VERIFY allows
        // below.
        controller.setCancelWaitMsecs(500);
        QSignalSpy reset(&controller, &APMSensorsComponentController::resetStatusTextArea);
        controller.calibrateAccel();
        controller.cancelCalibration();
        QVERIFY(controller.waitingForCancel());
        QTRY_VERIFY(!controller.waitingForCancel());
        // When the wait runs out the page is put back as after a confirmed cancel: no type, one
        // reset, no side pictures and link-loss detection on. The log line is the only sign that
        // the vehicle did not reply.
        QCOMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeNone);
        QCOMPARE(reset.count(), 1);
        QVERIFY(!controller.showOrientationCalArea());
        QCOMPARE(items.statusLog.lines.last(), QStringLiteral("The vehicle did not confirm the cancel."));
        QVERIFY(c.vehicle->vehicleLinkManager()->communicationLostEnabled());
    }

    //-------------------------------------------------------------------------
    // Gyro, level, pressure, compass-motor

    void vehicleCalibrations_data()
    {
        QTest::addColumn<QString>("kind");
        // MAV_CMD_PREFLIGHT_CALIBRATION serves the four kinds, and the parameter that is set tells
        // them apart. Level shares parameter 5 with the accelerometer calibration and differs from
        // it by the value, 2 instead of 1.
        QTest::addColumn<int>("param");      // 1-based parameter set to value
        QTest::addColumn<float>("value");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("ackResult");  // -1: no ack expected to end it
        QTest::newRow("gyro")     << "gyro" << 1 << 1.0f << QStringList{ "Requesting gyro calibration..." } << 0;
        QTest::newRow("level")    << "level" << 5 << 2.0f << QStringList{ "Hold the vehicle in its level flight position." } << 0;
        QTest::newRow("pressure") << "pressure" << 3 << 1.0f << QStringList{ "Requesting pressure calibration..." } << 0;
        // Result 4 is the MAVLink code for a failed command. The calibration must end then too,
        // but without calibrationComplete.
        QTest::newRow("gyro refused") << "gyro" << 1 << 1.0f << QStringList{ "Requesting gyro calibration..." } << 4;
        QTest::newRow("compassmot") << "compassmot" << 6 << 1.0f << QStringList{
            "Raise the throttle slowly to between 50% ~ 75% (the props will spin!) for 5 ~ 10 seconds.",
            "Quickly bring the throttle back down to zero", "Press the Next button to complete the calibration" } << -1;
    }

    void vehicleCalibrations()
    {
        QFETCH(QString, kind);
        QFETCH(int, param);
        QFETCH(float, value);
        QFETCH(QStringList, texts);
        QFETCH(int, ackResult);
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 94, calibratedCopter(), [](SimulatedVehicle* sim) {
            // The simulated vehicle stays silent so that the test decides when the answer comes.
            // An automatic answer could end the calibration before its running state has been
            // checked.
            sim->setCommandAnswer(MAV_CMD_PREFLIGHT_CALIBRATION, SimulatedVehicle::CommandAnswer::Silent);
        }));
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        CompletionSpy complete(&controller);
        c.sim->clearReceived();

        if (kind == QLatin1String("gyro"))       controller.calibrateGyro();
        if (kind == QLatin1String("level"))      controller.levelHorizon();
        if (kind == QLatin1String("pressure"))   controller.calibratePressure();
        if (kind == QLatin1String("compassmot")) controller.calibrateMotorInterference();

        // The complete log is compared, so an additional line at the start fails the test.
        QCOMPARE(items.statusLog.lines, texts);
        QVERIFY(!c.vehicle->vehicleLinkManager()->communicationLostEnabled());
        // Next is offered only for the compass-motor calibration, which the operator ends by hand.
        // The others end with the vehicle's answer.
        QCOMPARE(items.nextButton.isEnabled(), kind == QLatin1String("compassmot"));
        QVERIFY(!items.cancelButton.isEnabled());
        QTRY_COMPARE(commandsOf(c.sim.get(), MAV_CMD_PREFLIGHT_CALIBRATION).count(), 1);
        const mavlink_command_long_t start = commandsOf(c.sim.get(), MAV_CMD_PREFLIGHT_CALIBRATION).first();
        const float params[7] = { start.param1, start.param2, start.param3, start.param4, start.param5, start.param6, start.param7 };
        for (int i = 0; i < 7; i++) {
            // param counts from 1 and i from 0, so for gyro, param 1, the first value must be 1
            // and the other six 0.
            QCOMPARE(params[i], i + 1 == param ? value : 0.0f);
        }

        if (ackResult >= 0) {
            // An acknowledgement of another command changes nothing.
            c.sim->sendCommandAck(MAV_CMD_NAV_TAKEOFF, 0, 255, 190);
            // This acknowledgement names the right command and so ends the run. If the takeoff one
            // sent before it had ended the run, the log would not close with "Failed" in the
            // refused row.
            c.sim->sendCommandAck(MAV_CMD_PREFLIGHT_CALIBRATION, uint8_t(ackResult), 255, 190);
            QTRY_COMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeNone);
            QCOMPARE(items.statusLog.lines.last(), ackResult == 0 ? QStringLiteral("Successfully completed") : QStringLiteral("Failed"));
            QCOMPARE(complete.count(), ackResult == 0 ? 1 : 0);
            QVERIFY(c.vehicle->vehicleLinkManager()->communicationLostEnabled());
        } else {
            // The compass-motor row expects no acknowledgement; Next completes it at once, with no
            // reply to wait for.
            controller.nextClicked();
            QCOMPARE(complete.count(), 1);
        }
    }

    // An armed vehicle is never calibrated: the page stays idle.
    void refusedWhileArmed()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 100, calibratedCopter(), [](SimulatedVehicle* sim) {
            // The custom-mode flag has to be repeated, because setBaseMode is given the whole set
            // of flags and not one to add.
            sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED);
        }));
        // The armed state reaches the station by heartbeat. Starting a calibration before it has
        // been seen would test an unarmed vehicle.
        QTRY_VERIFY(c.vehicle->armed());
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        QSignalSpy buttons(&controller, &APMSensorsComponentController::setAllCalButtonsEnabled);
        c.sim->clearReceived();
        controller.calibrateAccel();
        controller.calibrateGyro();
        controller.calibrateCompass();
        // Nothing is expected to happen, so there is no event to wait for. The pause gives a
        // wrongly sent command time to arrive and be counted.
        QTest::qWait(300);
        QCOMPARE(controller.activeCalType(), APMSensorsComponentController::CalTypeNone);
        QCOMPARE(buttons.count(), 0);
        QVERIFY(commandsOf(c.sim.get(), MAV_CMD_PREFLIGHT_CALIBRATION).isEmpty());
        // Not even the probe may go out, since the same command would stop a calibration running
        // on the vehicle.
        QVERIFY(commandsOf(c.sim.get(), MAV_CMD_DO_CANCEL_MAG_CAL).isEmpty());
        QTRY_VERIFY(!apmAppMessages.isEmpty());
        QVERIFY(apmAppMessages.last().contains(QStringLiteral("Disarm the vehicle first.")));
    }

    void textFilter_data()
    {
        // The filter drops texts by how they begin, without regard to case as "prearm lower"
        // shows, and drops texts from other vehicles. The last row sends a text that is shown when
        // it comes from the vehicle itself, so only the system id can be what hides it.
        QTest::addColumn<int>("fromSystem");   // 0: the vehicle's own
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("plain")         << 0 << "Calibration successful" << true;
        QTest::newRow("PreArm")        << 0 << "PreArm: Compass not calibrated" << false;
        QTest::newRow("prearm lower")  << 0 << "prearm: gyros inconsistent" << false;
        QTest::newRow("EKF")           << 0 << "EKF3 IMU0 is using GPS" << false;
        QTest::newRow("Arm")           << 0 << "Arming motors" << false;
        QTest::newRow("Initialising")  << 0 << "Initialising ArduPilot" << false;
        QTest::newRow("cal")           << 0 << "[cal] progress <33>" << true;
        QTest::newRow("other vehicle") << 7 << "Calibration successful" << false;
    }

    void textFilter()
    {
        QFETCH(int, fromSystem);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 95, calibratedCopter()));
        PageItems items;
        APMSensorsComponentController controller;
        items.attach(controller);
        // The slot is called by its name through the meta-object system, so its name and argument
        // types have to stay as written here; the compiler would not notice a change. The
        // controller lives in this thread, so the call is direct and the log can be read right
        // after it.
        QMetaObject::invokeMethod(&controller, "_handleUASTextMessage", Q_ARG(int, fromSystem ? fromSystem : c.vehicle->id()),
                                  Q_ARG(int, 1), Q_ARG(int, 6), Q_ARG(QString, text));
        QCOMPARE(items.statusLog.lines.contains(text), shown);
    }

    //-------------------------------------------------------------------------
    // Documents

    void documentsLoad_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("page")    << "qrc:/qml/APMSensorsComponent.qml";
        QTest::newRow("summary") << "qrc:/qml/APMSensorsComponentSummary.qml";
    }

    void documentsLoad()
    {
        QFETCH(QString, url);
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 96, calibratedCopter()));
        // Declared before the page, which holds a pointer to it. The page is destroyed first.
        APMSensorsComponent component(c.vehicle, c.vehicle->autopilot());
        apmQmlWarnings.clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(url, { { QStringLiteral("vehicleComponent"), QVariant::fromValue<QObject*>(&component) } }));
        QVERIFY(page);
        // Bindings and deferred items may still give warnings after the page has been created, so
        // a short time passes before the list is read.
        QTest::qWait(200);
        QVERIFY2(apmQmlWarnings.isEmpty(), qPrintable(apmQmlWarnings.join('\n')));
    }

    // The page in use: the accelerometer sides on screen, then the onboard
    // compass results dialog. Under an X server the pictures are kept for review.
    void pageInUse()
    {
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 99, calibratedCopter()));
        SimulatedImu imu(c.sim.get());
        APMSensorsComponent component(c.vehicle, c.vehicle->autopilot());
        apmQmlWarnings.clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/APMSensorsComponent.qml"),
                                                                      { { QStringLiteral("vehicleComponent"), QVariant::fromValue<QObject*>(&component) } }));
        QVERIFY(page);
        // The page creates its own controller, so it has to be looked up among the page's children
        // and is first waited for. In this test it works with the page's real items and not with
        // PageItems.
        QTRY_VERIFY(page->findChild<APMSensorsComponentController*>());
        auto* controller = page->findChild<APMSensorsComponentController*>();
        // Saves a picture only under the "xcb" platform; elsewhere it does nothing. A QVERIFY that
        // fails in here marks the test as failed but returns from the lambda alone.
        const auto snapshot = [](const QString& name) {
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                // The folder comes from the environment, with the current directory as the
                // fallback.
                const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
                QVERIFY(QDir().mkpath(folder));
                QTest::qWait(300);
                auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
                QVERIFY(window && window->grabWindow().save(QDir(folder).filePath(name)));
            }
        };

        controller->calibrateAccel();
        // Position 1 asks for level and 2 for the left side, so the page shows one finished side
        // and one in progress.
        imu.sendAccelCalPosition(1);
        imu.sendAccelCalPosition(2);
        QTRY_VERIFY(controller->property("orientationCalLeftSideInProgress").toBool());
        QObject* next = VntQmlTest::findItem(page.get(), QStringLiteral("nextButton"));
        QVERIFY(next && next->property("enabled").toBool());
        snapshot(QStringLiteral("APMSensors-Accelerometer.png"));
        // Ends the accelerometer calibration from the vehicle's side, so that the compass
        // calibration can start from the idle state.
        imu.sendAccelCalPosition(APMSensorsComponentController::accelCalPositionFailed);
        QTRY_COMPARE(controller->activeCalType(), APMSensorsComponentController::CalTypeNone);

        controller->calibrateCompass();
        QTRY_COMPARE(controller->activeCalType(), APMSensorsComponentController::CalTypeOnboardCompass);
        // Two successful reports with different fitness, so the results dialog has two different
        // positions to draw.
        imu.sendMagCalReport(0, 3, 4, 6.0f);
        imu.sendMagCalReport(1, 3, 4, 21.0f);
        QTRY_COMPARE(controller->activeCalType(), APMSensorsComponentController::CalTypeNone);
        QObject* results = VntQmlTest::findItem(page.get(), QStringLiteral("onboardResultDialog"));
        QVERIFY(results);
        QTRY_VERIFY(results->property("visible").toBool());
        snapshot(QStringLiteral("APMSensors-CompassResults.png"));
        QMetaObject::invokeMethod(results, "close");

        // The settings dialog with its compass blocks.
        QObject* orientations = VntQmlTest::findItem(page.get(), QStringLiteral("orientationsDialog"));
        QVERIFY(orientations);
        // The function that opens the dialog belongs to the parent of the button row, so the row
        // is found by name and its parent taken. The argument is passed as a QVariant because
        // functions written in QML take that type.
        QObject* root = VntQmlTest::findItem(page.get(), QStringLiteral("calButtons"));
        QVERIFY(root && root->parent());
        QVERIFY(QMetaObject::invokeMethod(root->parent(), "showOrientationsDialog", Q_ARG(QVariant, 3)));
        QTRY_VERIFY(orientations->property("visible").toBool());
        snapshot(QStringLiteral("APMSensors-Settings.png"));
        QMetaObject::invokeMethod(orientations, "close");
        QVERIFY2(apmQmlWarnings.isEmpty(), qPrintable(apmQmlWarnings.join('\n')));
    }

    void summaryRows_data()
    {
        // The values are those of the four rows of the summary, top to bottom. A compass that
        // needs setup shows only that, without its role.
        QTest::addColumn<ParamTable>("changes");
        QTest::addColumn<QStringList>("values");   // compass 1..3, accelerometer
        QTest::newRow("calibrated, no primary") << ParamTable{} << QStringList{ "Secondary", "Secondary", "Not installed", "Ready" };
        // COMPASS_PRIMARY counts from 0, so 1 makes the second compass the primary one. "External"
        // or "Internal" is added only when the vehicle has the parameter for it, which is why the
        // first row of the table shows neither.
        QTest::newRow("primary and external") << ParamTable{ { "COMPASS_PRIMARY", 1 }, { "COMPASS_EXTERNAL", 1 }, { "COMPASS_EXTERN2", 0 } }
                                              << QStringList{ "Secondary, External", "Primary, Internal", "Not installed", "Ready" };
        QTest::newRow("needs setup") << ParamTable{ { "COMPASS_OFS_Y", 0 }, { "INS_ACCOFFS_X", 0 }, { "INS_ACCOFFS_Y", 0 }, { "INS_ACCOFFS_Z", 0 } }
                                     << QStringList{ "Setup required", "Secondary", "Not installed", "Setup required" };
    }

    void summaryRows()
    {
        QFETCH(ParamTable, changes);
        QFETCH(QStringList, values);
        // withChanges() also adds parameters, which the second row needs because
        // calibratedCopter() has neither the primary nor the external settings.
        const ParamTable params = withChanges(calibratedCopter(), changes);
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 97, params));
        apmQmlWarnings.clear();
        std::unique_ptr<QObject> summary(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/APMSensorsComponentSummary.qml")));
        QVERIFY(summary);
        QStringList shown;
        for (const char* row : { "compassRow1", "compassRow2", "compassRow3", "accelRow" }) {
            QObject* item = VntQmlTest::findItem(summary.get(), QString::fromLatin1(row));
            QVERIFY2(item, row);
            // Reads the text the row displays, so the parameters, the logic of the document and
            // its wording are checked together.
            shown << item->property("valueText").toString();
        }
        QCOMPARE(shown, values);
        QVERIFY2(apmQmlWarnings.isEmpty(), qPrintable(apmQmlWarnings.join('\n')));
    }

    //-------------------------------------------------------------------------
    // What the page draws for the compass settings, the fitness scale and the
    // pressure calibration

    // The settings dialog's block for each compass: the priority its choice
    // shows ("" when the choice is hidden) and whether the orientation choice
    // is there. The third compass (device id 0) shows no block.
    void compassSettingsDrawn_data()
    {
        // The rows rest on parameters being absent as much as on their values. Without
        // COMPASS_PRIO parameters the priority choice is hidden, and without an orientation
        // parameter that choice is hidden.
        QTest::addColumn<ParamTable>("changes");
        QTest::addColumn<QStringList>("priorities");     // compass 1, 2
        QTest::addColumn<QList<bool>>("orientations");   // compass 1, 2
        // Each slot holds a device id. Here 97539, the id of compass 1, is in the first slot, and
        // the id of compass 2, 131874, is in none, so compass 2 shows "Not Set".
        const ParamTable prio = { { "COMPASS_PRIO1_ID", 97539 }, { "COMPASS_PRIO2_ID", 0 }, { "COMPASS_PRIO3_ID", 0 } };
        QTest::newRow("second compass in no priority slot")
            << prio << QStringList{ "Priority 1", "Not Set" } << QList<bool>{ false, false };
        QTest::newRow("slots swapped")
            << withChanges(prio, { { "COMPASS_PRIO1_ID", 131874 }, { "COMPASS_PRIO2_ID", 97539 } })
            << QStringList{ "Priority 2", "Priority 1" } << QList<bool>{ false, false };
        QTest::newRow("third slot")
            << withChanges(prio, { { "COMPASS_PRIO1_ID", 0 }, { "COMPASS_PRIO3_ID", 131874 } })
            << QStringList{ "Not Set", "Priority 3" } << QList<bool>{ false, false };
        QTest::newRow("primary compass has no use box, so no priority")
            << withChanges(prio, { { "COMPASS_PRIMARY", 0 } }) << QStringList{ "", "Not Set" } << QList<bool>{ false, false };
        QTest::newRow("unused compass shows no priority")
            << withChanges(prio, { { "COMPASS_USE2", 0 } }) << QStringList{ "Priority 1", "" } << QList<bool>{ false, false };
        // Both compasses are external and have an orientation, so both choices are shown. The rows
        // below take away one condition at a time.
        const ParamTable external = { { "COMPASS_EXTERNAL", 1 }, { "COMPASS_EXTERN2", 1 }, { "COMPASS_ORIENT", 0 }, { "COMPASS_ORIENT2", 0 } };
        QTest::newRow("external, no automatic rotation parameter")
            << external << QStringList{ "", "" } << QList<bool>{ true, true };
        QTest::newRow("automatic rotation 1 keeps the choice")
            << withChanges(external, { { "COMPASS_AUTO_ROT", 1 } }) << QStringList{ "", "" } << QList<bool>{ true, true };
        // Only the value 2 hides the choices; the row before shows that 1 does not. A test for
        // "not 0" would fail between these two rows.
        QTest::newRow("automatic rotation 2 hides every choice")
            << withChanges(external, { { "COMPASS_AUTO_ROT", 2 } }) << QStringList{ "", "" } << QList<bool>{ false, false };
        QTest::newRow("internal compass has no choice")
            << withChanges(external, { { "COMPASS_EXTERN2", 0 } }) << QStringList{ "", "" } << QList<bool>{ true, false };
        QTest::newRow("no orientation parameter")
            << ParamTable{ { "COMPASS_EXTERNAL", 1 }, { "COMPASS_EXTERN2", 1 }, { "COMPASS_ORIENT", 0 } }
            << QStringList{ "", "" } << QList<bool>{ true, false };
    }

    void compassSettingsDrawn()
    {
        QFETCH(ParamTable, changes);
        QFETCH(QStringList, priorities);
        QFETCH(QList<bool>, orientations);
        ConnectedVehicle c;
        QVERIFY(connectCopter(c, 101, withChanges(calibratedCopter(), changes)));
        APMSensorsComponent component(c.vehicle, c.vehicle->autopilot());
        apmQmlWarnings.clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/APMSensorsComponent.qml"),
                                                                      { { QStringLiteral("vehicleComponent"), QVariant::fromValue<QObject*>(&component) } }));
        QVERIFY(page);
        QTRY_VERIFY(VntQmlTest::findItem(page.get(), QStringLiteral("calButtons")));
        QObject* buttons = VntQmlTest::findItem(page.get(), QStringLiteral("calButtons"));
        QVERIFY(QMetaObject::invokeMethod(buttons->parent(), "showOrientationsDialog", Q_ARG(QVariant, 3)));
        QObject* dialog = VntQmlTest::findItem(page.get(), QStringLiteral("orientationsDialog"));
        QVERIFY(dialog);
        // Waits for the opacity to reach 1, so that the opening animation is over before
        // visibility and size are checked.
        QTRY_VERIFY(dialog->property("visible").toBool() && dialog->property("opacity").toDouble() == 1.0);

        for (int i = 0; i < 2; ++i) {
            QQuickItem* block = pageItem(dialog, QStringLiteral("compassSettings%1").arg(i));
            QVERIFY2(block && block->isVisible() && block->height() > 0, qPrintable(QString::number(i)));
            QQuickItem* priority = pageItem(block, QStringLiteral("priorityCombo"));
            QVERIFY(priority);
            // A hidden choice is read as an empty string, which is how the table writes it. Its
            // displayText may still hold something that the operator cannot see.
            QCOMPARE(priority->isVisible() ? priority->property("displayText").toString() : QString(), priorities.at(i));
            QQuickItem* orientation = pageItem(block, QStringLiteral("orientationRow"));
            QVERIFY(orientation);
            QCOMPARE(orientation->isVisible(), orientations.at(i));
            if (orientations.at(i)) {
                // Orientation 0 is shown by its name, not as an empty choice.
                QQuickItem* combo = pageItem(orientation, QStringLiteral("orientationCombo"));
                QVERIFY(combo && combo->width() > 0);
                QCOMPARE(combo->property("displayText").toString(), QStringLiteral("None"));
            }
        }
        QQuickItem* third = pageItem(dialog, QStringLiteral("compassSettings2"));
        // The block of the absent compass exists but must not be visible.
        QVERIFY(third && !third->isVisible());
        QMetaObject::invokeMethod(dialog, "close");
        QVERIFY2(apmQmlWarnings.isEmpty(), qPrintable(apmQmlWarnings.join('\n')));
    }

    // A priority picked for a compass in the window writes that compass's
    // device id into the slot picked (COMPASS_PRIO<n>_ID), and nothing else;
    // "Not Set" writes nothing. The slots before: compass 1 (97539) first,
    // the others empty.
    void compassPriorityPicked_data()
    {
        // The rows use both compasses and the three slots, so an exchange of slot and compass
        // shows in the name or in the value written.
        QTest::addColumn<int>("compass");        // 0: compass 1
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("written");    // empty: nothing written
        QTest::addColumn<int>("value");
        QTest::newRow("compass 2 first")  << 1 << "Priority 1" << "COMPASS_PRIO1_ID" << 131874;
        QTest::newRow("compass 2 third")  << 1 << "Priority 3" << "COMPASS_PRIO3_ID" << 131874;
        QTest::newRow("compass 2 second") << 1 << "Priority 2" << "COMPASS_PRIO2_ID" << 131874;
        QTest::newRow("compass 1 second") << 0 << "Priority 2" << "COMPASS_PRIO2_ID" << 97539;
        QTest::newRow("compass 1 third")  << 0 << "Priority 3" << "COMPASS_PRIO3_ID" << 97539;
        QTest::newRow("compass 2 not set") << 1 << "Not Set" << "" << 0;
    }

    void compassPriorityPicked()
    {
        QFETCH(int, compass);
        QFETCH(QString, choice);
        QFETCH(QString, written);
        QFETCH(int, value);
        ConnectedVehicle c;
        const ParamTable prio = { { "COMPASS_PRIO1_ID", 97539 }, { "COMPASS_PRIO2_ID", 0 }, { "COMPASS_PRIO3_ID", 0 } };
        QVERIFY(connectCopter(c, 103, withChanges(calibratedCopter(), prio)));
        APMSensorsComponent component(c.vehicle, c.vehicle->autopilot());
        apmQmlWarnings.clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/APMSensorsComponent.qml"),
                                                                      { { QStringLiteral("vehicleComponent"), QVariant::fromValue<QObject*>(&component) } }));
        QVERIFY(page);
        QTRY_VERIFY(VntQmlTest::findItem(page.get(), QStringLiteral("calButtons")));
        QObject* buttons = VntQmlTest::findItem(page.get(), QStringLiteral("calButtons"));
        QVERIFY(QMetaObject::invokeMethod(buttons->parent(), "showOrientationsDialog", Q_ARG(QVariant, 3)));
        QObject* dialog = VntQmlTest::findItem(page.get(), QStringLiteral("orientationsDialog"));
        QVERIFY(dialog);
        // The clicks below are aimed at positions in the window, so the dialog has to be fully
        // open before they are computed.
        QTRY_VERIFY(dialog->property("visible").toBool() && dialog->property("opacity").toDouble() == 1.0);
        QQuickItem* block = pageItem(dialog, QStringLiteral("compassSettings%1").arg(compass));
        QVERIFY(block);
        QQuickItem* combo = pageItem(block, QStringLiteral("priorityCombo"));
        QVERIFY(combo && combo->isVisible());
        // Kept for "Not Set", where the choice must return to this text.
        const QString before = combo->property("displayText").toString();
        c.sim->clearReceived();

        // Picked as the operator does: a click opens the list, a click on the choice.
        QQuickWindow* window = combo->window();
        QVERIFY(window);
        // The centre of the choice is turned into window coordinates, because mouseClick expects a
        // position in the window. The click then goes through the normal delivery of events.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, combo->mapToScene(QPointF(combo->width() / 2, combo->height() / 2)).toPoint());
        auto* popup = combo->property("popup").value<QObject*>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        // The popup's content item is the list view, and that view keeps its rows in a content
        // item of its own, which is why choiceRow asks for "contentItem" once more.
        auto* list = qobject_cast<QQuickItem*>(popup->property("contentItem").value<QObject*>());
        QVERIFY(list);
        const auto choiceRow = [&]() -> QQuickItem* {
            auto* content = list->property("contentItem").value<QQuickItem*>();
            if (!content) {
                return nullptr;
            }
            for (QQuickItem* item : content->childItems()) {
                // The list's rows draw their text in their own content item.
                auto* label = item->property("contentItem").value<QObject*>();
                if (item->isVisible() && label && label->property("text").toString() == choice) {
                    return item;
                }
            }
            return nullptr;
        };
        // The rows are created when the list opens and may not be there at first, so the search is
        // repeated until the wanted text turns up.
        QTRY_VERIFY(choiceRow());
        QQuickItem* row = choiceRow();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        // The popup closing shows that the click was taken as a choice.
        QTRY_VERIFY(!popup->property("visible").toBool());

        // A write of the test's own after the pick: once it is on the
        // vehicle, everything the pick wrote is there too.
        Fact* marker = c.vehicle->parameterManager()->getParameter(-1, QStringLiteral("COMPASS_LEARN"));
        QVERIFY(marker);
        // COMPASS_LEARN starts at 1, so 0 is a real change and gives a write of its own.
        marker->setRawValue(0);
        QList<QPair<QString, float>> writes;
        QVERIFY(QTest::qWaitFor([&]() {
            // The list is built anew on each try from the messages kept so far; without clearing
            // it, earlier writes would be counted again.
            writes.clear();
            for (const mavlink_message_t& message : c.sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET)) {
                mavlink_param_set_t set;
                mavlink_msg_param_set_decode(&message, &set);
                // A MAVLink parameter name fills up to 16 bytes and has no closing zero when it
                // uses them all. COMPASS_PRIO1_ID is exactly 16 characters long, so the length has
                // to be limited by the size of the field.
                writes.append({ QString::fromLatin1(set.param_id, int(qstrnlen(set.param_id, sizeof(set.param_id)))), set.param_value });
            }
            return !writes.isEmpty() && writes.last().first == QStringLiteral("COMPASS_LEARN");
        }, kVntWaitMs));
        // Takes off the test's own write, so that what remains is the work of the pick alone.
        writes.removeLast();
        QList<QPair<QString, float>> expected;
        if (!written.isEmpty()) {
            // Compared as a float because that is how the value travels. 131874 and 97539 are both
            // small enough to be exact.
            expected.append({ written, float(value) });
        }
        // The whole list is compared, so a second write, such as one clearing the compass's old
        // slot, would fail.
        QCOMPARE(writes, expected);
        if (written.isEmpty()) {
            // The choice goes back to the slot the parameters give.
            QTRY_COMPARE(combo->property("displayText").toString(), before);
        } else {
            QTRY_COMPARE(c.vehicle->parameterManager()->getParameter(-1, written)->rawValue().toInt(), value);
        }
        QMetaObject::invokeMethod(dialog, "close");
        QVERIFY2(apmQmlWarnings.isEmpty(), qPrintable(apmQmlWarnings.join('\n')));
    }

    // The onboard calibration results: the fitness dot sits over the part of
    // the scale its value falls in, for an external compass (8 / 15 / 25)
    // and an internal one (doubled), and the parts are drawn in their colours.
    void compassFitnessDrawn_data()
    {
        QTest::addColumn<bool>("external");
        QTest::addColumn<float>("fitness");
        QTest::addColumn<QString>("part");
        // The scale ends at 25 for an external compass and at 50 for an internal one, so the share
        // is the fitness divided by that end. For fitness 12 this is 0.48 or 0.24, the first in
        // the yellow part (8 to 15) and the second in the green part (0 to 16).
        QTest::addColumn<double>("share");   // dot centre as a share of the bar
        QTest::newRow("internal 12 is green")   << false << 12.0f << "fitnessGreen"  << 12.0 / 50;
        QTest::newRow("external 12 is yellow")  << true  << 12.0f << "fitnessYellow" << 12.0 / 25;
        QTest::newRow("external 7.5 is green")  << true  << 7.5f  << "fitnessGreen"  << 7.5 / 25;
        QTest::newRow("external 9 is yellow")   << true  << 9.0f  << "fitnessYellow" << 9.0 / 25;
        QTest::newRow("internal 15 is green")   << false << 15.0f << "fitnessGreen"  << 15.0 / 50;
        QTest::newRow("internal 20 is yellow")  << false << 20.0f << "fitnessYellow" << 20.0 / 50;
        QTest::newRow("external 20 is red")     << true  << 20.0f << "fitnessRed"    << 20.0 / 25;
        QTest::newRow("internal 40 is red")     << false << 40.0f << "fitnessRed"    << 40.0 / 50;
        // 60 / 25 would be 2.4, far outside the bar, so the position is held at 1. The next row
        // does the same for a negative value at 0.
        QTest::newRow("beyond the end stays at the end") << true << 60.0f << "fitnessRed" << 1.0;
        QTest::newRow("below zero stays at the start")   << false << -3.0f << "fitnessGreen" << 0.0;
    }

    void compassFitnessDrawn()
    {
        QFETCH(bool, external);
        QFETCH(float, fitness);
        QFETCH(QString, part);
        QFETCH(double, share);
        ConnectedVehicle c;
        // Both compasses get the same setting and the same fitness, so the loop below can expect
        // the same drawing for each.
        QVERIFY(connectCopter(c, 102, withChanges(calibratedCopter(), { { "COMPASS_EXTERNAL", external ? 1 : 0 },
                                                                         { "COMPASS_EXTERN2", external ? 1 : 0 } })));
        SimulatedImu imu(c.sim.get());
        APMSensorsComponent component(c.vehicle, c.vehicle->autopilot());
        apmQmlWarnings.clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/APMSensorsComponent.qml"),
                                                                      { { QStringLiteral("vehicleComponent"), QVariant::fromValue<QObject*>(&component) } }));
        QVERIFY(page);
        QTRY_VERIFY(page->findChild<APMSensorsComponentController*>());
        auto* controller = page->findChild<APMSensorsComponentController*>();
        controller->calibrateCompass();
        QTRY_COMPARE(controller->activeCalType(), APMSensorsComponentController::CalTypeOnboardCompass);
        imu.sendMagCalReport(0, 3, 4, fitness);
        imu.sendMagCalReport(1, 3, 4, fitness);
        QTRY_COMPARE(controller->activeCalType(), APMSensorsComponentController::CalTypeNone);
        QObject* dialog = VntQmlTest::findItem(page.get(), QStringLiteral("onboardResultDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool() && dialog->property("opacity").toDouble() == 1.0);

        for (int i = 0; i < 2; ++i) {
            QQuickItem* bar = pageItem(dialog, QStringLiteral("fitnessBar%1").arg(i));
            QVERIFY(bar);
            // An item that has not been laid out yet has no width. The positions below are shares
            // of the width, so it has to be real first.
            QTRY_VERIFY(bar->isVisible() && bar->width() > 100);
            QQuickItem* dot = pageItem(bar, QStringLiteral("fitnessDot"));
            QVERIFY(dot);
            // x is the dot's left edge. Half its width is added because the middle of the dot
            // marks the value.
            const double centre = dot->x() + dot->width() / 2;
            QVERIFY2(std::abs(centre - bar->width() * share) < 1.0,
                     qPrintable(QStringLiteral("dot at %1 of %2").arg(centre).arg(bar->width())));

            // The parts side by side across the bar, once the row is laid out.
            QHash<QString, QRectF> parts;
            // Measures the three parts in the bar's coordinates and returns true only if they lie
            // side by side. Each must start where the one before ended, and the last must end at
            // the bar's right edge, within half a unit. It also fills parts, which the checks
            // below read.
            const auto readParts = [&]() {
                parts.clear();
                double left = 0;
                for (const char* name : { "fitnessGreen", "fitnessYellow", "fitnessRed" }) {
                    QQuickItem* rect = pageItem(bar, QString::fromLatin1(name));
                    if (!rect) {
                        return false;
                    }
                    const QRectF area = rect->mapRectToItem(bar, QRectF(0, 0, rect->width(), rect->height()));
                    parts.insert(QString::fromLatin1(name), area);
                    if (std::abs(area.left() - left) > 0.5 || area.width() <= 0) {
                        return false;
                    }
                    left = area.right();
                }
                return std::abs(left - bar->width()) < 0.5;
            };
            // The layout may come later than the dialog, so the measurement is repeated. parts
            // then holds the areas of the last, successful try.
            QTRY_VERIFY2(readParts(), qPrintable(QStringLiteral("bar %1 wide").arg(bar->width())));

            // The part under the dot's centre is the expected one.
            QString under;
            for (const char* name : { "fitnessGreen", "fitnessYellow", "fitnessRed" }) {
                const QRectF area = parts.value(QString::fromLatin1(name));
                // On a border two parts can match, because half a unit is allowed on each side.
                // The first match is kept, so the part further left wins.
                if (centre >= area.left() - 0.5 && centre <= area.right() + 0.5 && under.isEmpty()) {
                    under = QString::fromLatin1(name);
                }
            }
            // At the two ends of the scale only the dot's position is checked, not the part under
            // it.
            if (share > 0 && share < 1) {
                QCOMPARE(under, part);
            }

            // Drawn colours: each part where the dot does not cover it, the dot white.
            const QImage image = VntPixelChecks::grabItem(bar);
            QVERIFY(!image.isNull());
            // On a screen with a device pixel ratio above 1 the picture has more pixels than the
            // bar has units, so each position is multiplied by this factor before a pixel is read.
            const double scale = image.width() / bar->width();
            const QHash<QString, QColor> colours = { { "fitnessGreen", QColor(0, 128, 0) }, { "fitnessYellow", QColor(255, 255, 0) },
                                                     { "fitnessRed", QColor(255, 0, 0) } };
            for (auto it = parts.constBegin(); it != parts.constEnd(); ++it) {
                const QRectF& area = it.value();
                // Takes a point near the left or the right edge of the part, whichever is further
                // from the dot. With a bar of 250 and the dot at 120, the yellow part from 80 to
                // 150 offers 82 and 147; 82 is 38 away and 147 only 27, so 82 is read.
                const double x = std::abs(area.left() + 2 - centre) > std::abs(area.right() - 3 - centre) ? area.left() + 2 : area.right() - 3;
                const QColor drawn = image.pixelColor(int(x * scale), int(area.center().y() * scale));
                const QColor wanted = colours.value(it.key());
                // A tolerance of 30 for each colour channel allows for small differences in
                // rendering and still keeps green, yellow and red well apart.
                QVERIFY2(std::abs(drawn.red() - wanted.red()) < 30 && std::abs(drawn.green() - wanted.green()) < 30
                             && std::abs(drawn.blue() - wanted.blue()) < 30,
                         qPrintable(QStringLiteral("%1 drawn as %2").arg(it.key(), drawn.name())));
            }
            // At the ends half of the dot lies outside the bar's own picture.
            const double inside = qBound(2.0, centre, bar->width() - 3);
            const QColor dotColour = image.pixelColor(int(inside * scale), int(bar->height() / 2 * scale));
            QVERIFY2(dotColour.red() > 230 && dotColour.green() > 230 && dotColour.blue() > 230, qPrintable(dotColour.name()));
        }
        QMetaObject::invokeMethod(dialog, "close");
        QVERIFY2(apmQmlWarnings.isEmpty(), qPrintable(apmQmlWarnings.join('\n')));
    }

    // The pressure calibration button and its dialog by vehicle kind; Ok
    // starts the calibration.
    void pressureCalibrationDrawn_data()
    {
        // The vehicle type decides the button's label, the word "altitude" or "depth", and whether
        // the airspeed advice follows. The space at the end of the texts is part of what is
        // compared.
        QTest::addColumn<int>("mavType");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        const QString airspeed = QStringLiteral("To calibrate the airspeed sensor shield it from the wind. Do not touch the sensor or obstruct any holes during the calibration.");
        QTest::newRow("copter") << int(MAV_TYPE_QUADROTOR) << "Pressure"
                                << "Pressure calibration will set the altitude to zero at the current pressure reading. ";
        QTest::newRow("plane") << int(MAV_TYPE_FIXED_WING) << "Baro/Airspeed"
                               << "Pressure calibration will set the altitude to zero at the current pressure reading. " + airspeed;
        QTest::newRow("submarine") << int(MAV_TYPE_SUBMARINE) << "Pressure"
                                   << "Pressure calibration will set the depth to zero at the current pressure reading. ";
    }

    void pressureCalibrationDrawn()
    {
        QFETCH(int, mavType);
        QFETCH(QString, label);
        QFETCH(QString, text);
        ConnectedVehicle c;
        // The callback runs after connectCopter has set the quadrotor type and before the
        // heartbeats start, so the station sees only the type from the row.
        QVERIFY(connectCopter(c, 103, calibratedCopter(), [mavType](SimulatedVehicle* sim) { sim->setVehicleType(uint8_t(mavType)); }));
        APMSensorsComponent component(c.vehicle, c.vehicle->autopilot());
        apmQmlWarnings.clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/APMSensorsComponent.qml"),
                                                                      { { QStringLiteral("vehicleComponent"), QVariant::fromValue<QObject*>(&component) } }));
        QVERIFY(page);
        QTRY_VERIFY(page->findChild<APMSensorsComponentController*>());
        auto* controller = page->findChild<APMSensorsComponentController*>();
        QQuickItem* button = pageItem(page.get(), QStringLiteral("pressureButton"));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible() && button->width() > 0);
        QCOMPARE(button->property("text").toString(), label);
        // Emits the button's clicked signal by name, which runs the page's handler without a mouse
        // position.
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QObject* dialog = VntQmlTest::findItem(page.get(), QStringLiteral("confirmDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("title").toString(), label);
        QQuickItem* shown = pageItem(dialog, QStringLiteral("confirmText"));
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->property("text").toString(), text);
        // Accepting the dialog has the same effect as pressing Ok. Until then the click on the
        // button has only opened the question.
        QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
        QTRY_COMPARE(controller->activeCalType(), APMSensorsComponentController::CalTypePressure);
        QVERIFY2(apmQmlWarnings.isEmpty(), qPrintable(apmQmlWarnings.join('\n')));
    }
};

// The two classes with Q_OBJECT are defined in this source file and not in a header, so the
// generated moc code is included at the end, where both definitions are known.
VNT_TEST_APP_MAIN(APMSensorsTest)
#include "APMSensorsTest.moc"
