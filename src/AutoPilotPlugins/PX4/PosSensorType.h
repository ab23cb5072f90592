#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

struct mavlink_morvikpossensor_info_t;

// One of the vehicle's 32 position-sensor slots (satellite receiver, optical
// flow, range finder, ...) as the vehicle summary shows it: whether the slot
// is present and available, and the last description the vehicle sent for
// it. A slot is described again whenever present or available changes.
// GUI thread only.
class PosSensorType : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int     index         READ index         CONSTANT)
    Q_PROPERTY(bool    present       READ present       NOTIFY presentChanged)
    Q_PROPERTY(bool    available     READ available     NOTIFY presentChanged)
    Q_PROPERTY(QString name          READ name          NOTIFY sensorInfoChanged)
    Q_PROPERTY(QString imageResource READ imageResource NOTIFY sensorInfoChanged)
    Q_PROPERTY(bool    info_gotten   READ infoGotten    NOTIFY sensorInfoChanged)
    Q_PROPERTY(int     posType       READ posType       NOTIFY sensorInfoChanged)
    Q_PROPERTY(int     dataType      READ dataType      NOTIFY sensorInfoChanged)
    Q_PROPERTY(int     dataFrame     READ dataFrame     NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  delay         READ delay         NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  trustXY       READ trustXY       NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  trustZ        READ trustZ        NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  lat           READ lat           NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  lon           READ lon           NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  posX          READ posX          NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  posY          READ posY          NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  posZ          READ posZ          NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  velX          READ velX          NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  velY          READ velY          NOTIFY sensorInfoChanged)
    Q_PROPERTY(double  velZ          READ velZ          NOTIFY sensorInfoChanged)

public:
    static constexpr int slotCount = 32;

    static constexpr uint8_t posTypeGlobal = 0;
    static constexpr uint8_t posTypeRanging = 2;

    static const char* const unknownImageResource;

    PosSensorType(int index, QObject* parent);

    int     index() const         { return _index; }
    bool    present() const       { return _present; }
    bool    available() const     { return _available; }
    QString name() const          { return _name; }
    QString imageResource() const { return _imageResource; }
    bool    infoGotten() const    { return _infoGotten; }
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

    // Takes the slot's bits of the vehicle's masks. A change of either flag
    // forgets the description (the vehicle is asked again).
    void setFlags(bool present, bool available);

    // Takes the vehicle's description of this slot.
    void describe(const mavlink_morvikpossensor_info_t& info);

    // The picture of a sensor by its name, else by its kinds of position and data.
    static QString imageResourceFor(const QString& name, uint8_t posType, uint8_t dataType);

signals:
    void presentChanged();
    void sensorInfoChanged();

private:
    const int _index;
    bool      _present    = false;
    bool      _available  = false;
    QString   _name;
    QString   _imageResource;
    bool      _infoGotten = false;
    uint8_t   _posType    = 0;
    uint8_t   _dataType   = 0;
    uint8_t   _dataFrame  = 0;
    double    _delay      = 0;
    double    _trustXY    = 0;
    double    _trustZ     = 0;
    double    _lat        = 0;
    double    _lon        = 0;
    double    _posX       = 0;
    double    _posY       = 0;
    double    _posZ       = 0;
    double    _velX       = 0;
    double    _velY       = 0;
    double    _velZ       = 0;
};
