#pragma once

#include <QObject>

// The mission section of the plan: its visual items and their flight path.
class MissionController : public QObject
{
    Q_OBJECT

public:
    explicit MissionController(QObject* parent = nullptr) : QObject(parent) {}
};
