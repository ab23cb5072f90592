#pragma once

#include <QObject>

// The actions of a tool strip.
class ToolStripActionList : public QObject
{
    Q_OBJECT

public:
    explicit ToolStripActionList(QObject* parent = nullptr) : QObject(parent) {}
};
