#pragma once

#include <QObject>

// The axes and series of a rolling chart (the flight's terrain chart and the
// methane camera's chart use it).
class MorvikChartController : public QObject
{
    Q_OBJECT

public:
    explicit MorvikChartController(QObject* parent = nullptr) : QObject(parent) {}
};
