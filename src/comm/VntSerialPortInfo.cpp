/*
 * Lists the serial ports worth showing and tells which kind of board sits behind a port.
 * availablePorts copies the platform's ports into plain entries, lets portsToKeep choose among
 * them by index, and returns the chosen ones. getBoardInfo passes a port's USB identity and texts
 * to classify, which searches a table built from a JSON resource: first by vendor and product id,
 * then by regular expressions on the description and the manufacturer. The table is loaded on
 * first use and is read-only afterwards, so the static functions share no state that changes
 * between calls.
 */
#include "VntSerialPortInfo.h"
#include "JsonHelper.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QRegularExpression>

VNT_LOGGING_CATEGORY(VntSerialPortInfoLog, "VntSerialPortInfoLog")

namespace {

const char* const boardInfoResource = ":/json/USBBoardInfo.json";

// One row of the exact-id list. Rows keep the order of the JSON file, and the first match wins, so
// a row for a single product must come before a row with product 0 of the same vendor.
struct BoardInfo {
    int                            vendorId  = 0;
    int                            productId = 0;   // 0 matches every product of the vendor
    VntSerialPortInfo::BoardType_t boardType = VntSerialPortInfo::BoardTypeUnknown;
    QString                        name;
};

// One row of a text fallback list, used when no id row matches. Here too the order in the file
// decides between two expressions that both match.
struct BoardRegExpFallback {
    QRegularExpression             regExp;
    VntSerialPortInfo::BoardType_t boardType   = VntSerialPortInfo::BoardTypeUnknown;
    bool                           androidOnly = false;
};

// Ports that are no boards: modem and Bluetooth placeholders of some systems.
const char* const systemPortMarkers[] = {
    "tty.MALS", "tty.SOC", "tty.Bluetooth-Incoming-Port", "tty.usbserial", "tty.usbmodem",
};

} // namespace

// Outside any namespace: the resource's initialiser is a global function.
static void initBoardInfoResource()
{
    // Registers the compiled-in resource file with Qt. It has to run before the JSON path is
    // opened; in a statically linked library the resource may otherwise not be registered at all.
    Q_INIT_RESOURCE(VntComm);
}

// Everything read from the JSON file. An empty list is valid and simply matches nothing, which is
// how a failed load shows up in classify.
struct VntSerialPortInfo::BoardTable {
    QList<BoardInfo>           boards;
    QList<BoardRegExpFallback> descriptionFallback;
    QList<BoardRegExpFallback> manufacturerFallback;
};

namespace {

// Reads one fallback array; false at the first bad element (what was read stays).
bool loadFallbackArray(const QJsonArray& array, QList<BoardRegExpFallback>& out)
{
    // The last column says whether the key must be present; androidOnly may be left out and then
    // reads as false below.
    static const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { "regExp",      QJsonValue::String, true  },
        { "boardClass",  QJsonValue::String, true  },
        { "androidOnly", QJsonValue::Bool,   false },
    };
    for (const QJsonValue& value : array) {
        if (!value.isObject()) {
            qWarning() << "Entry in boardFallback array is not object";
            return false;
        }
        const QJsonObject object = value.toObject();
        QString errorString;
        if (!JsonHelper::validateKeys(object, keyInfo, errorString)) {
            qWarning() << errorString;
            return false;
        }
        const QString boardClass = object[QStringLiteral("boardClass")].toString();
        const VntSerialPortInfo::BoardType_t boardType = VntSerialPortInfo::boardClassStringToType(boardClass);
        // Unknown doubles as the "no such class" answer, so a row can't name it on purpose: a
        // misspelt class ends the reading of this list.
        if (boardType == VntSerialPortInfo::BoardTypeUnknown) {
            qWarning() << "Bad board class" << boardClass;
            return false;
        }
        BoardRegExpFallback fallback;
        // Case is ignored, and the expression may match anywhere in the text unless it carries its
        // own anchors.
        fallback.regExp      = QRegularExpression(object[QStringLiteral("regExp")].toString(), QRegularExpression::CaseInsensitiveOption);
        fallback.boardType   = boardType;
        fallback.androidOnly = object[QStringLiteral("androidOnly")].toBool(false);
        out.append(fallback);
    }
    return true;
}

// A fallback list's first usable match against text.
bool matchFallback(const QList<BoardRegExpFallback>& fallbacks, const QString& text, VntSerialPortInfo::BoardType_t& boardType)
{
    // Rows marked androidOnly are passed over. boardType is written only on a match, so a failed
    // first list leaves it untouched for the next one.
    for (const BoardRegExpFallback& fallback : fallbacks) {
        if (!fallback.androidOnly && fallback.regExp.match(text).hasMatch()) {
            boardType = fallback.boardType;
            return true;
        }
    }
    return false;
}

} // namespace

