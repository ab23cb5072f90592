#pragma once

#include <QObject>

// The rally-point section of the plan.
class RallyPointController : public QObject
{
    Q_OBJECT

public:
    explicit RallyPointController(QObject* parent = nullptr) : QObject(parent) {}
};
