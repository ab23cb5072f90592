#pragma once

#include <QObject>

// One wire-level mission item: command, frame, seven parameters and flags.
class MissionItem : public QObject
{
    Q_OBJECT

public:
    explicit MissionItem(QObject* parent = nullptr) : QObject(parent) {}
};
