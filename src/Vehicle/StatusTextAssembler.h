#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>

// Joins the STATUSTEXT chunks of each sending component into whole texts.
//
// A vehicle sends a long text as chunks with one id (not 0) and rising chunk
// numbers; a chunk whose text is shorter than the field ends it. A text also
// ends when the same component starts a text with another id, or when no
// chunk has arrived for chunkTimeoutMsecs. Chunks that never came are shown
// as " ... ". Texts with id 0 are whole on their own.
//
// A record holds at most maxChunks chunks, the range of chunk_seq: a
// component that keeps sending chunks with one id (each restarting the
// time-out) would otherwise grow it without end. A full record is completed
// and the next chunk starts a new text.
//
// GUI thread only.
class StatusTextAssembler : public QObject
{
    Q_OBJECT

public:
    static constexpr int chunkTimeoutMsecs = 1000;
    static constexpr int maxChunks         = 256;

    explicit StatusTextAssembler(QObject* parent = nullptr);

    // One received chunk; lastChunk when its text is shorter than the field.
    void addChunk(uint8_t compId, uint16_t id, uint8_t chunkSeq, uint8_t severity, const QString& text, bool lastChunk);

    // Ends every text still being joined, as the time-out does.
    void flush();

    bool isAssembling() const { return !_records.isEmpty(); }

signals:
    void textCompleted(uint8_t compId, uint8_t severity, const QString& text);

private:
    struct Record {
        uint16_t    chunkId  = 0;
        uint8_t     severity = 0;
        QStringList chunks;   // an empty entry stands for a missing chunk
    };

    void _complete(uint8_t compId);

    QMap<uint8_t, Record> _records;
    QTimer                _timer;
};
