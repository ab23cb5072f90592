#pragma once

#include <QObject>

// The PX4 sensors setup page.
class SensorsComponentController : public QObject
{
    Q_OBJECT

public:
    explicit SensorsComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
