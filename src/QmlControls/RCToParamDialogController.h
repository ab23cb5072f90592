#pragma once

#include <QObject>

// Binds a parameter to an RC channel for tuning from the transmitter.
class RCToParamDialogController : public QObject
{
    Q_OBJECT

public:
    explicit RCToParamDialogController(QObject* parent = nullptr) : QObject(parent) {}
};
