#pragma once

#include <QObject>

// One action button of a tool strip.
class ToolStripAction : public QObject
{
    Q_OBJECT

public:
    explicit ToolStripAction(QObject* parent = nullptr) : QObject(parent) {}
};