// Returns the shared table, loading it on the first call. The outcome of that one attempt is kept,
// even an empty or partial table: later calls don't read the resource again, and the warnings
// appear once.
const VntSerialPortInfo::BoardTable& VntSerialPortInfo::_loadJsonData()
{
    // A function-local static is built exactly once, whichever thread comes
    // first, and other threads wait until it is complete.
    static const BoardTable table = []() {
        BoardTable result;
        initBoardInfoResource();

        QFile file(QString::fromLatin1(boardInfoResource));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qWarning() << "Unable to open board info json:" << file.errorString();
            return result;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        // A null document means the text did not parse; parseError holds the reason.
        if (doc.isNull()) {
            qWarning() << "Unable to parse board info json:" << parseError.errorString();
            return result;
        }
        const QJsonObject root = doc.object();

        QString errorString;
        int version = 0;
        // The two 1s are the lowest and highest accepted file version, so a file of another
        // version leaves the table empty.
        if (!JsonHelper::validateFileTypeAndVersion(root, QStringLiteral("USBBoardInfo"), 1, 1, version, errorString)) {
            qWarning() << errorString;
            return result;
        }
        static const QList<JsonHelper::KeyValidateInfo> rootKeys = {
            { "boardInfo",                 QJsonValue::Array, true },
            { "boardDescriptionFallback",  QJsonValue::Array, true },
            { "boardManufacturerFallback", QJsonValue::Array, true },
        };
        if (!JsonHelper::validateKeys(root, rootKeys, errorString)) {
            qWarning() << errorString;
            return result;
        }

        static const QList<JsonHelper::KeyValidateInfo> boardKeys = {
            { "vendorID",   QJsonValue::Double, true },
            { "productID",  QJsonValue::Double, true },
            { "boardClass", QJsonValue::String, true },
            { "name",       QJsonValue::String, true },
            { "comment",    QJsonValue::String, false },
        };
        const QJsonArray boards = root[QStringLiteral("boardInfo")].toArray();
        for (const QJsonValue& value : boards) {
            if (!value.isObject()) {
                qWarning() << "Entry in boardInfo array is not object";
                // Stops at the first bad row: the boards before it stay usable, but both fallback
                // lists remain empty because they are read after this loop. With a bad third row,
                // two boards are known and no text is matched.
                return result;
            }
            const QJsonObject object = value.toObject();
            if (!JsonHelper::validateKeys(object, boardKeys, errorString)) {
                qWarning() << errorString;
                return result;
            }
            const QString boardClass = object[QStringLiteral("boardClass")].toString();
            const BoardType_t boardType = boardClassStringToType(boardClass);
            if (boardType == BoardTypeUnknown) {
                qWarning() << "Bad board class" << boardClass;
                return result;
            }
            BoardInfo info;
            info.vendorId  = object[QStringLiteral("vendorID")].toInt();
            info.productId = object[QStringLiteral("productID")].toInt();
            info.boardType = boardType;
            info.name      = object[QStringLiteral("name")].toString();
            result.boards.append(info);
        }

        // A bad row here also leaves the manufacturer list unread, while the boards and the
        // earlier description rows are kept.
        if (!loadFallbackArray(root[QStringLiteral("boardDescriptionFallback")].toArray(), result.descriptionFallback)) {
            return result;
        }
        // The result can be ignored: nothing is read after this list, and the rows before a bad
        // one are already in the table.
        loadFallbackArray(root[QStringLiteral("boardManufacturerFallback")].toArray(), result.manufacturerFallback);
        return result;
    }();
    return table;
}

// False means no board was recognised; boardType is then BoardTypeUnknown and name keeps whatever
// the caller had in it.
bool VntSerialPortInfo::getBoardInfo(BoardType_t& boardType, QString& name) const
{
    boardType = BoardTypeUnknown;
    if (isNull()) {
        return false;
    }
    return classify(hasVendorIdentifier(), vendorIdentifier(), hasProductIdentifier(), productIdentifier(),
                    description(), manufacturer(), boardType, name);
}

// Works on plain values, so a port can be classified without a real device. The order is from
// exact to vague: ids first, then description, then manufacturer.
bool VntSerialPortInfo::classify(bool hasVendorIdentifier, quint16 vendorIdentifier,
                                 bool hasProductIdentifier, quint16 productIdentifier,
                                 const QString& description, const QString& manufacturer,
                                 BoardType_t& boardType, QString& name)
{
    boardType = BoardTypeUnknown;
    const BoardTable& table = _loadJsonData();

    if (hasVendorIdentifier) {
        for (const BoardInfo& board : table.boards) {
            // With product 0 in the row the vendor alone decides, even for a port that reports no
            // product id. Any other row needs the port to report a product id, and the same one.
            if (board.vendorId == vendorIdentifier
                    && (board.productId == 0 || (hasProductIdentifier && board.productId == productIdentifier))) {
                boardType = board.boardType;
                name      = board.name;
                return true;
            }
        }
    }

    // The || stops at the first hit, so the manufacturer is looked at only when no description row
    // matched.
    if (matchFallback(table.descriptionFallback, description, boardType)
            || matchFallback(table.manufacturerFallback, manufacturer, boardType)) {
        // Fallback rows carry no name of their own, so the translated name of the type is used.
        name = boardTypeName(boardType);
        return true;
    }

    boardType = BoardTypeUnknown;
    return false;
}

