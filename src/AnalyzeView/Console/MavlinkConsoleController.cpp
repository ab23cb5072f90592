/*
 * Provides a text console to the active vehicle over MAVLink serial control messages. Commands
 * leave through sendCommand() in chunks; incoming bytes gather in _pending until a frame timer has
 * _publish() lay them out and show the result in one model change. Layout passes each line through
 * _handleEscapeCodes() and then _writeToRow() into _rows. The cursor, the home row and _heldChars
 * all describe _rows, so code that adds, cuts or drops rows must keep them in step.
 */
#include "MavlinkConsoleController.h"

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntMavlink.h"
#include "VntPalette.h"
#include "VntToolbox.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
const char kEsc     = 27;
const char kBracket = '[';
}

MavlinkConsoleController::MavlinkConsoleController(QObject* parent)
    : QStringListModel(parent)
    , _palette(new VntPalette(this))
{
    _frameTimer.setSingleShot(true);
    _frameTimer.setInterval(frameMsecs);
    connect(&_frameTimer, &QTimer::timeout, this, &MavlinkConsoleController::_publish);
    VntApplication* app = vntApp();
    MultiVehicleManager* manager = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    if (manager) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &MavlinkConsoleController::_setActiveVehicle);
        // The signal tells only of later changes, so the vehicle that is active now is set by
        // hand.
        _setActiveVehicle(manager->activeVehicle());
    }
}

MavlinkConsoleController::~MavlinkConsoleController()
{
    for (const QMetaObject::Connection& c : qAsConst(_uasConnections)) {
        disconnect(c);
    }
}

void MavlinkConsoleController::_setActiveVehicle(Vehicle* vehicle)
{
    // Dropped first, so that a vehicle chosen again does not deliver its data twice.
    for (const QMetaObject::Connection& c : qAsConst(_uasConnections)) {
        disconnect(c);
    }
    _uasConnections.clear();
    _vehicle = vehicle;
    // With no vehicle the old text stays readable; the next vehicle starts with an empty console.
    if (_vehicle) {
        _incomingBuffer.clear();
        _pending.clear();
        _frameTimer.stop();
        _rows.clear();
        _heldChars   = 0;
        _rowsChanged = false;
        setStringList(QStringList());
        _cursorY       = 0;
        _cursorX       = 0;
        // -1 means that no home row is marked.
        _cursorHomeRow = -1;
        _uasConnections << connect(_vehicle, &Vehicle::mavlinkSerialControl, this, &MavlinkConsoleController::_receiveData,
                                   Qt::DirectConnection);
    }
}

void MavlinkConsoleController::sendCommand(QString command)
{
    const QStringList lines = command.split(QStringLiteral("\n"));
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        if (_history.isEmpty() || _history.last() != line) {
            if (_history.count() >= maxHistory) {
                _history.removeFirst();
            }
            _history.append(line);
        }
        // One past the newest entry, so the next historyUp() returns the line just sent.
        _historyIndex = _history.count();
    }
    command.append(QStringLiteral("\n"));
    QByteArray bytes = command.toLocal8Bit();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    _sendSerialData(bytes);
    // The next ESC[H then marks a new home row instead of jumping back into the output of an
    // earlier command.
    _cursorHomeRow = -1;
}

QString MavlinkConsoleController::historyUp(const QString& current)
{
    if (_historyIndex > 0) {
        // With three entries and the index at 3, repeated calls return entries 2, 1 and 0, and
        // after that the caller's own text.
        return _history.at(--_historyIndex);
    }
    return current;
}

QString MavlinkConsoleController::historyDown(const QString& current)
{
    if (_historyIndex < _history.count()) {
        ++_historyIndex;
        // Stepping past the newest entry gives an empty input line.
        return _historyIndex == _history.count() ? QString() : _history.at(_historyIndex);
    }
    return current;
}

// Sends everything up to the last newline and returns the rest for further editing. With "ls"
// typed and " /dev\nps" on the clipboard, "ls /dev" is sent and "ps" returned.
QString MavlinkConsoleController::handleClipboard(const QString& command_pre)
{
    QString text = command_pre + QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    const int lastNewline = text.lastIndexOf(QLatin1Char('\n'));
    if (lastNewline >= 0) {
        sendCommand(text.left(lastNewline));
        text = text.mid(lastNewline + 1);
    }
    return text;
}

