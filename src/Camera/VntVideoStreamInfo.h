#pragma once

#include <QObject>

// One video stream a camera offers.
class VntVideoStreamInfo : public QObject
{
    Q_OBJECT

public:
    explicit VntVideoStreamInfo(QObject* parent = nullptr) : QObject(parent) {}
};
