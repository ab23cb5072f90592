#pragma once

#include <QObject>
#include <QString>

// One position sensor of the vendor's flight controller as the summary page
// lists it: the bit of SYS_STATUS's position-sensor masks it stands for and
// the description the sensor sends (MORVIKPOSSENSOR_INFO). Created by the
// vehicle-setting controller, never by QML. A write stores the value and
// signals sensorInfoChanged() only when it differs.
class MorvikPosSensor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int     index         READ index         WRITE setIndex         NOTIFY sensorInfoChanged)
    Q_PROPERTY(QString name          READ name          WRITE setName          NOTIFY sensorInfoChanged)
    Q_PROPERTY(QString imageResource READ imageResource WRITE setImageResource NOTIFY sensorInfoChanged)
    Q_PROPERTY(bool    available     READ available     WRITE setAvailable     NOTIFY sensorInfoChanged)
    Q_PROPERTY(int     posType       READ posType       WRITE setPosType       NOTIFY sensorInfoChanged)
    Q_PROPERTY(int     dataType      READ dataType      WRITE setDataType      NOTIFY sensorInfoChanged)
    Q_PROPERTY(int     dataFrame     READ dataFrame     WRITE setDataFrame     NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  delay         READ delay         WRITE setDelay         NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  trustXY       READ trustXY       WRITE setTrustXY       NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  trustZ        READ trustZ        WRITE setTrustZ        NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  lat           READ lat           WRITE setLat           NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  lon           READ lon           WRITE setLon           NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  posX          READ posX          WRITE setPosX          NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  posY          READ posY          WRITE setPosY          NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  posZ          READ posZ          WRITE setPosZ          NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  velX          READ velX          WRITE setVelX          NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  velY          READ velY          WRITE setVelY          NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  velZ          READ velZ          WRITE setVelZ          NOTIFY sensorInfoChanged)

public:
    // Position types the sensor reports.
    enum { PosTypeGlobal = 0, PosTypeRelative = 1, PosTypeRanging = 2 };

    explicit MorvikPosSensor(int index, QObject* parent = nullptr);

    // Picture of a sensor before its description arrives, by index; empty for most.
    static QString startingImage(int index);
    // Picture of a described sensor: by name, else by position and data type.
    static QString imageFor(const QString& name, int posType, int dataType);

    int     index() const         { return _index; }
    QString name() const          { return _name; }
    QString imageResource() const { return _imageResource; }
    bool    available() const     { return _available; }
    int     posType() const       { return _posType; }
    int     dataType() const      { return _dataType; }
    int     dataFrame() const     { return _dataFrame; }
    double  delay() const         { return _delay; }
    double  trustXY() const       { return _trustXY; }
    double  trustZ() const        { return _trustZ; }
    double  lat() const           { return _lat; }
    double  lon() const           { return _lon; }
    double  posX() const          { return _posX; }
    double  posY() const          { return _posY; }
    double  posZ() const          { return _posZ; }
    double  velX() const          { return _velX; }
    double  velY() const          { return _velY; }
    double  velZ() const          { return _velZ; }

    void setIndex(int value);
    void setName(const QString& value);
    void setImageResource(const QString& value);
    void setAvailable(bool value);
    // The three types are bytes on the wire: stored truncated to 8 bits.
    void setPosType(int value);
    void setDataType(int value);
    void setDataFrame(int value);
    void setDelay(double value);
    void setTrustXY(double value);
    void setTrustZ(double value);
    void setLat(double value);
    void setLon(double value);
    void setPosX(double value);
    void setPosY(double value);
    void setPosZ(double value);
    void setVelX(double value);
    void setVelY(double value);
    void setVelZ(double value);

signals:
    void sensorInfoChanged();

private:
    template<class T>
    void _store(T& member, const T& value);

    int     _index;
    QString _name;
    QString _imageResource;
    bool    _available = false;
    int     _posType   = 0;
    int     _dataType  = 0;
    int     _dataFrame = 0;
    double  _delay     = 0;
    double  _trustXY   = 0;
    double  _trustZ    = 0;
    double  _lat       = 0;
    double  _lon       = 0;
    double  _posX      = 0;
    double  _posY      = 0;
    double  _posZ      = 0;
    double  _velX      = 0;
    double  _velY      = 0;
    double  _velZ      = 0;
};
