#pragma once

#include <QObject>

// Camera footprint and shot spacing of a pattern item.
class CameraCalc : public QObject
{
    Q_OBJECT

public:
    explicit CameraCalc(QObject* parent = nullptr) : QObject(parent) {}
};
