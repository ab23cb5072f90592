#pragma once

#include <QObject>

// Base of the vendor's mission types.
class MorvikMission : public QObject
{
    Q_OBJECT

public:
    explicit MorvikMission(QObject* parent = nullptr) : QObject(parent) {}
};
