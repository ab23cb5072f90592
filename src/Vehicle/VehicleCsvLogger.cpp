/*
 * Turns the current values of a vehicle's facts into lines of a CSV file, driven by a timer. Each
 * tick first tries to open a file if there is none, then writes a line if there is one. Opening
 * also fixes the column list, which header and lines both follow, so the two stay aligned.
 */
#include "VehicleCsvLogger.h"

#include "Fact.h"
#include "FactGroup.h"
#include "VntLoggingCategory.h"

#include <QDir>
#include <QTextStream>

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

VehicleCsvLogger::VehicleCsvLogger(FactGroup* root, int vehicleId, Settings settings, QObject* parent)
    : QObject(parent)
    , _root(root)
    , _vehicleId(vehicleId)
    , _settings(std::move(settings))
    , _now([]() { return QDateTime::currentDateTime(); })
{
    // Only prepared here; ticks begin with start().
    _timer.setInterval(tickMsecs);
    connect(&_timer, &QTimer::timeout, this, &VehicleCsvLogger::appendLine);
}

VehicleCsvLogger::~VehicleCsvLogger() = default;

QString VehicleCsvLogger::fileNameFor(const QDateTime& localTime, int vehicleId)
{
    // The time uses hyphens because Windows forbids colons in file names.
    return QStringLiteral("%1 vehicle%2.csv").arg(localTime.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"))).arg(vehicleId);
}

void VehicleCsvLogger::appendLine()
{
    // Once a file is open the settings are no longer consulted, so disarming does not end the log.
    if (!_file && _settings.shouldStart && _settings.shouldStart()) {
        _initialize();
    }
    if (!_file) {
        return;
    }

    QStringList values;
    values.reserve(_columns.count());
    for (const Column& column : qAsConst(_columns)) {
        // A fact that has been destroyed leaves an empty field, which keeps later values under
        // their headings.
        values.append(column.fact ? column.fact->cookedValueString() : QString());
    }
    QTextStream stream(_file.get());
    stream << _now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) << ',' << values.join(QLatin1Char(',')) << '\n';
    stream.flush();
}

// Each early return leaves _file null, so the next tick tries again.
void VehicleCsvLogger::_initialize()
{
    if (!_settings.enabled || !_settings.enabled()) {
        return;
    }

    // Never a name relative to the working folder: without a telemetry folder
    // there is no log.
    const QString folder = _settings.folder ? _settings.folder() : QString();
    if (folder.isEmpty() || !QDir(folder).exists()) {
        if (!_folderMissingReported) {
            _folderMissingReported = true;
            qCWarning(VehicleLog) << "No telemetry folder (set a save folder): csv telemetry log not written";
        }
        return;
    }

    auto file = std::make_unique<QFile>(QDir(folder).filePath(fileNameFor(_now(), _vehicleId)));
    // Append keeps the content of a file that already has this name.
    if (!file->open(QIODevice::Append)) {
        qCWarning(VehicleLog) << "unable to open file for csv logging, Stopping csv logging!";
        return;
    }
    // Stored only after opening succeeded, since a non-null _file means open elsewhere.
    _file = std::move(file);

    _collectColumns();
    QStringList names;
    for (const Column& column : qAsConst(_columns)) {
        names.append(column.name);
    }
    qCDebug(VehicleLog) << "Facts logged to csv:" << names;

    QTextStream stream(_file.get());
    stream << "Timestamp," << names.join(QLatin1Char(',')) << '\n';
    stream.flush();
}

void VehicleCsvLogger::_collectColumns()
{
    _columns.clear();
    for (const QString& name : _root->factNames()) {
        _columns.append(Column { name, _root->getFact(name) });
    }
    // A copy of the names: the walk does not depend on groups added meanwhile.
    const QStringList groupNames = _root->factGroupNames();
    for (const QString& groupName : groupNames) {
        FactGroup* group = _root->getFactGroup(groupName);
        if (!group) {
            continue;
        }
        for (const QString& factName : group->factNames()) {
            // Fact "lat" of group "gps" becomes "gps.lat"; the root's own facts have no prefix.
            _columns.append(Column { QStringLiteral("%1.%2").arg(groupName, factName), group->getFact(factName) });
        }
    }
}
