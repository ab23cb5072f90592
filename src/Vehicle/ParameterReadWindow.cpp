/*
 * Keeps the index reads that await an answer, each with its send time and deadline. A read enters
 * through sent and leaves when it is answered, expires or its component is removed. Answers to
 * first sends feed a smoothed delay, from which timeoutMsecs sets the deadlines of later reads.
 */
#include "ParameterReadWindow.h"

#include <algorithm>
#include <cmath>

const int ParameterReadWindow::size = 5;

bool ParameterReadWindow::isFull() const
{
    return _reads.count() >= size;
}

void ParameterReadWindow::sent(int componentId, int index, int sends, qint64 now)
{
    // Sending the same index again replaces its entry and restarts its deadline; the size limit is
    // not enforced here.
    Read read;
    read.sentAt   = now;
    read.sends    = std::max(1, sends);
    read.deadline = now + timeoutMsecs(read.sends);
    _reads.insert(Key(componentId, index), read);
}

bool ParameterReadWindow::answered(int componentId, int index, qint64 now)
{
    const auto it = _reads.find(Key(componentId, index));
    if (it == _reads.end()) {
        return false;
    }
    if (it->sends == 1) {
        const double sample = double(std::max<qint64>(0, now - it->sentAt));
        // The first sample is taken whole, later ones count an eighth: 40 followed by a sample of
        // 80 gives 45.
        _answerMsecs = _answerMsecs < 0 ? sample : 0.875 * _answerMsecs + 0.125 * sample;
    }
    _reads.erase(it);
    return true;
}

void ParameterReadWindow::removeComponent(int componentId)
{
    for (auto it = _reads.begin(); it != _reads.end();) {
        if (it.key().first == componentId) {
            it = _reads.erase(it);
        } else {
            ++it;
        }
    }
}

QList<ParameterReadWindow::Key> ParameterReadWindow::takeExpired(qint64 now)
{
    QList<Key> expired;
    for (auto it = _reads.begin(); it != _reads.end();) {
        // The deadline itself counts as expired, so a wake-up at nextDeadline finds its read.
        if (now >= it->deadline) {
            expired.append(it.key());
            it = _reads.erase(it);
        } else {
            ++it;
        }
    }
    return expired;
}

qint64 ParameterReadWindow::nextDeadline() const
{
    qint64 earliest = -1;
    for (const Read& read : _reads) {
        if (earliest < 0 || read.deadline < earliest) {
            earliest = read.deadline;
        }
    }
    return earliest;
}

int ParameterReadWindow::timeoutMsecs(int sends) const
{
    double wait = _answerMsecs < 0 ? firstTimeoutMsecs
                                   : std::clamp(std::ceil(4 * _answerMsecs), double(minTimeoutMsecs), double(maxTimeoutMsecs));
    // With a smoothed delay of 40 the first send waits 160, the second 320 and the third 500, the
    // cap.
    for (int i = 1; i < sends && wait < maxTimeoutMsecs; i++) {
        wait *= 2;
    }
    return static_cast<int>(std::min(wait, double(maxTimeoutMsecs)));
}
