#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

struct mavlink_obstacle_distance_t;
class Vehicle;

// What the flight view draws around the vehicle from its OBSTACLE_DISTANCE
// reports: the nearest obstacle per direction (front, right, rear, left) as
// text with a warning level, and for the sixteen sectors (the first sixteen
// cells of a report) three rings each with visibility and a warning level
// 0..2 that follow the fly view's three warning distances. Also switches
// the autopilot's collision prevention through its parameter "CP_DIST".
//
// Sectors 0, 1, 2, 14, 15 are the front, 3..5 right, 6..10 rear, 11..13 left;
// ring 3k is the inner ring of sector k, 3k+1 the middle, 3k+2 the outer.
// A cell of 65535 is no reading. The last report stays until the next.
//
// GUI thread only.
class VehicleObjectAvoidance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<int>  objDistanceColor       READ objDistanceColor       NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(QList<bool> objDistanceVisible     READ objDistanceVisible     NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(QList<int>  objDistanceTextColor   READ objDistanceTextColor   NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(QList<bool> objDistanceTextVisible READ objDistanceTextVisible NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(QString     distanceTop            READ distanceTop            NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(QString     distanceRight          READ distanceRight          NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(QString     distanceLeft           READ distanceLeft           NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(QString     distanceBottom         READ distanceBottom         NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(QString     distanceBottomHeight   READ distanceBottomHeight   WRITE setDistanceBottomHeight NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(bool        available              READ available              NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(bool        enabled                READ enabled                NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(QList<int>  distances              READ distances              NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(double      increment              READ increment              NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(int         minDistance            READ minDistance            NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(int         maxDistance            READ maxDistance            NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(double      angleOffset            READ angleOffset            NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(int         gridSize               READ gridSize               NOTIFY objectAvoidanceChanged)

public:
    static constexpr int sectorCount    = 16;
    static constexpr int ringCount      = 3 * sectorCount;
    static constexpr int directionCount = 4;
    static constexpr int noReading      = 65535;
    static constexpr int downwardCell   = 32;

    // vehicle (also the Qt parent) may be null: then there is no collision prevention.
    explicit VehicleObjectAvoidance(Vehicle* vehicle);

    QList<int>  objDistanceColor() const       { return _objDistanceColor; }
    QList<bool> objDistanceVisible() const     { return _objDistanceVisible; }
    QList<int>  objDistanceTextColor() const   { return _objDistanceTextColor; }
    QList<bool> objDistanceTextVisible() const { return _objDistanceTextVisible; }
    QString distanceTop() const          { return _distanceTop; }
    QString distanceRight() const        { return _distanceRight; }
    QString distanceLeft() const         { return _distanceLeft; }
    QString distanceBottom() const       { return _distanceBottom; }
    QString distanceBottomHeight() const { return _distanceBottomHeight; }
    void    setDistanceBottomHeight(const QString& text);

    bool        available() const   { return !_distances.isEmpty(); }
    // Whether collision prevention is on: "CP_DIST" of the vehicle's default
    // component exists and is 0 or more.
    bool        enabled() const;
    QList<int>  distances() const   { return _distances; }
    double      increment() const   { return _increment; }
    int         minDistance() const { return _minDistance; }
    int         maxDistance() const { return _maxDistance; }
    double      angleOffset() const { return _angleOffset; }
    int         gridSize() const    { return _gridPoints.count(); }

    // Collision prevention on at minDistance, or off; nothing without "CP_DIST".
    Q_INVOKABLE void start(int minDistance);
    Q_INVOKABLE void stop();

    Q_INVOKABLE QPointF grid(int i) const;
    Q_INVOKABLE double  distance(int i) const;

    // Applies one report with the fly view's warning distances.
    void update(const mavlink_obstacle_distance_t& report);
    // The same with the warning distances given in centimetres.
    void update(const mavlink_obstacle_distance_t& report, double firstCm, double secondCm, double thirdCm);

    // "v.vm" below 10 m, "vm" from 10 m on.
    static QString metresText(double metres);

signals:
    void objectAvoidanceChanged();

private:
    void _setCollisionPrevention(int value);
    void _updateRings(int sector, int cell, double firstCm, double secondCm, double thirdCm);

    QList<int>     _distances;
    QList<QPointF> _gridPoints;
    QList<double>  _gridDistances;
    double   _increment   = 0;
    int      _minDistance = 0;
    int      _maxDistance = 0;
    double   _angleOffset = 0;
    Vehicle* _vehicle     = nullptr;

    QList<bool> _objDistanceVisible;
    QList<int>  _objDistanceColor;
    QList<bool> _objDistanceTextVisible;
    QList<int>  _objDistanceTextColor;
    QString _distanceTop;
    QString _distanceRight;
    QString _distanceLeft;
    QString _distanceBottom;
    QString _distanceBottomHeight;
};
