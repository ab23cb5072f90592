#pragma once

#include <QObject>

// One kind of position sensor in the vehicle summary.
class PosSensorType : public QObject
{
    Q_OBJECT

public:
    explicit PosSensorType(QObject* parent = nullptr) : QObject(parent) {}
};

// The vehicle summary page.
class SummaryComponentController : public QObject
{
    Q_OBJECT

public:
    // The first construction in the process makes PosSensorType known to QML.
    explicit SummaryComponentController(QObject* parent = nullptr);
};
