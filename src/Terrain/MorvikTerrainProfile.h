#pragma once

#include <QQuickItem>

// The terrain profile under a vendor mission's flight path.
class MorvikTerrainProfile : public QQuickItem
{
    Q_OBJECT

public:
    explicit MorvikTerrainProfile(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};
