#pragma once

#include <QObject>

// One chart of MAVLink message fields.
class MAVLinkChartController : public QObject
{
    Q_OBJECT

public:
    explicit MAVLinkChartController(QObject* parent = nullptr) : QObject(parent) {}
};
