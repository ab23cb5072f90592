#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

// One alarm point of a methane flight: where and when the reading crossed the
// red line, its value and the operator's name and note for it. Each write
// that changes a value signals that property.
class QGeoWarningPoints : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QGeoCoordinate coord READ coord WRITE setCoord NOTIFY coordChanged)
    Q_PROPERTY(QString        name  READ name  WRITE setName  NOTIFY nameChanged)
    Q_PROPERTY(QString        note  READ note  WRITE setNote  NOTIFY noteChanged)
    Q_PROPERTY(QString        time  READ time  WRITE setTime  NOTIFY timeChanged)
    Q_PROPERTY(double         ppm   READ ppm   WRITE setPpm   NOTIFY ppmChanged)
    Q_PROPERTY(int            index READ index WRITE setIndex NOTIFY indexChanged)

public:
    explicit QGeoWarningPoints(QObject* parent = nullptr) : QObject(parent) {}

    QGeoCoordinate coord() const { return _coord; }
    QString        name() const { return _name; }
    QString        note() const { return _note; }
    QString        time() const { return _time; }
    double         ppm() const { return _ppm; }
    int            index() const { return _index; }

    void setCoord(const QGeoCoordinate& coord);
    void setName(const QString& name);
    void setNote(const QString& note);
    void setTime(const QString& time);
    void setPpm(double ppm);
    void setIndex(int index);

signals:
    void coordChanged();
    void nameChanged();
    void noteChanged();
    void timeChanged();
    void ppmChanged();
    void indexChanged();

private:
    QGeoCoordinate _coord;
    QString        _name;
    QString        _note;
    QString        _time;
    double         _ppm   = 0;
    int            _index = 0;
};
