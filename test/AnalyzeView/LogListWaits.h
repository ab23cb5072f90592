#pragma once

#include "LogDownloadController.h"
#include "VntLogModel.h"
#include "VntTestWaits.h"

#include <QDebug>
#include <QString>
#include <QTest>

#include <functional>

// Waits on a log list that end as soon as what they wait for can no longer
// happen, instead of at their time-out.

// Why the rows of controller's list can no longer all come, or empty while
// they can: rows are still to be made and no slice of them is due, so
// nothing the vehicle sends makes them.
inline QString logRowsStuck(LogDownloadController* controller)
{
    if (controller->rowsToBuild() <= 0 || controller->rowSliceDue()) {
        return QString();
    }
    return QStringLiteral("%1 rows of %2 made, none more to come (list %3)")
        .arg(controller->model()->count())
        .arg(controller->model()->count() + controller->rowsToBuild())
        .arg(controller->requestingList() ? QStringLiteral("still requested") : QStringLiteral("said complete"));
}

// Waits until condition holds. Ends at once, false and saying what it saw,
// when the rows of controller's list can no longer all come.
inline bool waitForLogList(LogDownloadController* controller, const std::function<bool()>& condition,
                           int timeoutMsecs = kVntWaitMs)
{
    QString stuck;
    const bool held = QTest::qWaitFor([&]() {
        if (condition()) {
            return true;
        }
        stuck = logRowsStuck(controller);
        return !stuck.isEmpty();
    }, timeoutMsecs);
    if (held && stuck.isEmpty()) {
        return true;
    }
    qWarning().noquote() << "Log list:" << (stuck.isEmpty() ? QStringLiteral("not there in time") : stuck);
    return false;
}
