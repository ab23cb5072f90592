#pragma once

#include "MorvikMission.h"

#include <QGeoCoordinate>
#include <QVariantList>

#include <array>
#include <functional>

class QTimer;
class Vehicle;

// One tick's telemetry of the examined vehicle.
struct MorvikExamSample
{
    QGeoCoordinate position;
    double altitudeRelative = 0;  // m
    double yawRate          = 0;  // deg/s, signed (positive clockwise)
    double heading          = 0;  // deg
    double groundSpeed      = 0;  // m/s
    double vx               = 0;  // north velocity of GLOBAL_POSITION_INT, cm/s
    double vy               = 0;  // east velocity, cm/s
};

// The flight exam: an exam area given by the centres of two touching circles
// (coord1 clockwise, coord2 counter-clockwise), the tolerances and counts the
// exam is judged by, and the exam itself. Writing missionMode >= 1 starts the
// exam; a 200 ms tick then judges subject 1 (hover at the centre at 1.5 m and
// one full turn within 60 s) and subject 2 (the figure eight through the seven
// checkpoints of coords and twice back over the centre within 180 s) from the
// active vehicle's telemetry, speaking each new instruction and verdict.
//
// The mission makes no vehicle mission items and is never uploaded.
// GUI thread only.
class MorvikTeachMission : public MorvikMission
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coord1              READ coord1              WRITE setCoord1              NOTIFY coord1Changed)
    Q_PROPERTY(QGeoCoordinate coord2              READ coord2              WRITE setCoord2              NOTIFY coord2Changed)
    Q_PROPERTY(QGeoCoordinate center              READ center              WRITE setCenter              NOTIFY centerCoordChanged)
    Q_PROPERTY(double         rotateHorizontalErr READ rotateHorizontalErr WRITE setRotateHorizontalErr NOTIFY rotateHorizontalErrChanged)
    Q_PROPERTY(double         rotateVerticalErr   READ rotateVerticalErr   WRITE setRotateVerticalErr   NOTIFY rotateVerticalErrChanged)
    Q_PROPERTY(double         rotateRateMin       READ rotateRateMin       WRITE setRotateRateMin       NOTIFY rotateRateMinChanged)
    Q_PROPERTY(double         rotateRateMax       READ rotateRateMax       WRITE setRotateRateMax       NOTIFY rotateRateMaxChanged)
    Q_PROPERTY(double         circleHorizontalErr READ circleHorizontalErr WRITE setCircleHorizontalErr NOTIFY circleHorizontalErrChanged)
    Q_PROPERTY(double         circleVerticalErr   READ circleVerticalErr   WRITE setCircleVerticalErr   NOTIFY circleVerticalErrChanged)
    Q_PROPERTY(double         circleHeadingErr    READ circleHeadingErr    WRITE setCircleHeadingErr    NOTIFY circleHeadingErrChanged)
    Q_PROPERTY(double         circleSpeedMin      READ circleSpeedMin      WRITE setCircleSpeedMin      NOTIFY circleSpeedMinChanged)
    Q_PROPERTY(double         circleSpeedMax      READ circleSpeedMax      WRITE setCircleSpeedMax      NOTIFY circleSpeedMaxChanged)
    Q_PROPERTY(double         parallelismErr      READ parallelismErr      WRITE setParallelismErr      NOTIFY parallelismErrChanged)
    Q_PROPERTY(double         radiusBig           READ radiusBig           WRITE setRadiusBig           NOTIFY radiusBigChanged)
    Q_PROPERTY(double         positionRealTimeErr READ positionRealTimeErr WRITE setPositionRealTimeErr NOTIFY positionRealTimeErrChanged)
    Q_PROPERTY(double         altitudeRealTimeErr READ altitudeRealTimeErr WRITE setAltitudeRealTimeErr NOTIFY altitudeRealTimeErrChanged)
    Q_PROPERTY(double         headingRealTimeErr  READ headingRealTimeErr  WRITE setHeadingRealTimeErr  NOTIFY headingRealTimeErrChanged)
    Q_PROPERTY(QString        examMessge          READ examMessge          WRITE setExamMessge          NOTIFY examMessgeChanged)
    Q_PROPERTY(int            retryCount          READ retryCount          WRITE setRetryCount          NOTIFY retryCountChanged)
    Q_PROPERTY(int            missionMode         READ missionMode         WRITE setMissionMode         NOTIFY missionModeChanged)
    Q_PROPERTY(int            biasConfirmCount    READ biasConfirmCount    WRITE setBiasConfirmCount    NOTIFY biasConfirmCountChanged)
    Q_PROPERTY(int            examCountDown       READ examCountDown       WRITE setExamCountDown       NOTIFY countDownChanged)
    Q_PROPERTY(QVariantList   coords              READ coords                                           NOTIFY coordsChanged)

