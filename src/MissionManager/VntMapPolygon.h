#pragma once

#include <QObject>

// An editable polygon on the map.
class VntMapPolygon : public QObject
{
    Q_OBJECT

public:
    explicit VntMapPolygon(QObject* parent = nullptr) : QObject(parent) {}
};
