#pragma once

#include "VntMapCircle.h"

// A geofence circle: a map circle the vehicle must stay inside (inclusion)
// or outside of. A change of the flag marks it dirty.
class VntFenceCircle : public VntMapCircle
{
    Q_OBJECT
    Q_PROPERTY(bool inclusion READ inclusion WRITE setInclusion NOTIFY inclusionChanged)

public:
    // An inclusion circle without centre.
    explicit VntFenceCircle(QObject* parent = nullptr);
    // radius in metres.
    VntFenceCircle(const QGeoCoordinate& center, double radius, bool inclusion, QObject* parent = nullptr);
    // A clean copy of other's centre, radius, flags and inclusion.
    VntFenceCircle(const VntFenceCircle& other, QObject* parent = nullptr);

    // The plan file's fence circle object: "version", "inclusion" and the
    // circle's own "circle" key. Dirty is left as it is.
    void saveToJson(QJsonObject& json);
    bool loadFromJson(const QJsonObject& json, QString& errorString);

    bool inclusion() const { return _inclusion; }
    void setInclusion(bool inclusion);

    static constexpr int jsonCurrentVersion = 1;
    static constexpr const char* jsonInclusionKey = "inclusion";

signals:
    void inclusionChanged(bool inclusion);

private slots:
    void _setDirty();

private:
    bool _inclusion;
};
