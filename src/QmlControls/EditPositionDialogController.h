#pragma once

#include "FactMetaData.h"

#include <QGeoCoordinate>
#include <QObject>

class Fact;

// Controller of the position edit dialog: one coordinate shown three ways at
// once (latitude/longitude, UTM and MGRS) as facts the dialog edits. Each
// setFrom... operation recomputes the coordinate from one form; a conversion
// that fails leaves the coordinate as it was and puts every fact back.
// GUI thread only.
class EditPositionDialogController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coordinate READ coordinate WRITE setCoordinate NOTIFY coordinateChanged)
    Q_PROPERTY(Fact* latitude   READ latitude   CONSTANT)
    Q_PROPERTY(Fact* longitude  READ longitude  CONSTANT)
    Q_PROPERTY(Fact* zone       READ zone       CONSTANT)
    Q_PROPERTY(Fact* hemisphere READ hemisphere CONSTANT)
    Q_PROPERTY(Fact* easting    READ easting    CONSTANT)
    Q_PROPERTY(Fact* northing   READ northing   CONSTANT)
    Q_PROPERTY(Fact* mgrs       READ mgrs       CONSTANT)

public:
    explicit EditPositionDialogController(QObject* parent = nullptr);
    ~EditPositionDialogController() override;

    QGeoCoordinate coordinate() const { return _coordinate; }
    void setCoordinate(const QGeoCoordinate& coordinate);

    Fact* latitude()   { return _latitudeFact; }
    Fact* longitude()  { return _longitudeFact; }
    Fact* zone()       { return _zoneFact; }
    Fact* hemisphere() { return _hemisphereFact; }
    Fact* easting()    { return _eastingFact; }
    Fact* northing()   { return _northingFact; }
    Fact* mgrs()       { return _mgrsFact; }

    // Fills the facts from the coordinate.
    Q_INVOKABLE void initValues();
    Q_INVOKABLE void setFromGeo();
    Q_INVOKABLE void setFromUTM();
    Q_INVOKABLE void setFromMGRS();
    // Copies the active vehicle's coordinate; nothing without an active vehicle.
    Q_INVOKABLE void setFromVehicle();

signals:
    void coordinateChanged(QGeoCoordinate coordinate);

private:
    Fact* _makeFact(const QString& name, FactMetaData::ValueType_t type);

    QGeoCoordinate _coordinate;
    Fact* _latitudeFact   = nullptr;
    Fact* _longitudeFact  = nullptr;
    Fact* _zoneFact       = nullptr;
    Fact* _hemisphereFact = nullptr;
    Fact* _eastingFact    = nullptr;
    Fact* _northingFact   = nullptr;
    Fact* _mgrsFact       = nullptr;

    // Loaded once, the first time a controller is made, and shared by all.
    static QMap<QString, FactMetaData*> _metaDataMap;
};
