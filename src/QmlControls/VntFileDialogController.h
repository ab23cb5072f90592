#pragma once

#include <QObject>

// File selection for the QML file dialogs.
class VntFileDialogController : public QObject
{
    Q_OBJECT

public:
    explicit VntFileDialogController(QObject* parent = nullptr) : QObject(parent) {}
};
