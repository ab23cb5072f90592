/*
 * Tests VntCameraControl on its own, without a vehicle: cameras are built from a MAVLink camera
 * information record or from a component id, host and port, then read, written and watched with
 * QSignalSpy. Static tables hold the expected capability bits, properties and operations, which
 * are compared with the class's flags and meta-object. Two subclasses open up inner setters and
 * timers and log the requests a ready camera schedules. The tests share persistent QSettings and
 * the default locale, so init() resets both, and a test that needs stored values has to write them
 * before it constructs its camera.
 */
#include "VntCameraControl.h"

#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

namespace {

// The capability bits and their properties.
const struct {
    // A single-bit mask, tested against the record's flags one row at a time.
    uint32_t    bit;
    // Looked up by text at run time, so the compiler can't catch a wrong spelling here;
    // qmlInterface() checks the names through propertyTable.
    const char* property;
} capabilityTable[] = {
    { 0x00000001, "capturesVideo" },     { 0x00000002, "capturesPhotos" },    { 0x00000004, "hasModes" },
    { 0x00000008, "photosInVideoMode" }, { 0x00000010, "videoInPhotoMode" },  { 0x00000040, "hasZoom" },
    { 0x00000080, "hasFocus" },          { 0x00000100, "hasVideoStream" },    { 0x00000200, "hasAutoTrack" },
    { 0x00001000, "hasLaser" },          { 0x00002000, "hasThermal" },        { 0x00004000, "hasDoubleVdieo" },
    { 0x00008000, "hasGimbalPitch" },    { 0x00010000, "hasGimbalYaw" },      { 0x00020000, "hasGimbalUp" },
    { 0x00040000, "hasGimbalDown" },     { 0x00080000, "hasGimbalCenter" },   { 0x00100000, "hasLED" },
    { 0x00200000, "hasFlip" },           { 0x00400000, "hasSwitch" },         { 0x00800000, "hasCalibration" },
    { 0x01000000, "hasAck" },            { 0x02000000, "showUIButton" },
    { 0x04000000, "GimbalControlSendWhenChanged" },                           { 0x08000000, "hasTargetDetection" },
    { 0x10000000, "hasOSD" },            { 0x20000000, "showCameraArea" },
};

// The properties QML binds to: name, whether QML may write it, and its
// change signal ("" for a constant).
const struct {
    const char* name;
    bool        writable;
    // The bare signal name without parentheses, because it is compared with QMetaMethod::name(),
    // which leaves the parameter list out.
    const char* notify;
} propertyTable[] = {
    { "version", false, "infoChanged" }, { "modelName", false, "infoChanged" }, { "vendor", false, "infoChanged" },
    { "firmwareVersion", false, "infoChanged" }, { "focalLength", false, "infoChanged" },
    { "sensorSize", false, "infoChanged" }, { "resolution", false, "infoChanged" },
    { "capturesVideo", false, "infoChanged" }, { "capturesPhotos", false, "infoChanged" },
    { "hasModes", false, "infoChanged" }, { "photosInVideoMode", false, "infoChanged" },
    { "videoInPhotoMode", false, "infoChanged" }, { "hasZoom", false, "infoChanged" },
    { "hasFocus", false, "infoChanged" }, { "hasVideoStream", false, "infoChanged" },
    { "hasAutoTrack", false, "infoChanged" }, { "hasLaser", false, "infoChanged" },
    { "hasThermal", false, "infoChanged" }, { "hasDoubleVdieo", false, "infoChanged" },
    { "hasGimbalPitch", false, "infoChanged" }, { "hasGimbalYaw", false, "infoChanged" },
    { "hasGimbalUp", false, "infoChanged" }, { "hasGimbalDown", false, "infoChanged" },
    { "hasGimbalCenter", false, "infoChanged" }, { "hasLED", false, "infoChanged" },
    { "hasFlip", false, "infoChanged" }, { "hasSwitch", false, "infoChanged" },
    { "hasCalibration", false, "infoChanged" }, { "hasAck", false, "infoChanged" },
    { "showUIButton", false, "infoChanged" }, { "GimbalControlSendWhenChanged", false, "infoChanged" },
    { "hasTargetDetection", false, "infoChanged" }, { "hasOSD", false, "infoChanged" },
    { "showCameraArea", false, "infoChanged" }, { "isBasic", false, "infoChanged" },
    { "storageFree", false, "storageFreeChanged" }, { "storageFreeStr", false, "storageFreeChanged" },
    { "storageTotal", false, "storageTotalChanged" }, { "batteryRemaining", false, "batteryRemainingChanged" },
    { "batteryRemainingStr", false, "batteryRemainingChanged" }, { "storageStatus", false, "storageStatusChanged" },
    { "paramComplete", false, "parametersReady" }, { "exposureMode", false, "parametersReady" },
    { "ev", false, "parametersReady" }, { "iso", false, "parametersReady" },
    { "shutterSpeed", false, "parametersReady" }, { "aperture", false, "parametersReady" },
    { "wb", false, "parametersReady" }, { "mode", false, "parametersReady" },
    { "activeSettings", false, "activeSettingsChanged" },
    { "zoomLevel", true, "zoomLevelChanged" }, { "focusLevel", true, "focusLevelChanged" },
    { "videoStatus", false, "videoStatusChanged" }, { "photoStatus", false, "photoStatusChanged" },
    { "cameraMode", true, "cameraModeChanged" }, { "photoLapse", true, "photoLapseChanged" },
    { "photoLapseCount", true, "photoLapseCountChanged" }, { "photoMode", true, "photoModeChanged" },
    { "recordTime", false, "recordTimeChanged" }, { "recordTimeStr", false, "recordTimeChanged" },
    { "imageCount", false, "imageCountChanged" },
    { "currentStream", true, "currentStreamChanged" }, { "autoStream", false, "autoStreamChanged" },
    { "streams", false, "streamsChanged" }, { "currentStreamInstance", false, "currentStreamChanged" },
    { "thermalStreamInstance", false, "thermalStreamChanged" }, { "streamLabels", false, "streamLabelsChanged" },
    { "thermalMode", true, "thermalModeChanged" }, { "thermalOpacity", true, "thermalOpacityChanged" },
    { "autoTrack", true, "autoTrackChanged" }, { "picInPic", true, "picInPicChanged" },
    { "osdEnable", true, "osdEnabledChanged" }, { "autoTargetDetection", true, "autoTargetDetectionChanged" },
    { "laserDistance", true, "laserDistanceChanged" },
    { "cameraHorizontalViewAngleMax", true, "cameraSettingChanged" },
    { "cameraHorizontalViewAngleMin", true, "cameraSettingChanged" },
    { "cameraVerticalViewAngleMax", true, "cameraSettingChanged" },
    { "cameraVerticalViewAngleMin", true, "cameraSettingChanged" },
    { "cameraZoomLevelMax", true, "cameraSettingChanged" }, { "cameraZoomLevelMin", true, "cameraSettingChanged" },
    { "cameraAreaPosition1", false, "cameraAreaPositionChanged" },
    { "cameraAreaPosition2", false, "cameraAreaPositionChanged" },
    { "cameraAreaPosition3", false, "cameraAreaPositionChanged" },
    { "cameraAreaPosition4", false, "cameraAreaPositionChanged" },
    { "cameraTargetCoordinate", false, "cameraAreaPositionChanged" }, { "cameraAreaPath", false, "" },
    { "targetXmin", true, "targetSreenCorChanged" }, { "targetXmax", true, "targetSreenCorChanged" },
    { "targetYmin", true, "targetSreenCorChanged" }, { "targetYmax", true, "targetSreenCorChanged" },
    { "streamModeModel", false, "" }, { "iRColorModel", false, "" }, { "yawModeModel", false, "" },
    { "rcChannelModel", false, "" },
    { "gimbalPitchRcMapChan", true, "gimbalRcMapChanChanged" }, { "gimbalYawRcMapChan", true, "gimbalRcMapChanChanged" },
    { "gimbalZoomRcMapChan", true, "gimbalRcMapChanChanged" },
};

// The operations QML calls.
const char* const invokableTable[] = {
    "setVideoMode(CameraMode)", "setVideoMode()", "setPhotoMode()", "toggleMode()", "takePhoto()", "stopTakePhoto()",
    "startVideo()", "stopVideo()", "toggleVideo()", "resetSettings()", "formatCard(int)", "formatCard()",
    "stepZoom(int)", "startZoom(int)", "stopZoom()", "stopStream()", "resumeStream()", "setGimbalCenter()",
    "setGimbalUp()", "setGimbalDown()", "setAutoTrackCmd(int)", "setAutoTrackCmd(int,int)",
    "setTargetDetectionCmd(int)", "setOsdCmd(int)", "setThremalMotion(int)", "setLaserMotion(int)",
    "setGimbalMotion(float,float)", "setDecreaseFocus()", "setIncreaseFocus()", "setStopFocus()", "toggleLED()",
    "switchCamera()", "cameraFlip()", "caculateCameraArea()", "setIrColor(int)", "setYawMode(int)", "rebootPod()",
};

// Builds the record that the camera constructor takes. Callers keep it in a local declared before
// the camera, so it outlives the camera that was given a pointer to it.
mavlink_camera_information_t record(const char* vendor, const char* model, uint32_t flags, uint32_t firmware = 0)
{
    // Zeroing comes first: the copies below bring no NUL of their own, so a name shorter than its
    // field is ended by these zero bytes.
    mavlink_camera_information_t info{};
    // The record's texts fill all 32 bytes when they are that long (no NUL then).
    std::memcpy(info.vendor_name, vendor, qMin(std::strlen(vendor), sizeof(info.vendor_name)));
    // The length is limited to the field, so a longer name is cut rather than written over the
    // fields that follow. For the 6 letters of "A8MINI", 6 bytes are copied and 26 stay zero.
    std::memcpy(info.model_name, model, qMin(std::strlen(model), sizeof(info.model_name)));
    // Left unchecked, so tests can also pass bits that have no property.
    info.flags            = flags;
    info.firmware_version = firmware;
    return info;
}

// Reaches the storage and battery the status handling sets.
class StatusCamera : public VntCameraControl
{
public:
    using VntCameraControl::VntCameraControl;
    using VntCameraControl::_setStorage;
    using VntCameraControl::_setBatteryRemaining;
    using VntCameraControl::_setVideoStatus;
    using VntCameraControl::_setPhotoStatus;
    using VntCameraControl::_recordTimer;
    using VntCameraControl::_captureStatusTimer;
};

// Notes the status requests a ready camera schedules, in the order they run.
class ReadyCamera : public StatusCamera
{
public:
    using StatusCamera::StatusCamera;

