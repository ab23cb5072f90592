/*
 * Keeps a list of HGT elevation files, one per one-degree cell, and answers height questions from
 * them. At start-up setToolbox() finds the save path and loadSaveFolder() hands its files to
 * loadHgtFile(), which checks size and name and appends a MorvikTerrain. getAltitude() picks the
 * first enabled entry that covers the coordinate, and that entry reads the needed row from disk
 * once and keeps it. The remaining methods drive the map: the selected index, and the visible and
 * enabled flags of the entries.
 */
#include "MorvikTerrainController.h"

#include "AppSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QtEndian>
#include <QQmlApplicationEngine>
#include <QtQml/qqml.h>

namespace {

// Heights at or beyond these are no heights (the void value -32768 among them).
constexpr double kLowestHeight  = -10000.0;
constexpr double kHighestHeight = 10000.0;

// The zoom level the mapping map shows a selected file's cell at.
constexpr int kLocateZoom = 9;

// The decimal value of text, 0 when it is no number.
int decimal(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

//-----------------------------------------------------------------------------
// MorvikTerrain

MorvikTerrain::MorvikTerrain(const QString& path, const QString& filename, int tileLatitude, int tileLongitude,
                             bool oneArcSecond, MorvikTerrainController* controller)
    : QObject(controller)
    , _tileLatitude(tileLatitude)
    , _tileLongitude(tileLongitude)
    , _terrain(path)
    , _filename(filename)
{
    // A degree has 3600 steps of one arc-second, and the sample on the far edge makes 3601.
    if (oneArcSecond) {
        _extention           = 30;
        _samplesPerSide      = 3601;
        _arcSecondsPerSample = 1;
    }
    // The corners run clockwise from the south-west: for N39E116 they are (39,116), (40,116),
    // (40,117) and (39,117).
    setCoverAreaCoordPath({
        QVariant::fromValue(QGeoCoordinate(tileLatitude, tileLongitude)),
        QVariant::fromValue(QGeoCoordinate(tileLatitude + 1, tileLongitude)),
        QVariant::fromValue(QGeoCoordinate(tileLatitude + 1, tileLongitude + 1)),
        QVariant::fromValue(QGeoCoordinate(tileLatitude, tileLongitude + 1)),
    });
}

// Like the setters below, this signals only on a real change, so setting the same value again
// causes no updates in bound views.
void MorvikTerrain::setFilename(const QString& filename)
{
    if (filename != _filename) {
        _filename = filename;
        emit nameChanged();
    }
}

void MorvikTerrain::setVisibleOnmap(bool visible)
{
    if (visible != _visibleOnmap) {
        _visibleOnmap = visible;
        emit visibleOnmapChanged();
    }
}

void MorvikTerrain::setCoverAreaCoordPath(const QVariantList& path)
{
    if (path != _coverAreaCoordPath) {
        _coverAreaCoordPath = path;
        emit coverAreaCoordPathChanged();
    }
}

void MorvikTerrain::setExtention(int extention)
{
    if (extention != _extention) {
        _extention = extention;
        emit extentionChanged();
    }
}

void MorvikTerrain::setEnabled(bool enabled)
{
    if (enabled != _enabled) {
        _enabled = enabled;
        emit enabledChanged();
    }
}

bool MorvikTerrain::covers(const QGeoCoordinate& coordinate) const
{
    const double latitude  = coordinate.latitude();
    const double longitude = coordinate.longitude();
    // Both edges are excluded, so a coordinate exactly on a whole degree belongs to no cell. An
    // invalid coordinate holds NaN, fails these comparisons and is not covered either.
    return _tileLatitude < latitude && latitude < _tileLatitude + 1
        && _tileLongitude < longitude && longitude < _tileLongitude + 1;
}

const char* MorvikTerrain::_row(int row)
{
    // The row list is made on the first question, so a file that is only listed costs no memory
    // for rows.
    if (_rows.isEmpty()) {
        _rows.resize(_samplesPerSide);
    }
    QByteArray& bytes = _rows[row];
    // An empty array means the row has not been read. A failed read leaves it empty, so the next
    // question tries the file again.
    if (!bytes.isEmpty()) {
        return bytes.constData();
    }
    // Unbuffered, so that Qt does not read ahead past the single row wanted.
    if (!_terrain.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qDebug() << "_terrain file open failed!!";
        return nullptr;
    }
    // Checked on every read: rows of a file that was replaced or cut short
    // since it was listed are not mixed into the answers.
    const qint64 size = _terrain.size();
    QByteArray read;
    if (size != gridBytes()) {
        qDebug() << "HGT file size changed:" << _terrain.fileName() << size;
    } else if (_terrain.seek(row * rowBytes())) {
        read = _terrain.read(rowBytes());
        if (read.size() != rowBytes()) {
            qDebug() << "HGT file read short:" << _terrain.fileName() << "row" << row;
            read.clear();
        }
    }
    // No descriptor is held per file between questions.
    _terrain.close();
    if (read.isEmpty()) {
        return nullptr;
    }
    bytes = read;
    return bytes.constData();
}

bool MorvikTerrain::height(const QGeoCoordinate& coordinate, double* height)
{
    // Offsets are measured from the cell's south-west corner in every
    // hemisphere; both are positive for a covered coordinate.
    const int samplesPerArcDegree = 3600 / _arcSecondsPerSample;
    // Row 0 is the northern edge, hence the subtraction. In a one arc-second cell at 39, latitude
    // 39.25 is 900 steps up, so the row is 3600 - 900 = 2700.
    const int row    = (_samplesPerSide - 1) - qRound((coordinate.latitude() - _tileLatitude) * samplesPerArcDegree);
    const int column = qRound((coordinate.longitude() - _tileLongitude) * samplesPerArcDegree);
    // Rounding can reach the last row or column but not pass it for a covered coordinate; this
    // catches callers that did not ask covers() first.
    if (row < 0 || column < 0 || row >= _samplesPerSide || column >= _samplesPerSide) {
        return false;
    }
    const char* samples = _row(row);
    if (!samples) {
        return false;
    }
    // HGT samples are signed 16-bit words, high byte first, so column 1800 starts at byte 3600 of
    // the row.
    const double value = qFromBigEndian<qint16>(samples + 2 * column);
    *height = value;
    // The value has been stored even when it is a void, so callers must go by the result. On the
    // earlier failures the output is left untouched.
    return value > kLowestHeight && value < kHighestHeight;
}

//-----------------------------------------------------------------------------
// MorvikTerrainController

MorvikTerrainController::MorvikTerrainController(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _terrainFiles(new QmlObjectListModel(this))
{
    qmlRegisterUncreatableType<MorvikTerrainController>("Vantora.MorvikTerrainController", 1, 0, "MorvikTerrainController",
                                                        QStringLiteral("Reference only"));
}

void MorvikTerrainController::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    QString savePath;
    // With any link missing the path stays empty, and loadSaveFolder() then loads nothing.
    if (toolbox && toolbox->settingsManager() && toolbox->settingsManager()->appSettings()) {
        savePath = toolbox->settingsManager()->appSettings()->savePath()->rawValue().toString();
    }
    loadSaveFolder(savePath);
}

void MorvikTerrainController::loadSaveFolder(const QString& savePath)
{
    // An empty folder path would name the process's working folder: only the
    // save path's own "SrtmHgt" folder is ever listed.
    if (savePath.isEmpty() || !QFileInfo(savePath).isDir()) {
        return;
    }
    const QString folder = QDir(savePath).filePath(QString::fromLatin1(AppSettings::srtmHgtDirectory));
    if (!QFileInfo(folder).isDir()) {
        return;
    }
    // Sorting by name fixes the list order, which decides both the indexes and which of two files
    // for the same cell is asked first.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.hgt")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        loadHgtFile(folder + QLatin1Char('/') + name);
    }
}

QString MorvikTerrainController::_refuse(const QString& message)
{
    // Without an application object the message is still returned to the caller.
    if (vntApp()) {
        vntApp()->showAppMessage(message, QString());
    }
    return message;
}

QString MorvikTerrainController::loadHgtFile(const QString& filename)
{
    // Only the file name is filled in here; the second place stays open for the reason given at
    // each refusal.
    const QString errorText = tr("Error loading hgt file (%1): %2").arg(filename);

    // The comparison is case-sensitive, so N39E116.HGT is passed over. The empty result means no
    // error, not that a file was added.
    if (QFileInfo(filename).suffix() != QStringLiteral("hgt")) {
        return QString();
    }
    const QStringList parts = filename.split(QLatin1Char('/'));
    if (parts.count() < 2) {
        return QString();
    }
    const QString name = parts.last();
    if (!name.contains(QStringLiteral(".hgt"))) {
        return QString();
    }

    // The size is the only sign of the resolution, and the constructor call below derives its flag
    // from it.
    const qint64 size = QFileInfo(filename).size();
    if (size != MorvikTerrain::kSize3ArcSeconds && size != MorvikTerrain::kSize1ArcSecond) {
        qDebug() << "HGT file size not correct: " << size;
        return _refuse(errorText.arg(tr("file size not correct: %1").arg(size)));
    }

    // The name is at least "X.hgt"; characters past its end read as nothing.
    int latitude = decimal(name.mid(1, 2));
    if (latitude > 90 || latitude < 0) {
        qDebug() << "HGT file name not correct";
        return _refuse(errorText.arg(tr("lat>90 || lat<0")));
    }
    const QChar latitudeLetter = name.at(0);
    // The name gives the south-west corner, so S12 becomes -12 and the cell spans -12 to -11.
    if (latitudeLetter == QLatin1Char('S') || latitudeLetter == QLatin1Char('s')) {
        latitude = -latitude;
    } else if (latitudeLetter != QLatin1Char('N') && latitudeLetter != QLatin1Char('n')) {
        qDebug() << "HGT file name have no N or S";
        return _refuse(errorText.arg(tr("HGT file name have no N or S")));
    }

    // In N39E116.hgt the characters at 1 and 2 give 39, and those at 4 to 6 give 116.
    int longitude = decimal(name.mid(4, 3));
    if (longitude > 180 || longitude < 0) {
        qDebug() << "lon>180 || lon<0";
        return _refuse(errorText.arg(tr("lon>180 || lon<0")));
    }
    const QChar longitudeLetter = name.size() > 3 ? name.at(3) : QChar();
    if (longitudeLetter == QLatin1Char('W') || longitudeLetter == QLatin1Char('w')) {
        longitude = -longitude;
    } else if (longitudeLetter != QLatin1Char('E') && longitudeLetter != QLatin1Char('e')) {
        qDebug() << "HGT file name have no E or W";
        return _refuse(errorText.arg(tr("HGT file name have no E or W")));
    }

    // The controller becomes the QObject parent and so deletes the entry with itself. No check is
    // made for an entry of the same cell.
    auto* terrain = new MorvikTerrain(filename, name, latitude, longitude, size == MorvikTerrain::kSize1ArcSecond, this);
    _terrainFiles->append(terrain);
    emit missionsChanged();
    return QString();
}

bool MorvikTerrainController::getAltitude(const QGeoCoordinate& coordinate, double* height)
{
    const int count = _terrainFiles->count();
    for (int i = 0; i < count; i++) {
        auto* terrain = _terrainFiles->value<MorvikTerrain*>(i);
        if (terrain && terrain->enabled() && terrain->covers(coordinate)) {
            // The first match decides: if it has a void here, later files for the same cell are
            // not asked. Disabling it lets the next one answer.
            return terrain->height(coordinate, height);
        }
    }
    return false;
}

void MorvikTerrainController::setCurrentTerrainIndex(int index)
{
    if (index == _currentTerrainIndex) {
        return;
    }
    // The index changes and is announced before the map is looked up, so the selection holds even
    // when there is nothing to move.
    _currentTerrainIndex = index;
    emit currentTerrainIndexChanged();

    QObject* map = vntApp() ? vntApp()->flightViewMap() : nullptr;
    auto* terrain = _terrainFiles->value<MorvikTerrain*>(index);
    if (!map || !terrain) {
        return;
    }
    // Half a degree from the south-west corner is the cell's centre in every hemisphere: -12 gives
    // -11.5.
    const QGeoCoordinate target(terrain->tileLatitude() + 0.5, terrain->tileLongitude() + 0.5);
    qDebug() << "locateTarget: " << target;
    // The call is by name with QVariant arguments, as functions written in QML take them; a
    // renamed function shows up only at run time.
    QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(target)),
                              Q_ARG(QVariant, QVariant(kLocateZoom)));
}

