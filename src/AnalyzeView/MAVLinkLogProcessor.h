#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdint>

class MAVLinkLogFiles;
class MAVLinkLogManager;

// Writes one ULog streamed over MAVLink (LOGGING_DATA) into a file: the
// 16-byte file header, then the ULog messages as the vehicle sent them,
// reassembled across packets by the offset of the first message starting in
// each. Lost packets (gaps in the 16-bit, wrapping sequence numbers) become
// a dropout message of min(lost, 25) × 10 ms and the message torn by the gap
// is discarded. GUI thread only.
class MAVLinkLogProcessor
{
public:
    static constexpr int     headerBytes      = 16;
    static constexpr uint8_t noMessageStart   = 255;
    static constexpr int     maxDropoutPackets = 25;
    static constexpr int     msPerDroppedPacket = 10;

    MAVLinkLogProcessor() = default;
    ~MAVLinkLogProcessor();
    MAVLinkLogProcessor(const MAVLinkLogProcessor&) = delete;
    MAVLinkLogProcessor& operator=(const MAVLinkLogProcessor&) = delete;

    // "<folder>/<id as 3 digits>-<yyyy-MM-dd-hh-mm-ss-zzz>.ulg".
    static QString logFileName(const QString& folder, int vehicleId, const QDateTime& localTime);

    // Opens a new file named for now; true when it is open. Its list entry
    // (writing) is made with manager as its parent-to-be.
    bool create(MAVLinkLogManager* manager, const QString& folder, int vehicleId,
                const QDateTime& localTime = QDateTime::currentDateTime());
    // One packet's sequence, first-message offset and bytes. False when the
    // stream must end (a short first packet, a failed write).
    bool processStreamData(uint16_t sequence, uint8_t firstMessage, QByteArray data);
    // Writes what is whole of a held-back message, then closes the file.
    void close();

    bool             isOpen() const   { return _fd.isOpen(); }
    QString          fileName() const { return _fileName; }
    MAVLinkLogFiles* record() const   { return _record; }
    uint32_t         written() const  { return _written; }

private:
    void _writeData(const QByteArray& bytes);
    // Writes the whole messages at the front of bytes and removes them.
    void _writeCompleteMessages(QByteArray& bytes);

    QFile            _fd;
    uint32_t         _written   = 0;
    int              _sequence  = -1;
    bool             _gotHeader = false;
    bool             _error     = false;
    QByteArray       _ulogMessage;
    QString          _fileName;
    MAVLinkLogFiles* _record = nullptr;
};
