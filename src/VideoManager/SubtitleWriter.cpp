/*
 * Turns a list of telemetry facts into timed subtitle events, one block per timer tick.
 * startCapturingTelemetry() opens the file, writes the header and starts the timer; a tick reads
 * the facts, moves _lastEndTime on by one interval and appends the lines. The open file marks a
 * capture as running, so timer, file and fact list are set up and torn down together.
 */
#include "SubtitleWriter.h"

#include "Fact.h"
#include "FactGroup.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTextStream>

#include <cmath>

VNT_LOGGING_CATEGORY(SubtitleWriterLog, "SubtitleWriterLog")

namespace {

constexpr int kColumns        = 3;
// The values of column k start at 305 + 655 * k, so at 305, 960 and 1615 of the header's 1920
// units; the names end 10 units further left.
constexpr int kFirstColumnX   = 305;
constexpr int kColumnSpacing  = 655;
constexpr int kNameGap        = 10;

// The Dialogue lines in _captureTelemetry() must keep the field order of the Events format and use
// the style defined here, whose alignment 1 anchors text at its bottom left corner.
const char* const kHeader =
    "[Script Info]\n"
    "ScriptType: v4.00+\n"
    "PlayResX: 1920\n"
    "PlayResY: 1080\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding\n"
    "Style: Default,Monospace,30,&H00FFFFFF,&H000000FF,&H00000000,&H64000000,0,0,0,0,100,100,0,0,1,1,0,1,10,10,10,0\n"
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

bool registryHasActiveVehicle()
{
    VntApplication* app = vntApp();
    return app && app->toolbox() && app->toolbox()->multiVehicleManager()
           && app->toolbox()->multiVehicleManager()->activeVehicle();
}

// A fact's shown value at its decimal places, "--.--" for a float that is no number.
QString valueText(Fact* fact)
{
    const QVariant value = fact->cookedValue();
    const int type = value.userType();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double v = value.toDouble();
        if (std::isnan(v)) {
            return QStringLiteral("--.--");
        }
        // Fixed notation at the fact's own precision: 12.345 with one decimal place becomes
        // "12.3".
        return QString::number(v, 'f', fact->decimalPlaces());
    }
    return value.toString();
}

} // namespace

SubtitleWriter::SubtitleWriter(QObject* parent)
    : QObject(parent)
    , _hasActiveVehicle(registryHasActiveVehicle)
{
    connect(&_timer, &QTimer::timeout, this, &SubtitleWriter::_captureTelemetry);
}

SubtitleWriter::~SubtitleWriter()
{
    stopCapturingTelemetry();
}

QString SubtitleWriter::timeText(const QTime& time)
{
    // Cuts, does not round: 1.29 s is first "0:00:01.290" and then "0:00:01.2".
    return time.toString(QStringLiteral("H:mm:ss.zzz")).chopped(2);
}

QList<Fact*> SubtitleWriter::telemetryFacts(QObject* vehicleObject)
{
    QList<Fact*> facts;
    auto* vehicle = qobject_cast<Vehicle*>(vehicleObject);
    if (!vehicle) {
        return facts;
    }
    facts << vehicle->altitudeRelative() << vehicle->groundSpeed() << vehicle->climbRate() << vehicle->heading()
          << vehicle->distanceToHome();
    if (vehicle->batteries() && vehicle->batteries()->count() > 0) {
        if (auto* battery = qobject_cast<FactGroup*>(vehicle->batteries()->get(0))) {
            if (battery->factExists(QStringLiteral("voltage"))) {
                facts << battery->getFact(QStringLiteral("voltage"));
            }
        }
    }
    facts.removeAll(nullptr);
    return facts;
}

bool SubtitleWriter::startCapturingTelemetry(const QString& fileName, const QList<Fact*>& facts)
{
    // A QFile cannot take a new name while it is open, so a running capture ends first.
    stopCapturingTelemetry();
    _file.setFileName(fileName);
    if (!_file.open(QFile::WriteOnly | QFile::Truncate | QFile::Text)) {
        qCWarning(SubtitleWriterLog) << "Cannot open subtitle file" << fileName << _file.errorString();
        return false;
    }
    _file.write(kHeader);
    _facts.clear();
    for (Fact* fact : facts) {
        // Held as QPointer, so a fact deleted during the capture reads as null and is skipped.
        _facts.append(fact);
    }
    _lastEndTime = QTime(0, 0);
    _timer.start(captureIntervalMsecs);
    qCDebug(SubtitleWriterLog) << "Writing subtitles to" << fileName;
    return true;
}

void SubtitleWriter::stopCapturingTelemetry()
{
    _timer.stop();
    if (_file.isOpen()) {
        _file.close();
    }
    _facts.clear();
}

void SubtitleWriter::_captureTelemetry()
{
    if (!_hasActiveVehicle || !_hasActiveVehicle()) {
        qCWarning(SubtitleWriterLog) << "Attempting to capture fact data with no active vehicle!";
        return;
    }

    QStringList values;
    QStringList names;
    for (const QPointer<Fact>& fact : qAsConst(_facts)) {
        if (!fact) {
            continue;
        }
        // Both lists grow together, so entry i of names belongs to entry i of values even when a
        // fact was skipped.
        values << QStringLiteral("%2 %3").arg(valueText(fact), fact->cookedUnits());
        names << QStringLiteral("%1:").arg(fact->shortDescription());
    }

    const QTime start = _lastEndTime;
    const QTime end   = start.addMSecs(captureIntervalMsecs);
    _lastEndTime = end;

    // Facts fill the columns from top to bottom: six give two rows and columns of 2, 2 and 2; four
    // also give two rows, but columns of 2, 2 and 0. An empty column still writes its two lines,
    // without text.
    const int rows = static_cast<int>(std::ceil(names.count() / 3.0));
    QStringList lines;
    for (int k = 0; k < kColumns; k++) {
        const int x = kFirstColumnX + kColumnSpacing * k;
        const QStringList columnNames  = names.mid(k * rows, rows);
        const QStringList columnValues = values.mid(k * rows, rows);
        // The number goes in first because arg() fills the lowest marker, %1, wherever it stands.
        // The three texts then go in together, so a percent sign in a name is not taken for a
        // marker. The an3 tag anchors names at their bottom right corner, next to the values.
        lines << QStringLiteral("Dialogue: 0,%2,%3,Default,,0,0,0,,{\\an3\\pos(%1,1075)}%4\n")
                     .arg(x - kNameGap).arg(timeText(start), timeText(end), columnNames.join(QStringLiteral("\\N")));
        lines << QStringLiteral("Dialogue: 0,%2,%3,Default,,0,0,0,,{\\pos(%1,1075)}%4\n")
                     .arg(x).arg(timeText(start), timeText(end), columnValues.join(QStringLiteral("\\N")));
    }
    lines << QStringLiteral("Dialogue: 0,%1,%2,Default,,0,0,0,,{\\pos(10,35)}%3\n")
                 .arg(timeText(start), timeText(end),
                      QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));

    if (_file.isOpen()) {
        QTextStream stream(&_file);
        for (const QString& line : qAsConst(lines)) {
            stream << line;
        }
        stream.flush();
    }
}
