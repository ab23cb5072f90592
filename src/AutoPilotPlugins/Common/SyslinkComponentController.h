#pragma once

#include <QObject>

// Setup of a Syslink radio.
class SyslinkComponentController : public QObject
{
    Q_OBJECT

public:
    explicit SyslinkComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
