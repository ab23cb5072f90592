#pragma once

#include <QObject>

// The tuning page of the vendor's flight controller.
class MorvikTuningComponentController : public QObject
{
    Q_OBJECT

public:
    explicit MorvikTuningComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
