#pragma once

#include <QObject>

// One joystick or game controller.
class Joystick : public QObject
{
    Q_OBJECT

public:
    explicit Joystick(QObject* parent = nullptr) : QObject(parent) {}
};
