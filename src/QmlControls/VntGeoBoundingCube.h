#pragma once

#include <QObject>

// A geographic bounding box with an altitude range.
class VntGeoBoundingCube : public QObject
{
    Q_OBJECT

public:
    explicit VntGeoBoundingCube(QObject* parent = nullptr) : QObject(parent) {}
};
