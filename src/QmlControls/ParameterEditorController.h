#pragma once

#include <QObject>

// Lists, searches and edits a vehicle's parameters for the parameter editor.
class ParameterEditorController : public QObject
{
    Q_OBJECT

public:
    explicit ParameterEditorController(QObject* parent = nullptr) : QObject(parent) {}
};
