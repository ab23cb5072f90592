/*
 * Exposes a set of option values to QML as read-only properties, each backed by a virtual getter
 * with an inline default. A read from QML goes through the property to the getter, so a subclass
 * changes the answer by overriding the getter alone, without declaring the property again.
 * VntOptions hands out a VntFlyViewOptions, which points back to its maker and is deleted by it.
 * Properties marked CONSTANT have no change signal, while the others depend on the overriding
 * class to emit theirs.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Needed ahead of its definition because the two classes refer to each other; a pointer member and
// a constructor parameter need no complete type.
class VntOptions;

// Options of the fly view. Every answer is a virtual operation that a
// customised core plugin may override; these are the station's own values.
class VntFlyViewOptions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showMultiVehicleList       READ showMultiVehicleList       CONSTANT)
    Q_PROPERTY(bool showInstrumentPanel        READ showInstrumentPanel        CONSTANT)
    Q_PROPERTY(bool showMapScale               READ showMapScale               CONSTANT)
    Q_PROPERTY(bool guidedBarShowEmergencyStop READ guidedBarShowEmergencyStop NOTIFY guidedBarShowEmergencyStopChanged)
    Q_PROPERTY(bool guidedBarShowOrbit         READ guidedBarShowOrbit         NOTIFY guidedBarShowOrbitChanged)
    Q_PROPERTY(bool guidedBarShowROI           READ guidedBarShowROI           NOTIFY guidedBarShowROIChanged)

public:
    // No parent: the options object that makes it keeps it.
    explicit VntFlyViewOptions(VntOptions* options, QObject* parent = nullptr);

    // Declared CONSTANT, like the next two: QML bindings do not watch it for changes, so an
    // override has to give the same answer for the whole life of the object.
    virtual bool showMultiVehicleList() const       { return true; }
    virtual bool showMapScale() const               { return true; }
    virtual bool showInstrumentPanel() const        { return true; }
    // This getter and the two after it have notify signals, so an override may vary its answer at
    // run time, provided it emits the matching signal after the new value can be read. Otherwise
    // bindings keep showing the old one.
    virtual bool guidedBarShowEmergencyStop() const { return true; }
    virtual bool guidedBarShowOrbit() const         { return true; }
    virtual bool guidedBarShowROI() const           { return true; }

    // Plain C++ accessor with no Q_PROPERTY, so QML cannot read it as a property.
    VntOptions* options() const { return _options; }

signals:
    // Carries the new value for C++ receivers; a QML binding ignores the argument and calls the
    // getter again.
    void guidedBarShowEmergencyStopChanged(bool show);
    void guidedBarShowOrbitChanged(bool show);
    void guidedBarShowROIChanged(bool show);

private:
    // Not owned. An object made by VntOptions::flyView() is deleted in the destructor of the
    // options it points to, so the pointer stays valid for its lifetime. The constructor stores
    // its argument without a null check.
    VntOptions* _options = nullptr;
};

// Option flags of the core plugin that the QML scene and the vehicle core read.
// Every answer is a virtual operation that a customised core plugin may
// override; these are the station's own values.
class VntOptions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool               combineSettingsAndSetup       READ combineSettingsAndSetup       CONSTANT)
    Q_PROPERTY(double             toolbarHeightMultiplier       READ toolbarHeightMultiplier       CONSTANT)
    Q_PROPERTY(bool               enablePlanViewSelector        READ enablePlanViewSelector        CONSTANT)
    Q_PROPERTY(QUrl               preFlightChecklistUrl         READ preFlightChecklistUrl         CONSTANT)
    Q_PROPERTY(bool               showSensorCalibrationCompass  READ showSensorCalibrationCompass  NOTIFY showSensorCalibrationCompassChanged)
    Q_PROPERTY(bool               showSensorCalibrationGyro     READ showSensorCalibrationGyro     NOTIFY showSensorCalibrationGyroChanged)
    Q_PROPERTY(bool               showSensorCalibrationAccel    READ showSensorCalibrationAccel    NOTIFY showSensorCalibrationAccelChanged)
    Q_PROPERTY(bool               showSensorCalibrationLevel    READ showSensorCalibrationLevel    NOTIFY showSensorCalibrationLevelChanged)
    Q_PROPERTY(bool               showSensorCalibrationAirspeed READ showSensorCalibrationAirspeed NOTIFY showSensorCalibrationAirspeedChanged)
    Q_PROPERTY(bool               sensorsHaveFixedOrientation   READ sensorsHaveFixedOrientation   CONSTANT)
    Q_PROPERTY(bool               wifiReliableForCalibration    READ wifiReliableForCalibration    CONSTANT)
    Q_PROPERTY(bool               showFirmwareUpgrade           READ showFirmwareUpgrade           NOTIFY showFirmwareUpgradeChanged)
    Q_PROPERTY(QString            firmwareUpgradeSingleURL      READ firmwareUpgradeSingleURL      CONSTANT)
    Q_PROPERTY(bool               missionWaypointsOnly          READ missionWaypointsOnly          NOTIFY missionWaypointsOnlyChanged)
    Q_PROPERTY(bool               multiVehicleEnabled           READ multiVehicleEnabled           NOTIFY multiVehicleEnabledChanged)
    Q_PROPERTY(bool               showOfflineMapExport          READ showOfflineMapExport          NOTIFY showOfflineMapExportChanged)
    Q_PROPERTY(bool               showOfflineMapImport          READ showOfflineMapImport          NOTIFY showOfflineMapImportChanged)
    Q_PROPERTY(bool               useMobileFileDialog           READ useMobileFileDialog           CONSTANT)
    Q_PROPERTY(bool               showMissionStatus             READ showMissionStatus             CONSTANT)
    Q_PROPERTY(bool               guidedActionsRequireRCRSSI    READ guidedActionsRequireRCRSSI    CONSTANT)
    Q_PROPERTY(bool               showMissionAbsoluteAltitude   READ showMissionAbsoluteAltitude   NOTIFY showMissionAbsoluteAltitudeChanged)
    Q_PROPERTY(bool               showSimpleMissionStart        READ showSimpleMissionStart        NOTIFY showSimpleMissionStartChanged)
    Q_PROPERTY(bool               disableVehicleConnection      READ disableVehicleConnection      CONSTANT)
    Q_PROPERTY(float              devicePixelRatio              READ devicePixelRatio              NOTIFY devicePixelRatioChanged)
    Q_PROPERTY(float              devicePixelDensity            READ devicePixelDensity            NOTIFY devicePixelDensityChanged)
    Q_PROPERTY(bool               checkFirmwareVersion          READ checkFirmwareVersion          CONSTANT)
    Q_PROPERTY(bool               showMavlinkLogOptions         READ showMavlinkLogOptions         CONSTANT)
    Q_PROPERTY(bool               enableSaveMainWindowPosition  READ enableSaveMainWindowPosition  CONSTANT)
    Q_PROPERTY(QStringList        surveyBuiltInPresetNames      READ surveyBuiltInPresetNames      CONSTANT)
    Q_PROPERTY(VntFlyViewOptions* flyView                       READ flyView                       CONSTANT)

public:
    // A virtual call made while this constructor runs would reach the defaults below and not a
    // subclass's override, so options should be read only after construction has finished.
    explicit VntOptions(QObject* parent = nullptr);
    // Defined out of line because it deletes the fly view options. Being virtual, it also lets a
    // subclass be deleted through a VntOptions pointer.
    ~VntOptions() override;

    virtual bool        combineSettingsAndSetup() const       { return false; }
    virtual double      toolbarHeightMultiplier() const       { return 1.0; }
    virtual bool        enablePlanViewSelector() const        { return true; }
    virtual bool        showMissionStatus() const             { return true; }
    // The qrc scheme names a file in the application's Qt resources, so an override that returns
    // another qrc path must have that file compiled in as well.
    virtual QUrl        preFlightChecklistUrl() const         { return QUrl(QStringLiteral("qrc:/qml/PreFlightCheckList.qml")); }
    // This and darkColor() have no Q_PROPERTY and are not invokable, so QML cannot reach them
    // through this object; they serve C++ callers only. The three-argument QColor is fully opaque.
    virtual QColor      lightColor() const                    { return QColor(255, 255, 255); }
    virtual QColor      darkColor() const                     { return QColor(0, 0, 0); }
    // Each of the five calibration flags has its own signal. An override that switches several
    // together has to emit one for each, since no signal covers the group.
    virtual bool        showSensorCalibrationCompass() const  { return true; }
    virtual bool        showSensorCalibrationGyro() const     { return true; }
    virtual bool        showSensorCalibrationAccel() const    { return true; }
    virtual bool        showSensorCalibrationLevel() const    { return true; }
    virtual bool        showSensorCalibrationAirspeed() const { return true; }
    virtual bool        wifiReliableForCalibration() const    { return false; }
    virtual bool        sensorsHaveFixedOrientation() const   { return false; }
    // May change at run time through its signal, whereas firmwareUpgradeSingleURL is CONSTANT and
    // cannot follow such a change in a binding.
    virtual bool        showFirmwareUpgrade() const           { return true; }
    virtual bool        missionWaypointsOnly() const          { return false; }
    virtual bool        multiVehicleEnabled() const           { return true; }
    virtual bool        guidedActionsRequireRCRSSI() const    { return false; }
    virtual bool        showOfflineMapExport() const          { return true; }
    virtual bool        showOfflineMapImport() const          { return true; }
    virtual bool        showMissionAbsoluteAltitude() const   { return true; }
    virtual bool        showSimpleMissionStart() const        { return false; }
    // Negative sense, unlike the enable and show flags around it: the default false disables
    // nothing, and an override returns true to switch it off.
    virtual bool        disableVehicleConnection() const      { return false; }
    virtual bool        checkFirmwareVersion() const          { return true; }
    virtual bool        showMavlinkLogOptions() const         { return true; }
    virtual bool        enableSaveMainWindowPosition() const  { return true; }
    virtual QStringList surveyBuiltInPresetNames() const      { return QStringList(); }
    virtual bool        useMobileFileDialog() const           { return false; }
    virtual QString     firmwareUpgradeSingleURL() const      { return QString(); }
    // The default is 0, as for devicePixelDensity(), so a reader must test the value before
    // dividing by it or scaling with it.
    virtual float       devicePixelRatio() const              { return 0.0f; }
    virtual float       devicePixelDensity() const            { return 0.0f; }
    // Created on first call and kept for the life of the options.
    virtual VntFlyViewOptions* flyView();

signals:
    // The signals from here to multiVehicleEnabledChanged() pass the new value, which should equal
    // what the getter returns at that moment, as C++ receivers may use either.
    void showSensorCalibrationCompassChanged(bool show);
    void showSensorCalibrationGyroChanged(bool show);
    void showSensorCalibrationAccelChanged(bool show);
    void showSensorCalibrationLevelChanged(bool show);
    void showSensorCalibrationAirspeedChanged(bool show);
    void showFirmwareUpgradeChanged(bool show);
    void missionWaypointsOnlyChanged(bool missionWaypointsOnly);
    void multiVehicleEnabledChanged(bool multiVehicleEnabled);
    // From here on the signals carry no value: a receiver has to call the getter again, so an
    // override must update its state before emitting.
    void showOfflineMapExportChanged();
    void showOfflineMapImportChanged();
    void showMissionAbsoluteAltitudeChanged();
    void showSimpleMissionStartChanged();
    void devicePixelRatioChanged();
    void devicePixelDensityChanged();

private:
    // Null until the base flyView() first runs, which is the test it uses to create the object
    // just once. It is private, so a subclass that overrides flyView() with its own object cannot
    // store it here and must manage that object's lifetime itself.
    VntFlyViewOptions* _flyView = nullptr;
};
