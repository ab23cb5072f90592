#pragma once

#include "FactPanelController.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>

class Fact;
struct AirframeGroupEntry;

// One airframe type of the airframe page (a group of airframes).
class AirframeType : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString      name             MEMBER _name             CONSTANT)
    Q_PROPERTY(QString      imageResource    MEMBER _imageResource    CONSTANT)
    Q_PROPERTY(QVariantList airframes        MEMBER _airframes        CONSTANT)
    Q_PROPERTY(QString      subImageResource MEMBER _subImageResource CONSTANT)

public:
    // Copies the catalogue entry; its airframes become children of this type.
    AirframeType(const AirframeGroupEntry& entry, QObject* parent);

    QString name() const { return _name; }

private:
    QString      _name;
    QString      _imageResource;
    QString      _subImageResource;
    QVariantList _airframes;
};

// One airframe of an airframe type.
class Airframe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text        MEMBER _text        CONSTANT)
    Q_PROPERTY(int     autostartId MEMBER _autostartId CONSTANT)

public:
    Airframe(const QString& text, int autostartId, QObject* parent);

private:
    QString _text;
    int     _autostartId;
};

// The PX4 airframe setup page. The vendor's flight controller keeps its
// airframe in two parameters of the default component: "AC_UAVType" holds the
// airframe id, the sign of the yaw gain "AC_Yaw_b" selects the normal
// (non-negative) or reversed (negative) motor-direction variant.
// changeAutostart() writes both (forced, even when unchanged) and one second
// later checks that the vehicle echoed each written value.
//
// The airframe catalogue may still be being read when the page opens: the
// page shows what the catalogue holds (nothing yet) and fills in when it
// changes; the custom configuration panel is not chosen before then.
// GUI thread only.
class AirframeComponentController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(int          initConfig            READ initConfig            WRITE setInitConfig            NOTIFY initConfigChanged)
    Q_PROPERTY(bool         showCustomConfigPanel READ showCustomConfigPanel WRITE setShowCustomConfigPanel NOTIFY showCustomConfigPanelChanged)
    Q_PROPERTY(QVariantList airframeTypes         READ airframeTypes         NOTIFY airframeTypesChanged)
    Q_PROPERTY(QString      currentAirframeType   READ currentAirframeType   NOTIFY currentVehicleNameChanged)
    Q_PROPERTY(QString      currentVehicleName    READ currentVehicleName    WRITE setCurrentVehicleName    NOTIFY currentVehicleNameChanged)
    Q_PROPERTY(int          currentVehicleIndex   READ currentVehicleIndex   WRITE setCurrentVehicleIndex   NOTIFY currentVehicleNameChanged)
    Q_PROPERTY(int          autostartId           READ autostartId           WRITE setAutostartId           NOTIFY autostartIdChanged)
    Q_PROPERTY(int          wheelBase             READ wheelBase             WRITE setWheelBase             NOTIFY wheelBaseChanged)

public:
    static constexpr int confirmMsecs = 1000;

    // The first construction in the process makes the airframe types known to QML.
    explicit AirframeComponentController(QObject* parent = nullptr);

    // Writes the chosen airframe (autostartId and currentVehicleIndex, set by
    // the page before). Refused with a message while several vehicles are
    // connected, while a change waits for its confirmation, and when the
    // reversed variant is asked for with a yaw gain of 0 (no sign to flip).
    Q_INVOKABLE void changeAutostart();

    int          initConfig() const            { return _initConfig ? 1 : 0; }
    bool         showCustomConfigPanel() const { return _showCustomConfigPanel; }
    QVariantList airframeTypes() const         { return _airframeTypes; }
    QString      currentAirframeType() const   { return _currentAirframeType; }
    QString      currentVehicleName() const    { return _currentVehicleName; }
    int          currentVehicleIndex() const   { return _currentVehicleIndex; }
    int          autostartId() const           { return _autostartId; }
    int          wheelBase() const             { return static_cast<int>(_wheelBase); }

    void setInitConfig(int initConfig);
    void setShowCustomConfigPanel(bool show);
    void setCurrentVehicleName(const QString& name);
    void setCurrentVehicleIndex(int index) { _currentVehicleIndex = index; }
    void setAutostartId(int autostartId);
    void setWheelBase(int wheelBase);

    // True from changeAutostart() until its confirmation window closes.
    bool changePending() const { return _confirmTimer.isActive(); }

signals:
    void initConfigChanged();
    void autostartIdChanged(int newAutostartId);
    void showCustomConfigPanelChanged(bool show);
    void currentVehicleNameChanged();
    void wheelBaseChanged();
    void airframeTypesChanged();

private slots:
    void _waitParamWriteSignal(QVariant value);
    void _rebootAfterStackUnwind();

private:
    // The airframe types of the catalogue as it is now, and the airframe the
    // parameters name among them.
    void _showCatalog();
    // Reads the two parameters and finds the airframe they name. True on a
    // complete match (type and variant).
    bool _matchAirframe();
    // The vehicle's echo matches what was written (fuzzy for the float gain).
    static bool _echoMatches(const QVariant& written, const QVariant& echoed, bool isFloat);
    void _stopWaiting();

    QPointer<Fact> _uavTypeFact;
    QPointer<Fact> _yawGainFact;

    bool         _initConfig            = false;
    QVariantList _airframeTypes;
    QString      _currentAirframeType;
    QString      _currentVehicleName;
    int          _currentVehicleIndex   = 0;
    int          _autostartId           = 0;
    bool         _showCustomConfigPanel = false;
    double       _wheelBase             = 450.0;

    // The change waiting for its echoes.
    QVariant _writtenUavType;
    QVariant _writtenYawGain;
    bool     _uavTypeConfirmed = false;
    bool     _yawGainConfirmed = false;
    bool     _announced        = false;
    QTimer   _confirmTimer;
};