void MavlinkConsoleController::_sendSerialData(QByteArray data, bool close)
{
    if (!_vehicle) {
        qWarning() << "Internal error";
        return;
    }
    // The strong reference keeps the link alive until all chunks are sent.
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link || data.isEmpty()) {
        return;
    }
    MAVLinkProtocol* protocol = vntApp()->toolbox()->mavlinkProtocol();
    const uint8_t flags = close ? 0 : sendFlags;
    while (!data.isEmpty()) {
        const QByteArray chunk = data.left(chunkSize);
        // The message has a data field of fixed length, so a short chunk is padded with zeros and
        // its real size is passed beside it.
        uint8_t padded[chunkSize] = {};
        memcpy(padded, chunk.constData(), size_t(chunk.size()));
        mavlink_message_t message;
        mavlink_msg_serial_control_pack_chan(uint8_t(protocol->getSystemId()), MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(),
                                             &message, shellDevice, flags, 0, 0, uint8_t(chunk.size()), padded);
        _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
        data.remove(0, chunk.size());
    }
}

void MavlinkConsoleController::_receiveData(uint8_t device, uint8_t, uint16_t, uint32_t, QByteArray data)
{
    if (device != shellDevice) {
        return;
    }
    _pending.append(data);
    // Bounds the raw bytes held between frames. Only the layout happens early; the model still
    // changes when the timer fires.
    if (_pending.size() > maxPendingBytes) {
        _layOutPending();
    }
    // Not restarted while it runs: steady output would otherwise put the frame off again and
    // again.
    if (!_frameTimer.isActive()) {
        _frameTimer.start();
    }
}

void MavlinkConsoleController::_publish()
{
    _layOutPending();
    if (!_rowsChanged) {
        return;
    }
    _rowsChanged = false;
    // One change for everything of this frame; the page re-reads the text.
    setStringList(_rows);
}

void MavlinkConsoleController::_layOutPending()
{
    if (_pending.isEmpty()) {
        return;
    }
    // The buffer may still hold an unfinished sequence from the last pass, and the new bytes
    // complete it.
    _incomingBuffer.append(_pending);
    _pending.clear();
    _rowsChanged = true;
    // Lines are taken from a moving start, and the buffer is cut once at the
    // end: a frame of thousands of lines costs what its bytes cost.
    const int size = _incomingBuffer.size();
    int at = 0;
    while (at < size) {
        const int newline = _incomingBuffer.indexOf('\n', at);
        const int end = newline < 0 ? size : newline;
        QByteArray line = _incomingBuffer.mid(at, end - at);
        if (!_handleEscapeCodes(line)) {
            if (size - at <= maxHeldBack) {
                break;  // the rest of the sequence comes with the next message
            }
            // Never completed: shown as text rather than held without bound.
            line = _incomingBuffer.mid(at, end - at);
        }
        // What does not fit in the row goes on in the next one.
        int from = 0;
        // If the limit were 100, with the cursor at 90 and 25 characters to write, 10 would go in
        // this row and 15 in the next. In a full row nothing fits, and the step to the next row
        // lets the loop advance.
        while (line.size() - from > maxRowLength - _cursorX) {
            const int fits = qMax(0, maxRowLength - _cursorX);
            _writeToRow(_cursorY, line.mid(from, fits));
            from += fits;
            _nextRow();
        }
        _writeToRow(_cursorY, from == 0 ? line : line.mid(from));
        // Without a newline the cursor stays behind the text, and the next bytes continue the same
        // row.
        if (newline >= 0) {
            _nextRow();
            at = newline + 1;
        } else {
            at = size;
        }
    }
    _incomingBuffer.remove(0, at);
}

// Applies the known sequences to the rows and the cursor and removes them from the line, before
// any of its text is written. False means that a sequence could not be read to its end.
bool MavlinkConsoleController::_handleEscapeCodes(QByteArray& line)
{
    int i = 0;
    while (i < line.size()) {
        if (line.at(i) != kEsc) {
            ++i;
            continue;
        }
        if (i >= line.size() - 2 || line.at(i + 1) != kBracket) {
            return false;
        }
        const char code = line.at(i + 2);
        if (code == 'H') {
            // The first ESC[H marks the current row as home and later ones return to it, so output
            // that redraws itself overwrites the same rows.
            if (_cursorHomeRow == -1) {
                _cursorHomeRow = _cursorY;
            } else {
                _cursorY = _cursorHomeRow;
                _cursorX = 0;
            }
        } else if (code == 'K') {
            if (_cursorY < _rows.count()) {
                QString& text = _rows[_cursorY];
                // The i characters ahead of the sequence are not written yet, so the cut falls
                // where they will end. With the cursor at 0 and i at 5, a row of 10 characters
                // keeps its first 5.
                if (_cursorX + i < text.size()) {
                    _heldChars -= text.size() - (_cursorX + i);
                    text.truncate(_cursorX + i);
                }
            }
        } else if (code == '2') {
            if (line.size() - i < 4) {
                return false;
            }
            if (line.at(i + 3) == 'J' && _cursorHomeRow != -1) {
                // Rows are emptied, not removed, so the row numbers stay valid.
                for (int row = _cursorHomeRow; row < _rows.count(); ++row) {
                    _heldChars -= _rows.at(row).size();
                    _rows[row].clear();
                }
            }
            // Takes out the fourth byte; the shared removal below takes the other three.
            line.remove(i + 3, 1);
        } else {
            ++i;  // not ours: stays as text
            continue;
        }
        // i stays where it is, because the byte that moves up may begin another sequence.
        line.remove(i, 3);
    }
    return true;
}

