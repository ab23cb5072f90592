#pragma once

#include <QObject>

// An editable item of the plan as the plan views show it.
class VisualMissionItem : public QObject
{
    Q_OBJECT

public:
    explicit VisualMissionItem(QObject* parent = nullptr) : QObject(parent) {}
};
