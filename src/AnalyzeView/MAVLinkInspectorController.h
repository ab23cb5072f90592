#pragma once

#include <QObject>

// Lists the MAVLink messages received and charts their fields.
class MAVLinkInspectorController : public QObject
{
    Q_OBJECT

public:
    explicit MAVLinkInspectorController(QObject* parent = nullptr) : QObject(parent) {}
};
