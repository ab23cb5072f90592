#pragma once

#include <QObject>

// Edits a coordinate in the position dialog.
class EditPositionDialogController : public QObject
{
    Q_OBJECT

public:
    explicit EditPositionDialogController(QObject* parent = nullptr) : QObject(parent) {}
};
