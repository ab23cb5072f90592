// Waiting for a condition by blocking in the event loop until something
// happens, for benchmarks that time exchanges between the station and a peer
// living on the same thread. QTest::qWaitFor sleeps 10 ms between its looks,
// which would add up to 10 ms to every hop of such an exchange.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

template <typename Predicate>
bool vntWaitForEvents(Predicate predicate, int timeoutMsecs)
{
    QElapsedTimer timer;
    timer.start();
    // The one-argument form of processEvents blocks until events arrive (the
    // form with a time limit polls instead); this timer wakes it at least
    // every 100 ms so that the time-out is looked at.
    QTimer wake;
    wake.start(100);
    while (!predicate()) {
        if (timer.elapsed() >= timeoutMsecs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
