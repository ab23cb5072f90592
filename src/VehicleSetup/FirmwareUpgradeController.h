#pragma once

#include <QObject>

// Flashes firmware to a board through its serial bootloader.
class FirmwareUpgradeController : public QObject
{
    Q_OBJECT

public:
    explicit FirmwareUpgradeController(QObject* parent = nullptr) : QObject(parent) {}
};
