#pragma once

#include <QObject>

// The mapping figures of one camera model.
class CameraMetaData : public QObject
{
    Q_OBJECT

public:
    explicit CameraMetaData(QObject* parent = nullptr) : QObject(parent) {}
};
