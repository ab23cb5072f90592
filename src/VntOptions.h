#pragma once

#include <QObject>

// Option flags of the core plugin that the QML scene and the vehicle core read.
// TODO: the option properties; none is read yet.
class VntOptions : public QObject
{
    Q_OBJECT

public:
    explicit VntOptions(QObject* parent = nullptr);
};