void MavlinkConsoleController::_writeToRow(int row, const QByteArray& text)
{
    while (row >= _rows.count()) {
        _rows.append(QString());
    }
    // This can drop rows from the top and lowers row to match, so the reference is taken only
    // afterwards.
    _trimRows(row);
    QString& current = _rows[row];
    // The old length comes off here and the new one is added below, which covers padding,
    // overwriting and growth alike.
    _heldChars -= current.size();
    if (current.size() < _cursorX) {
        current = current.leftJustified(_cursorX, QLatin1Char(' '));
    }
    // Overwrites in place: "by" written at column 0 of "hello" leaves "byllo".
    current.replace(_cursorX, text.size(), QString::fromUtf8(text));
    _heldChars += current.size();
    _cursorX += text.size();
}

void MavlinkConsoleController::_nextRow()
{
    ++_cursorY;
    _cursorX = 0;
    // After a jump to the home row the next row may exist already; it is then reused and nothing
    // is trimmed.
    if (_cursorY >= _rows.count()) {
        while (_cursorY >= _rows.count()) {
            _rows.append(QString());
        }
        // A copy, because _trimRows() lowers _cursorY itself and would subtract twice if given
        // that member as row.
        int row = _cursorY;
        _trimRows(row, true);
    }
}

void MavlinkConsoleController::_trimRows(int& row, bool countText)
{
    // The oldest rows beyond the row count and, when counted (once per new
    // row: a row grows by at most maxRowLength meanwhile), the oldest rows
    // before row while all hold more than the held text's bound. The count
    // of characters is kept as rows change, so this costs only the rows it
    // removes.
    int excess = qMax(0, _rows.count() - maxRows);
    qint64 held = _heldChars;
    for (int i = 0; i < excess; ++i) {
        held -= _rows.at(i).size();
    }
    if (countText) {
        // Stops at row, so the row in use survives even when it alone exceeds the bound.
        while (held > maxHeldText && excess < row) {
            held -= _rows.at(excess).size();
            ++excess;
        }
    }
    if (excess > 0) {
        _rows.erase(_rows.begin(), _rows.begin() + excess);
        _heldChars      = held;
        // Row numbers count from the top: after 3 rows are dropped, a cursor at row 10 stands at
        // 7. An unset home row goes below -1 here and is put back.
        _cursorY       -= excess;
        _cursorHomeRow -= excess;
        row            -= excess;
        if (_cursorHomeRow < 0) {
            _cursorHomeRow = -1;  // scrolled out
        }
    }
}

QString MavlinkConsoleController::_lineToHtml(QString line) const
{
    // Escaping comes first, so device text cannot act as markup and the entities and tags added
    // afterwards stay intact.
    line = line.toHtmlEscaped()
               .replace(QLatin1Char(' '), QStringLiteral("&nbsp;"))
               .replace(QLatin1Char('\t'), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
    if (line.startsWith(QLatin1String("WARN"))) {
        line.replace(0, 4, QStringLiteral("<font color=\"%1\">WARN</font>").arg(_palette->colorOrange().name()));
    } else if (line.startsWith(QLatin1String("ERROR"))) {
        line.replace(0, 5, QStringLiteral("<font color=\"%1\">ERROR</font>").arg(_palette->colorRed().name()));
    }
    return line;
}

// Reads the published model, not _rows, so text laid out since the last frame is not included.
QString MavlinkConsoleController::_buildHtmlText() const
{
    QString html;
    for (int row = 0; row < rowCount(); ++row) {
        if (row > 0) {
            html += QStringLiteral("<br>");
        }
        html += _lineToHtml(data(index(row), Qt::DisplayRole).toString());
    }
    return html;
}