// Selects an entry with the same signal as setCurrentTerrainIndex() but leaves the map where it
// is.
void MorvikTerrainController::setTerrainIndexWithoutLocate(int index)
{
    if (index != _currentTerrainIndex) {
        _currentTerrainIndex = index;
        emit currentTerrainIndexChanged();
    }
}

// Visibility does not affect heights: getAltitude() looks at the enabled flag, so a hidden file
// still answers.
void MorvikTerrainController::showAll()
{
    for (int i = 0; i < _terrainFiles->count(); i++) {
        _terrainFiles->value<MorvikTerrain*>(i)->setVisibleOnmap(true);
    }
}

void MorvikTerrainController::hideAll()
{
    for (int i = 0; i < _terrainFiles->count(); i++) {
        _terrainFiles->value<MorvikTerrain*>(i)->setVisibleOnmap(false);
    }
}

void MorvikTerrainController::enabledAll()
{
    for (int i = 0; i < _terrainFiles->count(); i++) {
        _terrainFiles->value<MorvikTerrain*>(i)->setEnabled(true);
    }
}

// Entries stay listed with their cached rows, but getAltitude() returns false until one is enabled
// again.
void MorvikTerrainController::disabledAll()
{
    for (int i = 0; i < _terrainFiles->count(); i++) {
        _terrainFiles->value<MorvikTerrain*>(i)->setEnabled(false);
    }
}
