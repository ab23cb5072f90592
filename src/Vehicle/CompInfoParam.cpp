/*
 * Turns a parameter name into its metadata and loads the sources behind that answer. setJson()
 * fills a map of plain names and a list of name patterns, and turns the firmware file off as a
 * source; loadFirmwareMetaData() picks that file and, for PX4, has a pool thread parse it. The
 * worker's result travels through a locked FirmwareRead slot, and a watcher's finished signal
 * brings control back to _takeFirmwareRead() on the object's own thread. metaDataForParameter()
 * ties this together: it starts the load, hands out placeholders while _firmwareRead is set, and
 * otherwise keeps the metadata it makes in the name map.
 */
#include "CompInfoParam.h"
#include "FactMetaDataUnitsSnapshot.h"
#include "FirmwarePlugin.h"
#include "PX4ParameterMetaData.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"

#include <QFutureInterface>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

VNT_LOGGING_CATEGORY(CompInfoParamLog, "CompInfoParamLog")

namespace {
const QString indexTag = QStringLiteral("{n}");
}

// The hand-over between the worker reading a firmware metadata file and the
// CompInfoParam that asked for it. Both sides touch it only under the lock.
struct CompInfoParam::FirmwareRead
{
    QMutex   mutex;
    // Set when the CompInfoParam is destroyed: the worker deletes its result.
    bool     abandoned = false;
    // The read metadata, already moved to the asker's thread, until taken.
    QObject* result    = nullptr;
};

CompInfoParam::CompInfoParam(uint8_t compId, Vehicle* vehicle, QObject* parent)
    : CompInfo(TypeParameter, compId, vehicle, parent)
{
}

CompInfoParam::~CompInfoParam()
{
    // Set only while a read is pending. The lock settles who deletes: a result already in the slot
    // goes here, a later one is deleted by the worker when it sees the flag.
    if (_firmwareRead) {
        QMutexLocker lock(&_firmwareRead->mutex);
        _firmwareRead->abandoned = true;
        // Handed over but not yet taken: it lives on this thread already.
        delete _firmwareRead->result;
        _firmwareRead->result = nullptr;
    }
}

void CompInfoParam::loadFirmwareMetaData()
{
    // Leaving here marks nothing, so a call that comes too early, say before the vehicle has a
    // plugin, can simply be repeated.
    if (_opaqueParameterMetaData || _firmwareLoadStarted || !_noJsonMetadata || _compId != 1 || !_vehicle
            || !_vehicle->firmwarePlugin()) {
        return;
    }
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();

    // The version stamps sit at the top of the files: choosing reads little.
    // Without a file the next lookup asks again (the file may depend on the
    // firmware version, reported later).
    int major = -1;
    int minor = -1;
    const QString file = _parameterMetaDataFile(_vehicle, _vehicle->firmwareType(), major, minor);
    if (file.isEmpty()) {
        return;
    }
    qCDebug(CompInfoParamLog) << "Loading meta data the old way file" << file;

    if (_vehicle->firmwareType() != Vehicle::mavAutopilotPx4) {
        // Only files built into the program: small, read here.
        _opaqueParameterMetaData = plugin->loadParameterMetaData(file);
        // Adopted only when it has no parent yet; otherwise the existing parent stays in charge of
        // deleting it.
        if (_opaqueParameterMetaData && !_opaqueParameterMetaData->parent()) {
            _opaqueParameterMetaData->setParent(this);
        }
        return;
    }
    // Read once, whether or not the file reads well.
    _firmwareLoadStarted = true;

    // The worker holds this shared pointer and never the object itself, so the mutex stays valid
    // whichever side lets go first.
    auto read = std::make_shared<FirmwareRead>();
    _firmwareRead = read;
    const FactMetaDataUnitsSnapshot units = FactMetaDataUnitsSnapshot::capture();
    QThread* const home = thread();

    QFutureInterface<void> done;
    done.reportStarted();
    auto* watcher = new QFutureWatcher<void>(this);
    // Connected before setFuture(), so a read that ends at once is not missed. With this object as
    // context the lambda runs on its thread and is dropped when it is destroyed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher]() {
        watcher->deleteLater();
        _takeFirmwareRead();
    });
    watcher->setFuture(done.future());

    QThreadPool::globalInstance()->start([read, file, units, home, done]() mutable {
        // Worker thread: the metadata and its children are made here, then
        // moved to the asker's thread as a whole before the hand-over.
        auto* metaData = new PX4ParameterMetaData;
        {
            const FactMetaDataUnitsSnapshot::Scope scope(units);
            metaData->loadParameterFactMetaDataFile(file);
        }
        {
            // One lock covers both the test and the hand-over: if the destructor could run between
            // them, the result would be left without an owner.
            QMutexLocker lock(&read->mutex);
            if (read->abandoned) {
                delete metaData;
            } else {
                // Qt lets an object be pushed only from the thread it lives in, and only without a
                // parent, so the worker does it and _takeFirmwareRead() sets the parent later.
                metaData->moveToThread(home);
                read->result = metaData;
            }
        }
        done.reportFinished();
    });
}

void CompInfoParam::_takeFirmwareRead()
{
    if (!_firmwareRead) {
        return;
    }
    QObject* metaData = nullptr;
    {
        QMutexLocker lock(&_firmwareRead->mutex);
        metaData = _firmwareRead->result;
        _firmwareRead->result = nullptr;
    }
    // Reset before the signal: listeners look names up again at once, and with the read still
    // marked as pending they would get placeholders once more.
    _firmwareRead.reset();
    if (metaData) {
        metaData->setParent(this);
        _opaqueParameterMetaData = metaData;
    }
    qCDebug(CompInfoParamLog) << "Firmware parameter meta data read" << (metaData ? "" : "failed");
    emit firmwareMetaDataLoaded();
}

