#pragma once

#include <QObject>

// An editable circle on the map.
class VntMapCircle : public QObject
{
    Q_OBJECT

public:
    explicit VntMapCircle(QObject* parent = nullptr) : QObject(parent) {}
};
