#pragma once

#include <QObject>

// The radio calibration page.
class RadioComponentController : public QObject
{
    Q_OBJECT

public:
    explicit RadioComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
