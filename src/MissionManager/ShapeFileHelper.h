#pragma once

#include <QObject>

// Reads polygons and points from KML and shape files for the plan views.
class ShapeFileHelper : public QObject
{
    Q_OBJECT

public:
    explicit ShapeFileHelper(QObject* parent = nullptr) : QObject(parent) {}
};
