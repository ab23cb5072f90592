#pragma once

#include <QObject>

// The PX4 flight-modes page with single-channel selection.
class PX4SimpleFlightModesController : public QObject
{
    Q_OBJECT

public:
    explicit PX4SimpleFlightModesController(QObject* parent = nullptr) : QObject(parent) {}
};