FactMetaData* CompInfoParam::defaultMetaData(const QString& name, FactMetaData::ValueType_t type, int compId, QObject* parent)
{
    auto* metaData = new FactMetaData(type, parent);
    metaData->setName(name);
    // The search starts at index 1, so a leading underscore never gives an empty group: "MPC_XY_P"
    // gives "MPC", "_A_B" gives "_A", and "SPEED" sets no group.
    const int underscore = name.indexOf(QLatin1Char('_'), 1);
    if (underscore > 0) {
        metaData->setGroup(name.left(underscore));
    }
    if (compId != 1) {
        metaData->setCategory(tr("Component %1").arg(compId));
    }
    return metaData;
}

QRegularExpression CompInfoParam::indexedNamePattern(const QString& nameTemplate)
{
    // The template comes from the vehicle: only "{n}" may act as a pattern.
    QStringList literals = nameTemplate.split(indexTag);
    // The parts are escaped one by one and then joined by the digit group: "BAT{n}_CAP" splits
    // into "BAT" and "_CAP" and becomes "^BAT(\d+)_CAP$".
    for (QString& literal : literals) {
        literal = QRegularExpression::escape(literal);
    }
    return QRegularExpression(QStringLiteral("^%1$").arg(literals.join(QStringLiteral("(\\d+)"))));
}

void CompInfoParam::setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName)
{
    Q_UNUSED(translationJsonFileName)
    if (metadataJsonFileName.isEmpty()) {
        return;
    }
    // Cleared before the file is read, so even a file that fails to load ends the use of the
    // firmware metadata.
    _noJsonMetadata = false;

    static const QList<JsonHelper::KeyValidateInfo> keys = {
        { "version",    QJsonValue::Double, true },
        { "scope",      QJsonValue::String, true },
        { "parameters", QJsonValue::Array,  true },
    };
    QJsonObject root;
    if (!_loadMetadataJson(metadataJsonFileName, keys, CompInfoParamLog(), root)) {
        return;
    }

    const QJsonArray parameters = root.value(QStringLiteral("parameters")).toArray();
    for (const QJsonValue& value : parameters) {
        if (!value.isObject()) {
            qCWarning(CompInfoParamLog) << "Metadata json read failed: compid:" << _compId << "parameters array contains non-object";
            return;
        }
        FactMetaData* metaData = FactMetaData::createFromJsonObject(value.toObject(), FactMetaData::DefineMap_t(), this);
        if (!metaData) {
            continue;
        }
        if (metaData->name().contains(indexTag)) {
            _indexedNameMetaDataList.append({ indexedNamePattern(metaData->name()), metaData });
        } else {
            // A name listed twice keeps its later entry.
            _nameToMetaDataMap[metaData->name()] = metaData;
        }
    }
}

FactMetaData* CompInfoParam::_indexedMetaData(const QString& name)
{
    FactMetaData* templateMetaData = nullptr;
    QString       index;
    // The last matching template wins.
    for (const IndexedName& indexed : qAsConst(_indexedNameMetaDataList)) {
        const QRegularExpressionMatch match = indexed.pattern.match(name);
        // Two texts are the whole match and one index, so a template with two "{n}" never applies
        // here.
        if (match.hasMatch() && match.capturedTexts().count() == 2) {
            templateMetaData = indexed.metaData;
            index            = match.captured(1);
        }
    }
    if (!templateMetaData) {
        return nullptr;
    }

    // Works on a copy, because the template must keep its "{n}" for other indexes. For "BAT2_CAP"
    // a description "Capacity of {n}" becomes "Capacity of 2".
    auto* metaData = new FactMetaData(*templateMetaData, this);
    metaData->setName(name);
    QString text = metaData->shortDescription();
    metaData->setShortDescription(text.replace(indexTag, index));
    text = metaData->longDescription();
    metaData->setLongDescription(text.replace(indexTag, index));
    return metaData;
}

FactMetaData* CompInfoParam::metaDataForParameter(const QString& name, FactMetaData::ValueType_t type)
{
    FirmwarePlugin* plugin = _vehicle ? _vehicle->firmwarePlugin() : nullptr;
    if (_noJsonMetadata && plugin && _compId == 1) {
        loadFirmwareMetaData();
        if (_firmwareRead) {
            // Kept apart from _nameToMetaDataMap, so that a placeholder cannot hide the real entry
            // after the read. A new key starts as null and is filled through the reference.
            FactMetaData*& placeholder = _placeholderMetaData[name];
            if (!placeholder) {
                placeholder = defaultMetaData(name, type, _compId, this);
            }
            return placeholder;
        }
        if (_opaqueParameterMetaData) {
            FactMetaData* metaData = plugin->_getMetaDataForFact(_opaqueParameterMetaData, name, type,
                                                                  _vehicle->vehicleType());
            if (metaData) {
                return metaData;
            }
        }
    }

    FactMetaData* metaData = _nameToMetaDataMap.value(name, nullptr);
    if (!metaData) {
        metaData = _indexedMetaData(name);
        if (!metaData) {
            metaData = defaultMetaData(name, type, _compId, this);
        }
        // Keeps the copy or default under the full name: later lookups return the same object, and
        // the type they pass no longer matters.
        _nameToMetaDataMap[name] = metaData;
    }
    return metaData;
}