    // Filled by the overrides below and compared as a whole, so both the order and an extra
    // request count.
    QStringList requests;

protected:
    // The overrides don't call the base versions, so a request leaves a word in the list and does
    // nothing else. They take effect once construction of this class has begun; a call made inside
    // the base constructor still runs the base version.
    void _requestCameraSettings() override { requests << "settings"; }
    void _requestStorageInfo() override { requests << "storage"; }
    void _requestCaptureStatus() override { requests << "capture"; }
    void _checkForVideoStreams() override { requests << "streams"; }
};

} // namespace

// Each test builds its own camera objects, so the state carried from one to the next is what lies
// outside them, in QSettings and the default locale.
class CameraControlTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so a row can't
    // see what the row before it stored.
    void init()
    {
        // Cameras read their settings while they are constructed, so a value left behind would
        // change the defaults that tests expect, such as the opacity of 85.
        QSettings().clear();
        QLocale::setDefault(QLocale::c());
    }

    // storageFreeText() switches the process to a German locale; this puts the C locale back at
    // the end of the run whatever the last test did.
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // QML reaches the camera by these names alone: each property with its
    // access and change signal, and each operation.
    void qmlInterface()
    {
        // The static meta-object is enough for the whole check, so no camera is constructed.
        const QMetaObject* meta = &VntCameraControl::staticMetaObject;
        QSet<QByteArray> names;
        for (const auto& row : propertyTable) {
            // Searches inherited properties too and gives -1 for an unknown name, which has to be
            // ruled out before property() is used.
            const int index = meta->indexOfProperty(row.name);
            QVERIFY2(index >= 0, row.name);
            const QMetaProperty property = meta->property(index);
            QVERIFY2(property.isWritable() == row.writable, row.name);
            // An empty notify text stands for a property that never changes, which must then be
            // declared constant, as QML bindings to it get no signal.
            if (*row.notify) {
                QVERIFY2(property.hasNotifySignal(), row.name);
                QCOMPARE(property.notifySignal().name(), QByteArray(row.notify));
            } else {
                QVERIFY2(property.isConstant(), row.name);
            }
            // Collected for the reverse check below: this loop finds properties that are missing,
            // the next one finds properties the table doesn't know. A new property therefore needs
            // a row in propertyTable.
            names.insert(row.name);
        }
        // Nothing beyond them but what the fact group itself offers.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); i++) {
            // Starting at propertyOffset() skips what the base classes declare and leaves the
            // properties of VntCameraControl itself.
            QVERIFY2(names.contains(meta->property(i).name()), meta->property(i).name());
        }
        for (const char* signature : invokableTable) {
            // Expects a normalized signature, without spaces or parameter names:
            // "setAutoTrackCmd(int,int)" is found, the same text with a space after the comma is
            // not.
            const int index = meta->indexOfMethod(signature);
            QVERIFY2(index >= 0, signature);
            // indexOfMethod() finds signals as well, so the type is checked too: an operation has
            // to be an invokable method or a slot.
            QVERIFY2(meta->method(index).methodType() == QMetaMethod::Method
                         || meta->method(index).methodType() == QMetaMethod::Slot, signature);
        }
    }

    void capabilityProperties_data()
    {
        // Whole flag words rather than single bits, so each row checks set and clear bits
        // together. 0x000001C3, for example, is 0x100 + 0x80 + 0x40 + 0x2 + 0x1: video stream,
        // focus, zoom, photos and video are true and the rest false.
        QTest::addColumn<uint32_t>("flags");
        QTest::newRow("network pod") << uint32_t(0x210DC247);
        QTest::newRow("Skydroid pod") << uint32_t(0x01FE8003);
        QTest::newRow("MAVLink camera") << uint32_t(0x000001C3);
        // Exactly the five bits that capabilityTable leaves out: 0x80000000, 0x40000000, 0x800,
        // 0x400 and 0x20. Each property must read false although the flags aren't zero.
        QTest::newRow("bits without property") << uint32_t(0xC0000C20);
    }

    void capabilityProperties()
    {
        QFETCH(uint32_t, flags);
        const mavlink_camera_information_t info = record("Vendor", "Model", flags);
        VntCameraControl camera(&info, nullptr, 100);
        for (const auto& row : capabilityTable) {
            // An unknown property name gives an invalid QVariant, which reads as false. A misspelt
            // name would therefore fail just in the rows that set its bit.
            QCOMPARE(camera.property(row.property).toBool(), (flags & row.bit) != 0);
        }
    }

    // The pod constructor: identity from the component id, fixed RC mapping.
    void podConstructor()
    {
        // Stored values that differ from the fixed ones expected below, 3 against 14 for pitch and
        // 20 against 85 for opacity, so a constructor that read them would be noticed.
        QSettings().setValue(QStringLiteral("VntCameraControl/gimbalPitchRcMapChan"), 3);
        QSettings().setValue(QStringLiteral("VntCameraControl/gimbalYawRcMapChan"), 4);
        QSettings().setValue(QStringLiteral("VntCameraControl/gimbalZoomRcMapChan"), 5);
        QSettings().setValue(QStringLiteral("ThermalOpacity"), 20.0);

        // The component id 104 decides name, vendor and flags. The name passed in must not show up
        // anywhere.
        VntCameraControl viewlink(nullptr, 104, QStringLiteral("ignored"), QStringLiteral("127.0.0.1"), 2000);
        QCOMPARE(viewlink.modelName(), QStringLiteral("Viewling"));
        QCOMPARE(viewlink.vendor(), QStringLiteral("Viewling"));
        QCOMPARE(viewlink.flags(), uint32_t(0x210DC247));
        // Both follow from the flags: 0x210DC247 contains 0x00080000 for the centre command but
        // not 0x00020000 for up.
        QVERIFY(viewlink.hasGimbalCenter());
        QVERIFY(!viewlink.hasGimbalUp());
        QCOMPARE(viewlink.gimbalPitchRcMapChan(), 14);
        QCOMPARE(viewlink.gimbalYawRcMapChan(), 13);
        QCOMPARE(viewlink.gimbalZoomRcMapChan(), 0);
        QCOMPARE(viewlink.thermalOpacity(), 85.0);
        QCOMPARE(viewlink.podHost(), QStringLiteral("127.0.0.1"));
        QCOMPARE(viewlink.podPort(), 2000);
        // "No mapping" plus 16 channels. The list index is thus the channel number itself, and 0,
        // as for zoom above, means that no channel is mapped.
        QCOMPARE(viewlink.rcChannelModel().size(), 17);
        QCOMPARE(viewlink.rcChannelModel().first(), QStringLiteral("No mapping"));
        QCOMPARE(viewlink.rcChannelModel().at(16), QStringLiteral("channel 16"));
        QCOMPARE(viewlink.iRColorModel(), (QStringList{ "White hot", "Black hot", "rainbow", "lava" }));
        QCOMPARE(viewlink.yawModeModel(), (QStringList{ "Yaw follow", "Yaw lock" }));
        QCOMPARE(viewlink.streamModeModel(), (QStringList{ "Visible", "Thermal", "PIP 1", "PIP 2" }));
        QVERIFY(!viewlink.paramComplete());   // no _initWhenReady for pods

        VntCameraControl inyyo(nullptr, 101, QString(), QStringLiteral("127.0.0.1"), 2000);
        QCOMPARE(inyyo.modelName(), QStringLiteral("INYYO"));

        // An id that the constructor has no identity for still gives a usable object, with an
        // empty name, no capabilities and empty option lists.
        VntCameraControl other(nullptr, 105, QString(), QStringLiteral("127.0.0.1"), 2000);
        QVERIFY(other.modelName().isEmpty());
        QCOMPARE(other.flags(), uint32_t(0));
        QVERIFY(other.rcChannelModel().isEmpty());
    }

    // Record constructor: option lists by model, settings read, basic camera ready at once.
    void recordConstructor()
    {
        // Pitch is stored and yaw is not, so the checks below cover both a value read from the
        // settings and the fallback of 0.
        QSettings().setValue(QStringLiteral("VntCameraControl/gimbalPitchRcMapChan"), 3);
        QSettings().setValue(QStringLiteral("PhotoLapse"), 2.5);
        // Stored as the number of the enum value; 2 has to come back as THERMAL_FULL.
        QSettings().setValue(QStringLiteral("ThermalMode"), 2);

        // The flags are those of the 104 pod above, yet the option lists differ: they don't follow
        // from the capability bits.
        const mavlink_camera_information_t a8 = record("A8MINI", "A8MINI", 0x210DC247, 0x01020304);
        VntCameraControl a8mini(&a8, nullptr, 100);
        QCOMPARE(a8mini.yawModeModel(), (QStringList{ "Yaw follow", "Yaw lock", "FPV mode" }));
        QVERIFY(a8mini.iRColorModel().isEmpty());
        QCOMPARE(a8mini.rcChannelModel().size(), 17);
        QCOMPARE(a8mini.gimbalPitchRcMapChan(), 3);
        QCOMPARE(a8mini.gimbalYawRcMapChan(), 0);
        QCOMPARE(a8mini.photoLapse(), 2.5);
        QCOMPARE(a8mini.thermalMode(), VntCameraControl::THERMAL_FULL);
        // The top byte, the next byte and the lower 16 bits, each in decimal: 0x01020304 gives 1,
        // 2 and 0x0304 = 3 * 256 + 4 = 772.
        QCOMPARE(a8mini.firmwareVersion(), QStringLiteral("1.2.772"));
        QCOMPARE(a8mini.cameraMode(), VntCameraControl::CAM_MODE_VISIBLE);
        QCOMPARE(a8mini.storageStatus(), VntCameraControl::STORAGE_NOT_SUPPORTED);
        // The initial value differs from both STOPPED and RUNNING, so the first status a camera
        // reports counts as a change; modeStatus() relies on this.
        QCOMPARE(int(a8mini.videoStatus()), 255);
        // Starts at -1 rather than at a level within the zoom range, as no level has been set or
        // reported yet.
        QCOMPARE(a8mini.zoomLevel(), -1.0);

        const mavlink_camera_information_t plain = record("Vendor", "Plain", 0x3);
        VntCameraControl camera(&plain, nullptr, 100);
        QVERIFY(camera.isBasic());
        QVERIFY(camera.paramComplete());   // set during construction
        QVERIFY(camera.streamModeModel().isEmpty());
        QVERIFY(camera.iRColorModel().isEmpty());
        QVERIFY(camera.yawModeModel().isEmpty());
        QVERIFY(camera.rcChannelModel().isEmpty());
        QVERIFY(camera.exposureMode() == nullptr);
    }

    // A basic camera is ready at once: its settings, then its streams after
    // 250 ms, its storage after 2500 ms and its capture status after 2750 ms.
    void readySchedule()
    {
        // 0x103 is video, photos and the video stream bit 0x100. Without that last bit no stream
        // request would be made.
        const mavlink_camera_information_t info = record("Vendor", "Plain", 0x103);
        ReadyCamera camera(&info, nullptr, 100);
        QVERIFY(camera.paramComplete());
        QVERIFY(camera._captureStatusTimer.isActive());
        QVERIFY(camera._captureStatusTimer.isSingleShot());
        QCOMPARE(camera._captureStatusTimer.interval(), 2750);
        // Waits in the event loop, which the timers need, and goes on as soon as the third request
        // is noted, normally after about 2.75 s. The 30 s are a limit for slow machines.
        QTRY_COMPARE_WITH_TIMEOUT(camera.requests.size(), 3, 30000);
        // "settings" is missing on purpose: that request is made during base construction, before
        // the override above is in place. The other three come from timers and reach the
        // overrides.
        QCOMPARE(camera.requests, (QStringList{ "streams", "storage", "capture" }));

        // A pod of the pod constructor schedules nothing.
        ReadyCamera pod(nullptr, 104, QString(), QStringLiteral("127.0.0.1"), 2000);
        // Read at once, without an event loop run in between, so this shows that construction
        // itself started no timer.
        QVERIFY(!pod._captureStatusTimer.isActive());
        QVERIFY(!pod.paramComplete());
    }

    void storageFreeText_data()
    {
        QTest::addColumn<quint32>("freeMb");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023 MB") << quint32(1023) << QStringLiteral("1023 MB");
        // From 1024 MB on the text switches to GB with two decimals, and the separators come from
        // the locale: a decimal comma and a point between thousands.
        QTest::newRow("1024 MB") << quint32(1024) << QStringLiteral("1,00 GB");
        QTest::newRow("1536 MB") << quint32(1536) << QStringLiteral("1,50 GB");
        // The unit is chosen from the unrounded number. 1048575 is still below 1024 * 1024, so it
        // stays in GB, and 1048575 / 1024 = 1023.999 is then rounded to 1.024,00.
        QTest::newRow("1048575 MB") << quint32(1048575) << QStringLiteral("1.024,00 GB");
        QTest::newRow("1048576 MB") << quint32(1048576) << QStringLiteral("1,00 TB");
    }

    void storageFreeText()
    {
        QFETCH(quint32, freeMb);
        QFETCH(QString, text);
        // Has to be set in each row, because init() puts the C locale back before the next one.
        // German separators show that the text isn't built with fixed ones.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const mavlink_camera_information_t info = record("Vendor", "Model", 0);
        StatusCamera camera(&info, nullptr, 100);
        QSignalSpy changed(&camera, &VntCameraControl::storageFreeChanged);
        camera._setStorage(freeMb, 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(camera.storageFreeStr(), text);
    }

    // Without a vehicle nothing can be stopped: the interval capture stays shown.
    void stopPhotoWithoutVehicle()
    {
        // Photo capability and a running interval capture are what a stop normally needs, which
        // leaves the null vehicle as the reason for the refusal.
        const mavlink_camera_information_t info = record("Vendor", "Model", 0x3);
        StatusCamera camera(&info, nullptr, 100);
        camera._setPhotoStatus(VntCameraControl::PHOTO_CAPTURE_INTERVAL_IN_PROGRESS);
        QVERIFY(!camera.stopTakePhoto());
        QCOMPARE(camera.photoStatus(), VntCameraControl::PHOTO_CAPTURE_INTERVAL_IN_PROGRESS);
    }

    // Checks the texts at their start values and then the refresh timer, which has to run exactly
    // as long as the recording does.
    void batteryAndRecordTime()
    {
        const mavlink_camera_information_t info = record("Vendor", "Model", 0);
        StatusCamera camera(&info, nullptr, 100);
        // Until a battery value arrives the text is empty rather than "0 %".
        QCOMPARE(camera.batteryRemainingStr(), QString());
        camera._setBatteryRemaining(57);
        QCOMPARE(camera.batteryRemainingStr(), QStringLiteral("57 %"));
        QCOMPARE(camera.recordTimeStr(), QStringLiteral("00:00:00"));

        QSignalSpy recordTime(&camera, &VntCameraControl::recordTimeChanged);
        camera._setVideoStatus(VntCameraControl::VIDEO_CAPTURE_STATUS_RUNNING);
        QVERIFY(camera._recordTimer.isActive());
        QCOMPARE(camera._recordTimer.interval(), 333);
        QVERIFY(!camera._recordTimer.isSingleShot());
        QTRY_VERIFY(recordTime.count() >= 1);   // the 333 ms refresh runs
        // The count is taken after this call, so a signal sent by the stop itself is already
        // included and can't be mistaken for a late refresh.
        camera._setVideoStatus(VntCameraControl::VIDEO_CAPTURE_STATUS_STOPPED);
        const int count = recordTime.count();
        // More than two periods of 333 ms, so a timer still running would have raised the count.
        QTest::qWait(700);
        QCOMPARE(recordTime.count(), count);   // and stops with the recording
    }

    // A pod of the pod constructor keeps its record time at 0 and runs no
    // refresh while recording.
    void podRecordTime()
    {
        StatusCamera pod(nullptr, 101, QString(), QStringLiteral("127.0.0.1"), 2000);
        QSignalSpy recordTime(&pod, &VntCameraControl::recordTimeChanged);
        pod._setVideoStatus(VntCameraControl::VIDEO_CAPTURE_STATUS_RUNNING);
        QCOMPARE(pod.videoStatus(), VntCameraControl::VIDEO_CAPTURE_STATUS_RUNNING);
        QVERIFY(!pod._recordTimer.isActive());
        // Longer than one 333 ms period, so even the first refresh would have been seen.
        QTest::qWait(400);
        QCOMPARE(recordTime.count(), 0);
        QCOMPARE(pod.recordTimeStr(), QStringLiteral("00:00:00"));
        // Stopping still announces the record time once, although it stayed at 0, so listeners get
        // exactly one update for a pod's recording.
        pod._setVideoStatus(VntCameraControl::VIDEO_CAPTURE_STATUS_STOPPED);
        QCOMPARE(recordTime.count(), 1);
    }

    void thermalOpacity_data()
    {
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("signalled");
        // Out-of-range values are limited to 0 and 100 first. The limited value is then compared
        // with the current 85, so both rows count as changes.
        QTest::newRow("below range") << -5.0 << 0.0 << true;
        QTest::newRow("above range") << 250.0 << 100.0 << true;
        // 85.05 is 0.05 away from the current 85.0, which is treated as no change: the old value
        // stays, with no signal and nothing stored.
        QTest::newRow("within 0.1") << 85.05 << 85.0 << false;
        QTest::newRow("just beyond 0.1") << 85.2 << 85.2 << true;
    }

    void thermalOpacity()
    {
        QFETCH(double, written);
        QFETCH(double, stored);
        QFETCH(bool, signalled);
        const mavlink_camera_information_t info = record("Vendor", "Model", 0);
        VntCameraControl camera(&info, nullptr, 100);
        QCOMPARE(camera.thermalOpacity(), 85.0);
        QSignalSpy changed(&camera, &VntCameraControl::thermalOpacityChanged);
        camera.setThermalOpacity(written);
        QCOMPARE(camera.thermalOpacity(), stored);
        QCOMPARE(changed.count(), signalled ? 1 : 0);
        // init() removed the key, so its presence now shows that this write stored it. Storing and
        // signalling go together.
        QCOMPARE(QSettings().contains(QStringLiteral("ThermalOpacity")), signalled);
    }

    // Lens limits are kept per model name, under a key made safe from it.
    void lensLimitKeys_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << QStringLiteral("Cam-1.2_x") << QStringLiteral("Cam-1.2_x_cameraHorizontalViewAngleMax");
        QTest::newRow("slash and spaces") << QStringLiteral("A/B C") << QStringLiteral("A_B_C_cameraHorizontalViewAngleMax");
        // Fills the record's name field completely and leaves no NUL, so the name has to be read
        // by length. Reading on would put bytes of the next field into the key.
        QTest::newRow("32 characters") << QStringLiteral("01234567890123456789012345678901")
                                       << QStringLiteral("01234567890123456789012345678901_cameraHorizontalViewAngleMax");
        // The accented letter takes two bytes in UTF-8 but gives one underscore, so the
        // replacement works on characters after decoding. The second underscore is the separator
        // before the setting's name.
        QTest::newRow("non-ASCII") << QStringLiteral("Kamera\u00e9") << QStringLiteral("Kamera__cameraHorizontalViewAngleMax");
    }

    void lensLimitKeys()
    {
        QFETCH(QString, model);
        QFETCH(QString, key);
        const mavlink_camera_information_t info = record("Vendor", model.toUtf8().constData(), 0);
        {
            // Lives in its own block so that it is gone before the second camera is constructed,
            // which can then know the value from the settings alone.
            VntCameraControl camera(&info, nullptr, 100);
            QSignalSpy changed(&camera, &VntCameraControl::cameraSettingChanged);
            camera.setCameraHorizontalViewAngleMax(45);
            QCOMPARE(changed.count(), 1);
        }
        QSettings settings;
        // Limits are stored as text, and a whole number has no decimals.
        QCOMPARE(settings.value(key).toString(), QStringLiteral("45"));
        // QSettings treats "/" in a key as a group separator, so a model name such as "A/B C" used
        // unchanged would have created a group "A".
        QCOMPARE(settings.childGroups(), QStringList());   // no "/" made a group
        VntCameraControl again(&info, nullptr, 100);
        QCOMPARE(again.cameraHorizontalViewAngleMax(), 45.0);
    }

    void keyPrefixLength()
    {
        // Longer names are cut to 32 characters, the length of the record's name field. Two names
        // that differ only after that would share their limits.
        QCOMPARE(VntCameraControl::settingsKeyPrefix(QString(40, QLatin1Char('a'))), QString(32, QLatin1Char('a')));
        // Slash, backslash and space each become one underscore, so different names can also lead
        // to the same prefix.
        QCOMPARE(VntCameraControl::settingsKeyPrefix(QStringLiteral("a/b\\c d")), QStringLiteral("a_b_c_d"));
    }

    // One model's limits are written and both models are read back: the first must return its
    // values, the second must keep the defaults.
    void lensLimitsPerModel()
    {
        const mavlink_camera_information_t first = record("V", "First", 0);
        const mavlink_camera_information_t second = record("V", "Second", 0);
        {
            VntCameraControl a(&first, nullptr, 100);
            a.setCameraZoomLevelMax(30);
            // Chosen, like 1234567 below, to have more than six significant digits, which shows
            // how the number is turned into text.
            a.setCameraVerticalViewAngleMin(0.0001234567);
            a.setCameraHorizontalViewAngleMin(3.5);
            a.setCameraVerticalViewAngleMax(50);
            a.setCameraZoomLevelMin(2);
            a.setCameraHorizontalViewAngleMax(1234567);
        }
        QSettings settings;
        // Six significant digits are kept: 0.0001234567 becomes 0.000123457, and 1234567 changes
        // to exponent form. A limit read back can therefore differ slightly from the one that was
        // set.
        QCOMPARE(settings.value("First_cameraVerticalViewAngleMin").toString(), QStringLiteral("0.000123457"));
        QCOMPARE(settings.value("First_cameraHorizontalViewAngleMax").toString(), QStringLiteral("1.23457e+06"));
        VntCameraControl a(&first, nullptr, 100);
        VntCameraControl b(&second, nullptr, 100);
        QCOMPARE(a.cameraZoomLevelMax(), 30.0);
        QCOMPARE(a.cameraZoomLevelMin(), 2.0);
        QCOMPARE(a.cameraHorizontalViewAngleMin(), 3.5);
        QCOMPARE(a.cameraVerticalViewAngleMax(), 50.0);
        // From here on these are the defaults, unaffected by the first model because each key
        // begins with the model's name.
        QCOMPARE(b.cameraZoomLevelMax(), 10.0);
        QCOMPARE(b.cameraZoomLevelMin(), 1.0);
        QCOMPARE(b.cameraHorizontalViewAngleMax(), 66.6);
        QCOMPARE(b.cameraHorizontalViewAngleMin(), 7.2);
        QCOMPARE(b.cameraVerticalViewAngleMax(), 66.6);
        QCOMPARE(b.cameraVerticalViewAngleMin(), 7.2);
    }

    // Writes that signal only on a change, and those that always do.
    void writesAndSignals()
    {
        const mavlink_camera_information_t info = record("Vendor", "Model", 0);
        VntCameraControl camera(&info, nullptr, 100);

        QSignalSpy box(&camera, &VntCameraControl::targetSreenCorChanged);
        // The corners start at -1, which is why the next write changes nothing.
        QCOMPARE(camera.targetXmin(), qint16(-1));
        camera.setTargetXmin(-1);
        camera.setTargetXmin(10);
        camera.setTargetXmax(20);
        camera.setTargetYmin(30);
        camera.setTargetYmax(40);
        camera.setTargetYmax(40);
        // Six writes but four signals: the first -1 equals the start value and the second 40
        // repeats the one before it.
        QCOMPARE(box.count(), 4);

        QSignalSpy rc(&camera, &VntCameraControl::gimbalRcMapChanChanged);
        camera.setGimbalPitchRcMapChan(0);   // unchanged (setting default 0)
        camera.setGimbalPitchRcMapChan(5);
        camera.setGimbalYawRcMapChan(6);
        camera.setGimbalZoomRcMapChan(7);
        QCOMPARE(rc.count(), 3);
        // The constructor reads this key, but the setter doesn't write it, so a mapping changed
        // here lasts no longer than the object.
        QVERIFY(!QSettings().contains(QStringLiteral("VntCameraControl/gimbalPitchRcMapChan")));

        QSignalSpy laser(&camera, &VntCameraControl::laserDistanceChanged);
        camera.setLaserDistance(12.5);
        camera.setLaserDistance(12.5);
        // Two signals for the same distance: each measurement is announced, even if it equals the
        // previous one.
        QCOMPARE(laser.count(), 2);
        QCOMPARE(camera.laserDistance(), 12.5);

        QSignalSpy thermal(&camera, &VntCameraControl::thermalModeChanged);
        camera.setThermalMode(VntCameraControl::THERMAL_BLEND);
        QCOMPARE(thermal.count(), 1);
        // Stored at once as the enum's number, 1 for THERMAL_BLEND, the form in which the
        // constructor reads it back.
        QCOMPARE(QSettings().value(QStringLiteral("ThermalMode")).toUInt(), 1u);

        QSignalSpy pip(&camera, &VntCameraControl::picInPicChanged);
        camera.setPicInPic(true);
        QVERIFY(camera.picInPic());
        // The value changes without a signal, so a QML binding to this property isn't updated by
        // such a write.
        QCOMPARE(pip.count(), 0);

        camera.setPhotoModeValue(VntCameraControl::PHOTO_CAPTURE_TIMELAPSE);
        camera.setPhotoLapse(4);
        camera.setPhotoLapseCount(9);
        // The three photo settings are checked at their plain keys, without a model name, so they
        // are shared by all cameras, unlike the lens limits.
        QSettings settings;
        QCOMPARE(settings.value("PhotoMode").toInt(), 1);
        QCOMPARE(settings.value("PhotoLapse").toDouble(), 4.0);
        QCOMPARE(settings.value("PhotoLapseCount").toInt(), 9);
    }

    // Mode requests: only photo and video modes go anywhere.
    void modeStatus()
    {
        const mavlink_camera_information_t info = record("Vendor", "Model", 0);
        StatusCamera camera(&info, nullptr, 100);
        QSignalSpy video(&camera, &VntCameraControl::videoStatusChanged);
        // The first call changes the initial 255 and signals; the second repeats the status and
        // stays silent.
        camera._setVideoStatus(VntCameraControl::VIDEO_CAPTURE_STATUS_STOPPED);
        camera._setVideoStatus(VntCameraControl::VIDEO_CAPTURE_STATUS_STOPPED);
        QCOMPARE(video.count(), 1);
        // Has to be set up before the call that logs. Despite its name it is also a check: Qt Test
        // fails the function if the message doesn't appear.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("setCameraMode\\(\\) Invalid mode"));
        // Makes sure the category's debug output is on, as a filtered message would never reach
        // the handler and the expectation above would fail.
        QLoggingCategory::setFilterRules(QStringLiteral("CameraControlLog.debug=true"));
        camera.setCameraMode(VntCameraControl::CAM_MODE_SURVEY);
        // Filter rules apply to the whole process, so they are emptied again to keep the debug
        // output out of whatever runs next.
        QLoggingCategory::setFilterRules(QString());
    }
};

// Supplies main() with an application object, whose event loop the timer tests depend on, and runs
// the private slots as tests, feeding each from its _data slot where there is one.
QTEST_MAIN(CameraControlTest)

#include "CameraControlTest.moc"
