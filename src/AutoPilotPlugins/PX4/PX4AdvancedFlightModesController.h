#pragma once

#include <QObject>

// The PX4 flight-modes page with multi-channel selection.
class PX4AdvancedFlightModesController : public QObject
{
    Q_OBJECT

public:
    explicit PX4AdvancedFlightModesController(QObject* parent = nullptr) : QObject(parent) {}
};