public:
    static constexpr const char* kSettingsGroup = "MorvikTeachMissionSetting";
    static constexpr int    kTickMsecs          = 200;
    static constexpr int    kRotationTicks      = 300;   // 60 s
    static constexpr int    kCircleTicks        = 900;   // 180 s
    static constexpr double kReferenceHeight    = 1.5;   // m
    // Ticks of the rotation before its completion is looked for.
    static constexpr int    kRotationSettleTicks = 15;
    // The window past the start heading that completes the turn, deg.
    static constexpr double kRotationWindow     = 30;
    // Heading deviations that fail the circle flight (fixed, not biasConfirmCount).
    static constexpr int    kHeadingFailCount   = 5;
    // Subject 2 starts only while the course is within this of the heading, deg.
    static constexpr double kStartCourseLimit   = 60;
    // ... and while the north or the east velocity exceeds this (compared in
    // the message's cm/s: any motion north or east).
    static constexpr double kStartVelocity      = 0.3;
    // The heading is judged only where the circles are this far apart, m.
    static constexpr double kHeadingJudgeGap    = 1;

    explicit MorvikTeachMission(const QString& name = QString(), QObject* parent = nullptr);

    QGeoCoordinate coord1() const              { return _coord1; }
    QGeoCoordinate coord2() const              { return _coord2; }
    QGeoCoordinate center() const              { return _center; }
    double         rotateHorizontalErr() const { return _rotateHorizontalErr; }
    double         rotateVerticalErr() const   { return _rotateVerticalErr; }
    double         rotateRateMin() const       { return _rotateRateMin; }
    double         rotateRateMax() const       { return _rotateRateMax; }
    double         circleHorizontalErr() const { return _circleHorizontalErr; }
    double         circleVerticalErr() const   { return _circleVerticalErr; }
    double         circleHeadingErr() const    { return _circleHeadingErr; }
    double         circleSpeedMin() const      { return _circleSpeedMin; }
    double         circleSpeedMax() const      { return _circleSpeedMax; }
    double         parallelismErr() const      { return _parallelismErr; }
    // Half the distance of the two points; 0 while one is invalid.
    double         radiusBig() const;
    double         positionRealTimeErr() const { return _positionRealTimeErr; }
    double         altitudeRealTimeErr() const { return _altitudeRealTimeErr; }
    double         headingRealTimeErr() const  { return _headingRealTimeErr; }
    QString        examMessge() const          { return _examMessge; }
    int            retryCount() const          { return _retryCount; }
    int            missionMode() const         { return _missionMode; }
    int            biasConfirmCount() const    { return _biasConfirmCount; }
    int            examCountDown() const       { return _examCountDown; }
    QVariantList   coords() const              { return _coords; }
    // The 200 ms exam timer runs.
    bool           timerActive() const;

    // Store without comparing; the centre and the checkpoints follow; not saved.
    void setCoord1(const QGeoCoordinate& coordinate);
    void setCoord2(const QGeoCoordinate& coordinate);
    // Moves both points with the centre; the radius stays.
    void setCenter(const QGeoCoordinate& coordinate);
    void setRotateHorizontalErr(double value);
    void setRotateVerticalErr(double value);
    void setRotateRateMin(double value);
    void setRotateRateMax(double value);
    void setCircleHorizontalErr(double value);
    void setCircleVerticalErr(double value);
    void setCircleHeadingErr(double value);
    void setCircleSpeedMin(double value);
    void setCircleSpeedMax(double value);
    void setParallelismErr(double value);
    // Moves both points about the unchanged centre; the status stays.
    void setRadiusBig(double radius);
    void setPositionRealTimeErr(double value);
    void setAltitudeRealTimeErr(double value);
    void setHeadingRealTimeErr(double value);
    void setExamMessge(const QString& message);
    void setRetryCount(int count);
    // >= 1 starts the exam at subject 1, < 1 stops it ("Test finish").
    void setMissionMode(int mode);
    void setBiasConfirmCount(int count);
    void setExamCountDown(int count);

    // The midpoint of the two points (centerCoordChanged); nothing while one is invalid.
    void updateCenter();
    // The centre and the six outline points of the figure eight.
    void updateCoords();

    // Ends the exam at once.
    Q_INVOKABLE void finishExam();

    // The settings group's values (defaults where absent), without signals.
    void readConfiguration();
    Q_INVOKABLE void saveConfiguration() override;

    void buildMissionItems(QList<MissionItem*>& items) override { Q_UNUSED(items) }
    void toJson(QJsonObject& mission) override;
    // Reads the mission's file record ("generalSetting"; not date or address).
    void readRecord(const QJsonObject& record);
    // A unique file; no date, no address; mode 0 and the settings group's values.
    void createMissionFile() override;

    // Where a tick reads the vehicle: by default the active vehicle. A source
    // returns false when there is nothing to judge (no vehicle, no position).
    using SampleSource = std::function<bool(MorvikExamSample& sample)>;
    void setSampleSource(SampleSource source) { _sampleSource = std::move(source); }

