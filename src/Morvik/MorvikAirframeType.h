#pragma once

#include <QObject>
#include <QString>

// One airframe of the vendor's flight controller, chosen through "AC_UAVType".
// Owned by its creator, never by QML. Every property write stores the value
// and signals only when it differs.
class MorvikAirframeType : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name             READ name             WRITE setName             NOTIFY nameChanged)
    Q_PROPERTY(int     airframeID       READ airframeID       WRITE setAirframeID       NOTIFY airframeIDChanged)
    Q_PROPERTY(QString imageResource    READ imageResource    WRITE setImageResource    NOTIFY imageResourceChanged)
    Q_PROPERTY(QString subImageResource READ subImageResource WRITE setSubImageResource NOTIFY subImageResourceChanged)
    Q_PROPERTY(bool    reversed         READ reversed         WRITE setReversed         NOTIFY reversedChanged)

public:
    MorvikAirframeType(int airframeID, int motorCount, const QString& name, QObject* parent = nullptr);
    // A frame with its picture and the picture with mirrored motor directions
    // (empty when the frame has none).
    MorvikAirframeType(int airframeID, int motorCount, const QString& name, const QString& imageResource,
                       const QString& subImageResource, QObject* parent = nullptr);

    QString name() const             { return _name; }
    int     airframeID() const       { return _airframeID; }
    int     motorCount() const       { return _motorCount; }
    QString imageResource() const    { return _imageResource; }
    QString subImageResource() const { return _subImageResource; }
    bool    reversed() const         { return _reversed; }

    void setName(const QString& name);
    void setAirframeID(int airframeID);
    void setImageResource(const QString& imageResource);
    void setSubImageResource(const QString& subImageResource);
    void setReversed(bool reversed);

    // Takes other's frame (id, motor count, name, pictures; not the direction)
    // and announces name, id and pictures whether or not they changed.
    void copyFrame(const MorvikAirframeType& other);

signals:
    void reversedChanged();
    void nameChanged();
    void airframeIDChanged();
    void subImageResourceChanged();
    void imageResourceChanged();

private:
    int     _airframeID = -1;
    int     _motorCount = 0;
    QString _name;
    QString _imageResource;
    QString _subImageResource;
    bool    _reversed = false;
};
