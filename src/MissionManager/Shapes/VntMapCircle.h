#pragma once

#include "FactMetaData.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QObject>

class Fact;

// An editable circle on the map: a centre and a radius fact in metres, with,
// for circles that are flown (an orbit), the direction of flight and whether
// the map shows it. A new centre or radius marks it dirty; only setDirty(false)
// clears it (its owner decides when it is saved). GUI thread only.
class VntMapCircle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool           dirty             READ dirty             WRITE setDirty             NOTIFY dirtyChanged)
    Q_PROPERTY(QGeoCoordinate center            READ center            WRITE setCenter            NOTIFY centerChanged)
    Q_PROPERTY(Fact*          radius            READ radius            CONSTANT)
    Q_PROPERTY(bool           interactive       READ interactive       WRITE setInteractive       NOTIFY interactiveChanged)
    Q_PROPERTY(bool           showRotation      READ showRotation      WRITE setShowRotation      NOTIFY showRotationChanged)
    Q_PROPERTY(bool           clockwiseRotation READ clockwiseRotation WRITE setClockwiseRotation NOTIFY clockwiseRotationChanged)

public:
    explicit VntMapCircle(QObject* parent = nullptr);
    // radius in metres.
    VntMapCircle(const QGeoCoordinate& center, double radius, QObject* parent = nullptr);
    // A clean copy of other's centre, radius and rotation, not interactive.
    VntMapCircle(const VntMapCircle& other, QObject* parent = nullptr);

    // Writes the "circle" object: "center" [latitude, longitude] and "radius" in metres.
    void saveToJson(QJsonObject& json);
    // Reads the "circle" object; on failure the circle keeps what it had. The
    // new centre and radius leave the circle dirty.
    bool loadFromJson(const QJsonObject& json, QString& errorString);

    bool           dirty() const             { return _dirty; }
    QGeoCoordinate center() const            { return _center; }
    Fact*          radius() const            { return _radius; }
    bool           interactive() const       { return _interactive; }
    bool           showRotation() const      { return _showRotation; }
    bool           clockwiseRotation() const { return _clockwiseRotation; }

    void setDirty(bool dirty);
    // A different centre marks the circle dirty.
    void setCenter(QGeoCoordinate newCenter);
    void setInteractive(bool interactive);
    void setShowRotation(bool showRotation);
    void setClockwiseRotation(bool clockwiseRotation);

    static constexpr const char* jsonCircleKey = "circle";
    static constexpr const char* jsonCenterKey = "center";
    static constexpr const char* jsonRadiusKey = "radius";

signals:
    void dirtyChanged(bool dirty);
    void centerChanged(QGeoCoordinate center);
    void interactiveChanged(bool interactive);
    void showRotationChanged(bool showRotation);
    void clockwiseRotationChanged(bool clockwiseRotation);

private slots:
    void _setDirty();

private:
    void _init();

    bool                              _dirty             = false;
    QGeoCoordinate                    _center;
    Fact*                             _radius            = nullptr;
    bool                              _interactive       = false;
    bool                              _showRotation      = false;
    bool                              _clockwiseRotation = true;
    FactMetaData::NameToMetaDataMap_t _nameToFactMetaDataMap;
};
