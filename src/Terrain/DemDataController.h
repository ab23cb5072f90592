#pragma once

#include <QObject>

// Lists and imports the local elevation files.
class DemDataController : public QObject
{
    Q_OBJECT

public:
    explicit DemDataController(QObject* parent = nullptr) : QObject(parent) {}
};
