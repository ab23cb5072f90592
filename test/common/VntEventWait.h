// Waiting for a condition by blocking in the event loop until something
// happens, for benchmarks that time exchanges between the station and a peer
// living on the same thread. QTest::qWaitFor sleeps 10 ms between its looks,
// which would add up to 10 ms to every hop of such an exchange.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

template <typename Predicate>
bool vntWaitForEvents(Predicate predicate, int timeoutMsecs)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        const qint64 remaining = timeoutMsecs - timer.elapsed();
        if (remaining <= 0) {
            return false;
        }
        // Returns as soon as events were handled, at the latest after 100 ms
        // so that the time-out is looked at.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(qMin<qint64>(remaining, 100)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
