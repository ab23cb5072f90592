#pragma once

#include <QObject>

// The signed-in user of the station.
class UserData : public QObject
{
    Q_OBJECT

public:
    explicit UserData(QObject* parent = nullptr) : QObject(parent) {}
};
