/*
 * Keeps one open record per component and joins it in _complete(), which all endings share: a last
 * chunk, another id, a full record or the time-out. One timer serves all components, so a chunk
 * with a nonzero id restarts it, and flush() ends the open records together.
 */
#include "StatusTextAssembler.h"

StatusTextAssembler::StatusTextAssembler(QObject* parent)
    : QObject(parent)
{
    _timer.setSingleShot(true);
    _timer.setInterval(chunkTimeoutMsecs);
    connect(&_timer, &QTimer::timeout, this, &StatusTextAssembler::flush);
}

void StatusTextAssembler::addChunk(uint8_t compId, uint16_t id, uint8_t chunkSeq, uint8_t severity,
                                   const QString& text, bool lastChunk)
{
    auto it = _records.find(compId);
    if (it != _records.end() && it->chunkId != id) {
        // Another text started: the previous one lost its tail.
        it->chunks.append(QString());
        _complete(compId);
    }

    if (id == 0) {
        _records.insert(compId, Record { 0, severity, { text } });
    } else {
        it = _records.find(compId);
        if (it != _records.end()) {
            // Missing chunks get empty entries: with 1 chunk held and chunkSeq 3, two are added
            // and the text lands at index 3.
            while (it->chunks.count() < chunkSeq) {
                it->chunks.append(QString());
            }
            it->chunks.append(text);
        } else {
            _records.insert(compId, Record { id, severity, { text } });
        }
        _timer.start();
    }

    if (id == 0 || lastChunk) {
        _timer.stop();
        _complete(compId);
    } else if (_records.value(compId).chunks.count() >= maxChunks) {
        _complete(compId);
        if (_records.isEmpty()) {
            _timer.stop();
        }
    }
}

void StatusTextAssembler::flush()
{
    // Works on a copy of the keys, because _complete() removes each record from the map.
    const QList<uint8_t> compIds = _records.keys();
    for (uint8_t compId : compIds) {
        _records[compId].chunks.append(QString());
        _complete(compId);
    }
}

void StatusTextAssembler::_complete(uint8_t compId)
{
    const Record record = _records.take(compId);
    QString text;
    for (const QString& chunk : record.chunks) {
        text += chunk.isEmpty() ? tr(" ... ", "Indicates missing chunk from chunked STATUS_TEXT") : chunk;
    }
    emit textCompleted(compId, record.severity, text);
}