QString VntSerialPortInfo::boardTypeName(BoardType_t boardType)
{
    // Without a default case, a compiler that checks enum switches can point out a type added
    // later. Unknown, and a value outside the enumeration, reach the return at the end.
    switch (boardType) {
    case BoardTypePixhawk:   return QCoreApplication::translate("VntSerialPortInfo", "Pixhawk");
    case BoardTypeSiKRadio:  return QCoreApplication::translate("VntSerialPortInfo", "SiK Radio");
    case BoardTypePX4Flow:   return QCoreApplication::translate("VntSerialPortInfo", "PX4 Flow");
    case BoardTypeOpenPilot: return QCoreApplication::translate("VntSerialPortInfo", "OpenPilot");
    case BoardTypeRTKGPS:    return QCoreApplication::translate("VntSerialPortInfo", "RTK GPS");
    case BoardTypeUnknown:   break;
    }
    return QCoreApplication::translate("VntSerialPortInfo", "Unknown");
}

VntSerialPortInfo::BoardType_t VntSerialPortInfo::boardClassStringToType(const QString& boardClass)
{
    // The keys are the spellings used in the JSON file, matched exactly and with case. They are
    // not translated, unlike the names from boardTypeName.
    static const QHash<QString, BoardType_t> classes = {
        { QStringLiteral("Pixhawk"),   BoardTypePixhawk },
        { QStringLiteral("PX4 Flow"),  BoardTypePX4Flow },
        { QStringLiteral("RTK GPS"),   BoardTypeRTKGPS },
        { QStringLiteral("SiK Radio"), BoardTypeSiKRadio },
        { QStringLiteral("OpenPilot"), BoardTypeOpenPilot },
    };
    return classes.value(boardClass, BoardTypeUnknown);
}

// Returns positions in ports, in ascending order, so that the caller can pick from its own
// parallel list. If entries 0 and 2 are one device with the same ids and serial number, and entry
// 1 is a Bluetooth placeholder, a fourth ordinary port gives 0 and 3.
QList<int> VntSerialPortInfo::portsToKeep(const QList<PortIdentity>& ports)
{
    QList<int> keep;
    // Serial numbers seen per (vendor, product) in this listing.
    QHash<QPair<quint16, quint16>, QStringList> seenSerialNumbers;

    for (int i = 0; i < ports.count(); i++) {
        const PortIdentity& port = ports[i];

        bool systemPort = false;
        for (const char* marker : systemPortMarkers) {
            // The marker may stand anywhere in the path: "/dev/tty.usbmodem1" is dropped, while
            // "/dev/cu.usbmodem1" stays.
            if (port.systemLocation.contains(QLatin1String(marker))) {
                systemPort = true;
                break;
            }
        }
        if (systemPort) {
            continue;
        }

        // Only a real serial number can show that two ports belong to one device. Without one, or
        // with "0", two separate units of the same product would look alike, so such ports are all
        // kept.
        if (port.hasVendorIdentifier && port.hasProductIdentifier
                && !port.serialNumber.isEmpty() && port.serialNumber != QLatin1String("0")) {
            QStringList& seen = seenSerialNumbers[qMakePair(port.vendorIdentifier, port.productIdentifier)];
            // The first port listed for a device is the one kept, so the platform's order decides
            // which port that is.
            if (seen.contains(port.serialNumber)) {
                qCDebug(VntSerialPortInfoLog) << "Skipping secondary port on same device" << port.portName
                                              << port.vendorIdentifier << port.productIdentifier << port.serialNumber;
                continue;
            }
            seen.append(port.serialNumber);
        }
        keep.append(i);
    }
    return keep;
}

VntSerialPortEntry VntSerialPortInfo::entry(const QSerialPortInfo& info)
{
    VntSerialPortEntry entry;
    entry.systemLocation       = info.systemLocation();
    entry.portName             = info.portName();
    entry.description          = info.description();
    entry.manufacturer         = info.manufacturer();
    entry.serialNumber         = info.serialNumber();
    entry.hasVendorIdentifier  = info.hasVendorIdentifier();
    entry.vendorIdentifier     = info.vendorIdentifier();
    entry.hasProductIdentifier = info.hasProductIdentifier();
    entry.productIdentifier    = info.productIdentifier();
    return entry;
}

QList<VntSerialPortInfo> VntSerialPortInfo::availablePorts()
{
    // The qualifier selects Qt's own listing; without it this function would call itself.
    const QList<QSerialPortInfo> platformPorts = QSerialPortInfo::availablePorts();

    QList<PortIdentity> identities;
    identities.reserve(platformPorts.count());
    for (const QSerialPortInfo& info : platformPorts) {
        // One entry per port, none skipped: the indices from portsToKeep are used on platformPorts
        // below, so the two lists must stay aligned.
        identities.append(entry(info));
    }

    QList<VntSerialPortInfo> ports;
    const QList<int> keep = portsToKeep(identities);
    for (int index : keep) {
        ports.append(VntSerialPortInfo(platformPorts[index]));
    }
    return ports;
}
