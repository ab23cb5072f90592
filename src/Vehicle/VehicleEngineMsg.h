#pragma once

#include <QObject>
#include <QString>

// One message of an engine for the user interface: its text and the name of
// the colour it is shown in ("red", "yellow").
class VehicleEngineMsg : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString msg   MEMBER _msg   NOTIFY msgChanged)
    Q_PROPERTY(QString color MEMBER _color NOTIFY colorChanged)

public:
    VehicleEngineMsg(const QString& msg, const QString& color, QObject* parent)
        : QObject(parent), _msg(msg), _color(color) {}

    QString msg() const   { return _msg; }
    QString color() const { return _color; }

signals:
    void msgChanged();
    void colorChanged();

private:
    QString _msg;
    QString _color;
};
