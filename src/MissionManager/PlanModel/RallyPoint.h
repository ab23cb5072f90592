#pragma once

#include "Fact.h"
#include "FactMetaData.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QVariantList>

// One rally point of a plan: latitude, longitude and an altitude relative to
// home, each a fact the editor's text fields bind to. Moving the point on the
// map (a coordinate write) marks it dirty; editing a fact only tells the views.
// GUI thread only.
class RallyPoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coordinate     READ coordinate     WRITE setCoordinate NOTIFY coordinateChanged)
    Q_PROPERTY(bool           dirty          READ dirty          WRITE setDirty      NOTIFY dirtyChanged)
    Q_PROPERTY(QVariantList   textFieldFacts READ textFieldFacts CONSTANT)

public:
    // A point anywhere but (0, 0, 0) starts dirty.
    RallyPoint(const QGeoCoordinate& coordinate, QObject* parent = nullptr);

    QGeoCoordinate coordinate() const;
    void           setCoordinate(const QGeoCoordinate& coordinate);
    bool           dirty() const { return _dirty; }
    void           setDirty(bool dirty);
    // Longitude, latitude, altitude.
    QVariantList   textFieldFacts() const { return _textFieldFacts; }

    // The "RelativeAltitude" metadata default: the altitude of a first point.
    static double defaultAltitude();

signals:
    void coordinateChanged(const QGeoCoordinate& coordinate);
    void dirtyChanged(bool dirty);

private slots:
    void _sendCoordinateChanged();

private:
    static void _loadMetaData();

    bool         _dirty = false;
    Fact         _longitudeFact;
    Fact         _latitudeFact;
    Fact         _altitudeFact;
    QVariantList _textFieldFacts;

    static FactMetaData::NameToMetaDataMap_t _metaDataMap;
};
