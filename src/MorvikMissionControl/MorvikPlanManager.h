#pragma once

#include <QObject>

// Uploads and downloads the vendor's missions.
class MorvikPlanManager : public QObject
{
    Q_OBJECT

public:
    explicit MorvikPlanManager(QObject* parent = nullptr) : QObject(parent) {}
};
