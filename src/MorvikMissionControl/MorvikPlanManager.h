#pragma once

#include <QObject>

// Runs the mission protocol with the active vehicle for one plan type:
// 0 missions, 1 fences.
class MorvikPlanManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int planType READ planType WRITE setPlanType NOTIFY planTypeChanged)

public:
    explicit MorvikPlanManager(QObject* parent = nullptr) : QObject(parent) {}

    int  planType() const { return _planType; }
    void setPlanType(int planType)
    {
        if (planType != _planType) {
            _planType = planType;
            emit planTypeChanged();
        }
    }

signals:
    void planTypeChanged();

private:
    int _planType = -1;
};
