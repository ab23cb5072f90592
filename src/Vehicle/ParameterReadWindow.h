#pragma once

#include <QList>
#include <QMap>
#include <QPair>

#include <QtGlobal>

// The parameter reads by index that the parameter manager has out at once:
// what the list stream lost, asked for once the stream has ended. Few reads
// are out at a time (size), so that the vehicle keeps sending its telemetry
// meanwhile and its queue of reads stays short. ArduPilot answers at most
// five reads per 100 ms, in one go: with five out, every read is answered
// in the vehicle's next burst, within the deadline below. With more out,
// reads wait at the vehicle for a second burst, outlive their deadlines,
// are asked again, and the copies crowd its queue further. Each read has its own
// deadline and is asked again on its own when it passes: four times the
// answers' smoothed delay (reads asked once only are timed, an answer to a
// repeated read could belong to either), within minTimeoutMsecs and
// maxTimeoutMsecs, doubled for every time the read went unanswered before,
// up to maxTimeoutMsecs. Bookkeeping only: the manager sends; times are the
// caller's monotonic milliseconds. GUI thread only.
class ParameterReadWindow
{
public:
    // Reads out at most (ParameterReadWindow.cpp: a number tuned against
    // ArduPilot, kept out of this header, which many units include).
    static const int size;
    static constexpr int minTimeoutMsecs   = 20;
    static constexpr int maxTimeoutMsecs   = 500;
    // Before any answer was timed.
    static constexpr int firstTimeoutMsecs = 100;

    // (component id, parameter index)
    using Key = QPair<int, int>;

    bool isFull() const;
    bool isEmpty() const { return _reads.isEmpty(); }
    int  count() const   { return _reads.count(); }
    bool contains(int componentId, int index) const { return _reads.contains(Key(componentId, index)); }

    // A read just sent at now, the sends-th time this index was asked (1: the first).
    void sent(int componentId, int index, int sends, qint64 now);
    // The read's answer arrived at now: it leaves the window. False when it was not out.
    bool answered(int componentId, int index, qint64 now);
    void removeComponent(int componentId);
    void clear() { _reads.clear(); }

    // The reads past their deadline at now, which leave the window (to be asked again).
    QList<Key> takeExpired(qint64 now);
    // The earliest deadline of the reads out; -1 when none is out.
    qint64 nextDeadline() const;
    // The wait for an answer to a read asked the sends-th time.
    int timeoutMsecs(int sends) const;

private:
    struct Read {
        qint64 sentAt   = 0;
        qint64 deadline = 0;
        int    sends    = 1;
    };
    QMap<Key, Read> _reads;
    double          _answerMsecs = -1;   // smoothed; -1 until the first timed answer
};
