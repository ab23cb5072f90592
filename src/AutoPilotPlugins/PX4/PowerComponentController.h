#pragma once

#include <QObject>

// The PX4 power setup page.
class PowerComponentController : public QObject
{
    Q_OBJECT

public:
    explicit PowerComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
