#pragma once

#include <QObject>

// Geotags survey images from a flight log.
class GeoTagController : public QObject
{
    Q_OBJECT

public:
    explicit GeoTagController(QObject* parent = nullptr) : QObject(parent) {}
};
