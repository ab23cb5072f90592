#pragma once

#include <QObject>

// Updates the vendor's flight controller over USB DFU.
class MorvikFirmwareUpdateController : public QObject
{
    Q_OBJECT

public:
    explicit MorvikFirmwareUpdateController(QObject* parent = nullptr);
};
