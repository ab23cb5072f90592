#pragma once

#include <QObject>

// The colours of items drawn over the map.
class VntMapPalette : public QObject
{
    Q_OBJECT

public:
    explicit VntMapPalette(QObject* parent = nullptr) : QObject(parent) {}
};
