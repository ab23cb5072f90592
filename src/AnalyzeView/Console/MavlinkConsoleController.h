#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QStringListModel>

class Vehicle;
class VntPalette;

// A text terminal on the active vehicle's system shell: commands go out in
// SERIAL_CONTROL messages to the shell device, and the shell's output is laid
// out as terminal rows (cursor home, erase to end of line, erase screen) and
// shown as rich text. GUI thread only.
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

private slots:
    void _setActiveVehicle(Vehicle* vehicle);
    void _receiveData(uint8_t device, uint8_t flags, uint16_t timeout, uint32_t baudrate, QByteArray data);

private:
    void    _sendSerialData(QByteArray data, bool close = false);
    bool    _handleEscapeCodes(QByteArray& line);
    void    _writeToRow(int row, const QByteArray& text);
    // Keeps the newest maxRows rows, and no more than maxHeldText characters;
    // row and the cursors follow.
    void    _trimRows(int& row, bool countText = false);
    // Moves the cursor to the start of the next row, adding it when needed.
    void    _nextRow();
    QString _lineToHtml(QString line) const;
    QString _buildHtmlText() const;

    int                             _cursorHomeRow = -1;
    int                             _cursorY       = 0;
    int                             _cursorX       = 0;
    QByteArray                      _incomingBuffer;
    Vehicle*                        _vehicle       = nullptr;
    QList<QMetaObject::Connection>  _uasConnections;
    QStringList                     _history;
    int                             _historyIndex  = 0;
    VntPalette*                     _palette;
};
