#pragma once

#include "VntMapPolygon.h"

// A geofence polygon: a map polygon the vehicle must stay inside (inclusion)
// or outside of. A change of the flag marks it dirty.
class VntFencePolygon : public VntMapPolygon
{
    Q_OBJECT
    Q_PROPERTY(bool inclusion READ inclusion WRITE setInclusion NOTIFY inclusionChanged)

public:
    explicit VntFencePolygon(bool inclusion, QObject* parent = nullptr);
    // A clean copy of other's vertices and inclusion flag.
    VntFencePolygon(const VntFencePolygon& other, QObject* parent = nullptr);

    // The plan file's fence polygon object: "version", "inclusion" and the
    // polygon's own "polygon" key. Saving clears dirty.
    void saveToJson(QJsonObject& json);
    // required is accepted for symmetry with the map polygon and not used.
    bool loadFromJson(const QJsonObject& json, bool required, QString& errorString);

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