signals:
    void coord1Changed();
    void coord2Changed();
    void centerCoordChanged();
    void rotateHorizontalErrChanged();
    void rotateVerticalErrChanged();
    void rotateRateMinChanged();
    void rotateRateMaxChanged();
    void circleHorizontalErrChanged();
    void circleVerticalErrChanged();
    void circleHeadingErrChanged();
    void circleSpeedMinChanged();
    void circleSpeedMaxChanged();
    void parallelismErrChanged();
    void biasConfirmCountChanged();
    void retryCountChanged();
    void radiusBigChanged();
    void missionModeChanged();
    void altitudeRealTimeErrChanged();
    void positionRealTimeErrChanged();
    void headingRealTimeErrChanged();
    void examMessgeChanged();
    void coordsChanged();
    void countDownChanged();

private slots:
    // One exam tick.
    void countDownSlot();

private:
    enum class Tick { Signal, Quiet };

    bool _writeTolerance(double& member, double value);
    // Speaks text (and shows it in a dialog) when it differs from examMessge, then sets it.
    void _announce(const QString& text, bool dialog);
    Tick _subjectOne(const MorvikExamSample& sample);
    Tick _subjectTwo(const MorvikExamSample& sample);
    // The active vehicle's values; false without a vehicle.
    bool _vehicleSample(MorvikExamSample& sample);
    // Follows the GLOBAL_POSITION_INT velocity of vehicle (the vehicle keeps
    // no readable copy of it).

    QGeoCoordinate _coord1;
    QGeoCoordinate _coord2;
    QGeoCoordinate _center;
    double _rotateHorizontalErr = 2.5;
    double _rotateVerticalErr   = 1.0;
    double _rotateRateMin       = 8.0;
    double _rotateRateMax       = 45.0;
    double _circleHorizontalErr = 2.0;
    double _circleVerticalErr   = 1.0;
    double _circleHeadingErr    = 30.0;
    double _circleSpeedMin      = 0.2;
    double _circleSpeedMax      = 3.0;
    double _parallelismErr      = 30.0;
    double _positionRealTimeErr = 0;
    double _altitudeRealTimeErr = 0;
    double _headingRealTimeErr  = 0;
    QString _examMessge;
    int    _retryCount          = 3;
    int    _missionMode         = 0;
    int    _biasConfirmCount    = 5;
    int    _examCountDown       = 0;
    QVariantList _coords;

    // The exam's running state.
    QTimer* _timer          = nullptr;
    int    _step            = 0;
    bool   _started         = false;
    int    _deviations      = 0;
    double _startHeading    = 0;
    double _startYawRate    = 0;
    bool   _halfTurn        = false;
    bool   _away            = false;
    int    _centrePasses    = 0;
    std::array<bool, 7> _checkpoints {};
    SampleSource _sampleSource;
};
