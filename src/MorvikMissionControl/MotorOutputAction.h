#pragma once

#include <QObject>

// One motor-output action button.
class MotorOutputAction : public QObject
{
    Q_OBJECT

public:
    explicit MotorOutputAction(QObject* parent = nullptr) : QObject(parent) {}
};
