#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

class QmlObjectListModel;

// A named point the operator set on the map, with a note, a speed and a
// height. The mission controller keeps them in its placeMarks list and in the
// settings group "MorvikPlaceMark" ("count", then "Mark%1/name", "note",
// "lat", "lon", "speed", "height"); the altitude is not stored.
class MorvikPlaceMark : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coord         READ coord         WRITE setCoord         NOTIFY coordChanged)
    Q_PROPERTY(QString        name          READ name          WRITE setName          NOTIFY nameChanged)
    Q_PROPERTY(QString        note          READ note          WRITE setNote          NOTIFY noteChanged)
    Q_PROPERTY(bool           dragAvailable READ dragAvailable WRITE setDragAvailable NOTIFY dragChanged)
    Q_PROPERTY(double         speed         READ speed         WRITE setSpeed         NOTIFY speedChanged)
    Q_PROPERTY(double         height        READ height        WRITE setHeight        NOTIFY heightChanged)

public:
    static constexpr double kDefaultSpeed  = 10.0;
    static constexpr double kDefaultHeight = 100.0;

    MorvikPlaceMark(QString name, QString note, QGeoCoordinate coord, double speed, double height);

    QGeoCoordinate coord() const         { return _coord; }
    QString        name() const          { return _name; }
    QString        note() const          { return _note; }
    bool           dragAvailable() const { return _dragAvailable; }
    double         speed() const         { return _speed; }
    double         height() const        { return _height; }

    void setCoord(const QGeoCoordinate& coord);
    void setName(const QString& name);
    void setNote(const QString& note);
    void setDragAvailable(bool drag);
    void setSpeed(double speed);
    void setHeight(double height);

    // Writes the mark's keys under "MorvikPlaceMark/Mark<slot>".
    void store(int slot) const;
    // The stored marks, in order (the controller's construction).
    static void restoreAll(QmlObjectListModel* marks);

signals:
    void coordChanged();
    void nameChanged();
    void noteChanged();
    void dragChanged();
    void speedChanged();
    void heightChanged();

private:
    QGeoCoordinate _coord;
    QString        _name;
    QString        _note;
    bool           _dragAvailable = false;
    double         _speed;
    double         _height;
};
