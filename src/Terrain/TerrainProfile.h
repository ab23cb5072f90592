#pragma once

#include <QQuickItem>

// The terrain profile under a plan's flight path.
class TerrainProfile : public QQuickItem
{
    Q_OBJECT

public:
    explicit TerrainProfile(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};
