#pragma once

#include <QObject>

// The ArduPilot airframe setup page.
class APMAirframeComponentController : public QObject
{
    Q_OBJECT

public:
    explicit APMAirframeComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
