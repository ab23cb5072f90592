#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QStringListModel>
#include <QTimer>

class Vehicle;
class VntPalette;

// A text terminal on the active vehicle's system shell: commands go out in
// SERIAL_CONTROL messages to the shell device, and the shell's output is laid
// out as terminal rows (cursor home, erase to end of line, erase screen) and
// shown as rich text. GUI thread only.
//
// A fast vehicle sends thousands of messages a second: each message's bytes
// are only noted, and what arrived is laid out and handed to the model once
// per frame (one model reset per frame tick, never one per message), in the
// order it arrived. Memory stays bounded whatever the rate: bytes waiting for
// the next frame are laid out early once they pass maxPendingBytes; a cut-off
// escape sequence is held back up to maxHeldBack bytes; the rows hold at most
// maxRows rows of at most maxRowLength characters, and the rows before the
// cursor row leave once all hold more than maxHeldText characters.
class MavlinkConsoleController : public QStringListModel
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    static constexpr int     maxRows          = 500;
    static constexpr int     maxHistory       = 100;
    static constexpr int     chunkSize        = 70;
    static constexpr uint8_t shellDevice      = 10;   // SERIAL_CONTROL_DEV_SHELL
    static constexpr uint8_t sendFlags        = 22;   // exclusive, respond, multi
    // Output held back for an unfinished escape sequence is bounded: past this
    // it is written as text.
    static constexpr int     maxHeldBack      = 4096;
    // A row holds at most this many characters: longer output goes on in the
    // next row, as a terminal wraps it. A shell that never ends its line thus
    // costs no more per message than a full row.
    static constexpr int     maxRowLength     = 1024;
    // All rows together hold at most this many characters; the oldest rows
    // leave first. Bounds the text the page lays out.
    static constexpr int     maxHeldText      = 128 * 1024;
    // What arrived is handed to the model this long after the first bytes
    // since the last hand-over: one frame.
    static constexpr int     frameMsecs       = 16;
    // Bytes waiting for the next frame: past this they are laid out at once
    // (the model still changes at the frame).
    static constexpr int     maxPendingBytes  = 64 * 1024;

    // Follows the active vehicle from construction on.
    explicit MavlinkConsoleController(QObject* parent = nullptr);
    ~MavlinkConsoleController() override;

    Q_INVOKABLE void    sendCommand(QString command);
    Q_INVOKABLE QString historyUp(const QString& current);
    Q_INVOKABLE QString historyDown(const QString& current);
    Q_INVOKABLE QString handleClipboard(const QString& command_pre);

    // All rows as rich text.
    QString text() const { return _buildHtmlText(); }

    // The active vehicle, or null while none is connected.
    Vehicle* vehicle() const { return _vehicle; }
    const QStringList& history() const { return _history; }
    // Bytes received and not laid out yet.
    int pendingBytes() const { return _pending.size(); }
    // Output arrived that the model does not show yet: the frame tick that
    // hands it over is due. (An escape sequence held back waits for more
    // output instead.)
    bool handOverDue() const { return _frameTimer.isActive(); }

private slots:
    void _setActiveVehicle(Vehicle* vehicle);
    void _receiveData(uint8_t device, uint8_t flags, uint16_t timeout, uint32_t baudrate, QByteArray data);
    // The frame tick: lays out what arrived and hands the rows to the model.
    void _publish();

private:
    void    _sendSerialData(QByteArray data, bool close = false);
    // Lays the bytes waiting out into the rows (not yet the model's).
    void    _layOutPending();
    bool    _handleEscapeCodes(QByteArray& line);
    void    _writeToRow(int row, const QByteArray& text);
    // Keeps the newest maxRows rows, and (when counted) no more than
    // maxHeldText characters before row; row and the cursors follow.
    void    _trimRows(int& row, bool countText = false);
    // Moves the cursor to the start of the next row, adding it when needed.
    void    _nextRow();
    QString _lineToHtml(QString line) const;
    QString _buildHtmlText() const;

    int                             _cursorHomeRow = -1;
    int                             _cursorY       = 0;
    int                             _cursorX       = 0;
    QByteArray                      _incomingBuffer;
    // Received since the last layout, in arrival order.
    QByteArray                      _pending;
    // The rows as laid out; the model gets them at the frame tick.
    QStringList                     _rows;
    // Characters in _rows.
    qint64                          _heldChars     = 0;
    bool                            _rowsChanged   = false;
    QTimer                          _frameTimer;
    Vehicle*                        _vehicle       = nullptr;
    QList<QMetaObject::Connection>  _uasConnections;
    QStringList                     _history;
    int                             _historyIndex  = 0;
    VntPalette*                     _palette;
};
