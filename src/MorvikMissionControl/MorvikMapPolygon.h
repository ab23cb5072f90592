#pragma once

#include <QObject>

// An editable polygon of a vendor mission.
class MorvikMapPolygon : public QObject
{
    Q_OBJECT

public:
    explicit MorvikMapPolygon(QObject* parent = nullptr) : QObject(parent) {}
};
