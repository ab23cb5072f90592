#pragma once

#include <QObject>
#include <QString>

// One airframe of the vendor's flight controller, chosen through "AC_UAVType".
class MorvikAirframeType : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name       READ name       NOTIFY nameChanged)
    Q_PROPERTY(int     airframeID READ airframeID NOTIFY airframeIDChanged)

public:
    // Owned by its creator, never by QML.
    MorvikAirframeType(int airframeID, int motorCount, const QString& name, QObject* parent = nullptr);

    QString name() const       { return _name; }
    int     airframeID() const { return _airframeID; }
    int     motorCount() const { return _motorCount; }

signals:
    void nameChanged();
    void airframeIDChanged();

private:
    int     _airframeID = -1;
    int     _motorCount = 0;
    QString _name;
};
