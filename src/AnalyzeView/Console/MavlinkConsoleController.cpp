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
    VntApplication* app = vntApp();
    MultiVehicleManager* manager = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    if (manager) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &MavlinkConsoleController::_setActiveVehicle);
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
    for (const QMetaObject::Connection& c : qAsConst(_uasConnections)) {
        disconnect(c);
    }
    _uasConnections.clear();
    _vehicle = vehicle;
    if (_vehicle) {
        _incomingBuffer.clear();
        setStringList(QStringList());
        _cursorY       = 0;
        _cursorX       = 0;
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
        _historyIndex = _history.count();
    }
    command.append(QStringLiteral("\n"));
    QByteArray bytes = command.toLocal8Bit();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    _sendSerialData(bytes);
    _cursorHomeRow = -1;
}

QString MavlinkConsoleController::historyUp(const QString& current)
{
    if (_historyIndex > 0) {
        return _history.at(--_historyIndex);
    }
    return current;
}

QString MavlinkConsoleController::historyDown(const QString& current)
{
    if (_historyIndex < _history.count()) {
        ++_historyIndex;
        return _historyIndex == _history.count() ? QString() : _history.at(_historyIndex);
    }
    return current;
}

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
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link || data.isEmpty()) {
        return;
    }
    MAVLinkProtocol* protocol = vntApp()->toolbox()->mavlinkProtocol();
    const uint8_t flags = close ? 0 : sendFlags;
    while (!data.isEmpty()) {
        const QByteArray chunk = data.left(chunkSize);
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
    _incomingBuffer.append(data);
    while (!_incomingBuffer.isEmpty()) {
        const int newline = _incomingBuffer.indexOf('\n');
        QByteArray line = newline < 0 ? _incomingBuffer : _incomingBuffer.left(newline);
        if (!_handleEscapeCodes(line)) {
            if (_incomingBuffer.size() <= maxHeldBack) {
                break;  // the rest of the sequence comes with the next message
            }
            // Never completed: shown as text rather than held without bound.
            line = newline < 0 ? _incomingBuffer : _incomingBuffer.left(newline);
        }
        // What does not fit in the row goes on in the next one.
        int at = 0;
        while (line.size() - at > maxRowLength - _cursorX) {
            const int fits = qMax(0, maxRowLength - _cursorX);
            _writeToRow(_cursorY, line.mid(at, fits));
            at += fits;
            _nextRow();
        }
        _writeToRow(_cursorY, at == 0 ? line : line.mid(at));
        if (newline >= 0) {
            _nextRow();
            _incomingBuffer.remove(0, newline + 1);
        } else {
            _incomingBuffer.clear();
        }
    }
}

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
            if (_cursorHomeRow == -1) {
                _cursorHomeRow = _cursorY;
            } else {
                _cursorY = _cursorHomeRow;
                _cursorX = 0;
            }
        } else if (code == 'K') {
            if (_cursorY < rowCount()) {
                const QModelIndex row = index(_cursorY);
                QString text = data(row, Qt::EditRole).toString();
                if (_cursorX + i < text.size()) {
                    text.truncate(_cursorX + i);
                    setData(row, text, Qt::EditRole);
                }
            }
        } else if (code == '2') {
            if (line.size() - i < 4) {
                return false;
            }
            if (line.at(i + 3) == 'J' && _cursorHomeRow != -1) {
                const bool blocked = blockSignals(true);
                for (int row = _cursorHomeRow; row < rowCount(); ++row) {
                    setData(index(row), QString(), Qt::EditRole);
                }
                blockSignals(blocked);
                emit dataChanged(index(_cursorY), index(rowCount() - 1), { Qt::DisplayRole, Qt::EditRole });
            }
            line.remove(i + 3, 1);
        } else {
            ++i;  // not ours: stays as text
            continue;
        }
        line.remove(i, 3);
    }
    return true;
}

void MavlinkConsoleController::_writeToRow(int row, const QByteArray& text)
{
    if (row >= rowCount()) {
        insertRows(rowCount(), row - rowCount() + 1);
    }
    _trimRows(row);
    const QModelIndex rowIndex = index(row);
    QString current = data(rowIndex, Qt::EditRole).toString();
    if (current.size() < _cursorX) {
        current = current.leftJustified(_cursorX, QLatin1Char(' '));
    }
    current.replace(_cursorX, text.size(), QString::fromUtf8(text));
    setData(rowIndex, current, Qt::EditRole);
    _cursorX += text.size();
}

void MavlinkConsoleController::_nextRow()
{
    ++_cursorY;
    _cursorX = 0;
    if (_cursorY >= rowCount()) {
        insertRows(rowCount(), _cursorY - rowCount() + 1);
        int row = _cursorY;
        _trimRows(row, true);
    }
}

void MavlinkConsoleController::_trimRows(int& row, bool countText)
{
    // The oldest rows beyond the row count and, when counted (once per new
    // row: a row grows by at most maxRowLength meanwhile), beyond the held
    // text's bound.
    int held = 0;
    int keepFrom = countText ? rowCount() : 0;
    while (keepFrom > 0) {
        const int length = data(index(keepFrom - 1), Qt::EditRole).toString().size();
        if (held + length > maxHeldText && keepFrom <= row) {
            break;
        }
        held += length;
        --keepFrom;
    }
    const int excess = qMax(rowCount() - maxRows, keepFrom);
    if (excess > 0) {
        removeRows(0, excess);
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
