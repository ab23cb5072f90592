#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Fact;

// One selectable ArduPilot frame class of the "Frame" page: its name, the
// frame types it offers (those of the picture table that FRAME_TYPE's
// metadata also lists) and its picture, which follows FRAME_TYPE live.
// Rover frame classes (rover, boat) have no frame types.
class APMFrameClass : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString      name                    MEMBER _name                CONSTANT)
    Q_PROPERTY(int          frameClass              MEMBER _frameClass          CONSTANT)
    Q_PROPERTY(int          frameType               READ frameType              NOTIFY frameTypeChanged)
    Q_PROPERTY(QStringList  frameTypeEnumStrings    MEMBER _frameTypeEnumStrings CONSTANT)
    Q_PROPERTY(QVariantList frameTypeEnumValues     MEMBER _frameTypeEnumValues CONSTANT)
    Q_PROPERTY(int          defaultFrameType        MEMBER _defaultFrameType    CONSTANT)
    Q_PROPERTY(QString      imageResource           READ imageResource          NOTIFY imageResourceChanged)
    Q_PROPERTY(QString      imageResourceDefault    MEMBER _imageResourceDefault CONSTANT)
    Q_PROPERTY(bool         frameTypeSupported      MEMBER _frameTypeSupported  CONSTANT)

public:
    // frameTypeFact may be null (a vehicle without FRAME_TYPE); it is the
    // vehicle's and must outlive this object or be deleted with the vehicle.
    APMFrameClass(const QString& name, bool copter, int frameClass, Fact* frameTypeFact, QObject* parent = nullptr);

    QString      name() const                 { return _name; }
    bool         copter() const               { return _copter; }
    int          frameClass() const           { return _frameClass; }
    QStringList  frameTypeEnumStrings() const { return _frameTypeEnumStrings; }
    QVariantList frameTypeEnumValues() const  { return _frameTypeEnumValues; }
    int          defaultFrameType() const     { return _defaultFrameType; }
    QString      imageResourceDefault() const { return _imageResourceDefault; }
    bool         frameTypeSupported() const   { return _frameTypeSupported; }

    // FRAME_TYPE now; -1 without it.
    int     frameType() const;
    // The picture for this class at the current frame type.
    QString imageResource() const;

    // The picture for a frame class and frame type (-1: the class's first
    // picture), by the copter or the rover table.
    static QString imageFor(bool copter, int frameClass, int frameType);

signals:
    void imageResourceChanged();
    void frameTypeChanged();

private:
    QString         _name;
    bool            _copter;
    int             _frameClass;
    QPointer<Fact>  _frameTypeFact;
    QStringList     _frameTypeEnumStrings;
    QVariantList    _frameTypeEnumValues;
    int             _defaultFrameType = -1;
    QString         _imageResourceDefault;
    bool            _frameTypeSupported = false;
};
