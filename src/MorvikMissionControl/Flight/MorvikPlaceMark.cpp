/*
 * Holds map marks in memory and mirrors them in QSettings, as numbered slots plus a count that
 * tells how many slots to read. restoreAll builds the list from the slots, addPlaceMark writes one
 * more slot at the end, and savePlaceMarksList rewrites the whole group from the list.
 * deletePlaceMark searches the stored slots, takes the mark at the same position out of the list
 * and then has the group rewritten, so slot number and list position must agree. The setters
 * change only the object; an edit reaches the settings when store runs for that mark.
 */
#include "MorvikPlaceMark.h"

#include "MorvikMissionController.h"
#include "QmlObjectListModel.h"

#include <QSettings>
#include <QtQml/QQmlEngine>

namespace {

const char* const kPlaceMarkGroup = "MorvikPlaceMark";
const char* const kPlaceMarkCount = "MorvikPlaceMark/count";

QString placeMarkGroup(int slot)
{
    return QStringLiteral("MorvikPlaceMark/Mark%1").arg(slot);
}

} // namespace

MorvikPlaceMark::MorvikPlaceMark(QString name, QString note, QGeoCoordinate coord, double speed, double height)
    : _coord(coord)
    , _name(std::move(name))
    , _note(std::move(note))
    , _speed(speed)
    , _height(height)
{
    // A mark can be handed to QML; C++ ownership keeps the engine's garbage collector from
    // deleting one that the list still holds.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void MorvikPlaceMark::setCoord(const QGeoCoordinate& coord)
{
    if (coord != _coord) {
        _coord = coord;
        emit coordChanged();
    }
}

void MorvikPlaceMark::setName(const QString& name)
{
    if (name != _name) {
        _name = name;
        emit nameChanged();
    }
}

void MorvikPlaceMark::setNote(const QString& note)
{
    if (note != _note) {
        _note = note;
        emit noteChanged();
    }
}

void MorvikPlaceMark::setDragAvailable(bool drag)
{
    if (drag != _dragAvailable) {
        _dragAvailable = drag;
        emit dragChanged();
    }
}

void MorvikPlaceMark::setSpeed(double speed)
{
    // Exact comparison without a tolerance: the smallest difference is stored and announced.
    if (!(speed == _speed)) {
        _speed = speed;
        emit speedChanged();
    }
}

void MorvikPlaceMark::setHeight(double height)
{
    if (!(height == _height)) {
        _height = height;
        emit heightChanged();
    }
}

void MorvikPlaceMark::store(int slot) const
{
    QSettings settings;
    settings.beginGroup(placeMarkGroup(slot));
    settings.setValue(QStringLiteral("name"), _name);
    settings.setValue(QStringLiteral("note"), _note);
    settings.setValue(QStringLiteral("lat"), _coord.latitude());
    settings.setValue(QStringLiteral("lon"), _coord.longitude());
    settings.setValue(QStringLiteral("speed"), _speed);
    settings.setValue(QStringLiteral("height"), _height);
}

void MorvikPlaceMark::restoreAll(QmlObjectListModel* marks)
{
    QSettings settings;
    if (!settings.contains(QLatin1String(kPlaceMarkCount))) {
        return;
    }
    const int count = settings.value(QLatin1String(kPlaceMarkCount)).toInt();
    for (int i = 0; i < count; i++) {
        settings.beginGroup(placeMarkGroup(i));
        // The drag flag is not among the stored keys, so a restored mark starts with dragAvailable
        // false.
        auto* mark = new MorvikPlaceMark(settings.value(QStringLiteral("name")).toString(),
                                         settings.value(QStringLiteral("note")).toString(),
                                         QGeoCoordinate(settings.value(QStringLiteral("lat")).toDouble(),
                                                        settings.value(QStringLiteral("lon")).toDouble()),
                                         settings.value(QStringLiteral("speed")).toDouble(),
                                         settings.value(QStringLiteral("height")).toDouble());
        // Without closing the group, the next beginGroup would nest, and Mark1 would be looked up
        // below Mark0.
        settings.endGroup();
        // The list owns its marks: they go with it.
        mark->setParent(marks);
        marks->append(mark);
    }
}

// ---------------------------------------------------------------------------
// The controller's place marks

void MorvikMissionController::addPlaceMark(QGeoCoordinate coord, QString name, QString note, bool drag)
{
    auto* mark = new MorvikPlaceMark(name, note, coord, MorvikPlaceMark::kDefaultSpeed, MorvikPlaceMark::kDefaultHeight);
    mark->setDragAvailable(drag);
    mark->setParent(_placeMarks);
    // Taken before the append: with 2 marks in the list the new one goes to Mark2 and the count
    // becomes 3.
    const int slot = _placeMarks->count();
    mark->store(slot);
    QSettings().setValue(QLatin1String(kPlaceMarkCount), slot + 1);
    _placeMarks->append(mark);
}

void MorvikMissionController::savePlaceMarksList()
{
    // Clears the old slots and the count first; otherwise a list that shrank from 3 marks to 2
    // would leave Mark2 behind.
    QSettings().remove(QLatin1String(kPlaceMarkGroup));
    int slot = 0;
    for (int i = 0; i < _placeMarks->count(); i++) {
        if (auto* mark = _placeMarks->value<MorvikPlaceMark*>(i)) {
            // The slot advances only for a readable mark, so the numbers have no gaps that
            // restoreAll would turn into blank marks.
            mark->store(slot++);
        } else {
            qCWarning(MorvikMissionControllerLog) << "Internal error for savePlaceMarksList";
        }
    }
    QSettings().setValue(QLatin1String(kPlaceMarkCount), slot);
}

void MorvikMissionController::deletePlaceMark(int index, QGeoCoordinate coord, QString name, QString note)
{
    Q_UNUSED(index)
    QSettings settings;
    if (!settings.contains(QLatin1String(kPlaceMarkCount))) {
        return;
    }
    const int count = settings.value(QLatin1String(kPlaceMarkCount)).toInt();
    for (int i = 0; i < count; i++) {
        const QString group = placeMarkGroup(i);
        settings.beginGroup(group);
        const bool same = settings.value(QStringLiteral("name")).toString() == name
            && settings.value(QStringLiteral("note")).toString() == note
            && qFuzzyCompare(settings.value(QStringLiteral("lat")).toDouble(), coord.latitude())
            && qFuzzyCompare(settings.value(QStringLiteral("lon")).toDouble(), coord.longitude());
        settings.endGroup();
        if (same) {
            settings.remove(group);
            if (i < _placeMarks->count()) {
                _placeMarks->removeAt(i)->deleteLater();
            }
            emit placesMarkChanged();
            break;
        }
    }
    settings.sync();
    // Rewriting from the shortened list closes the gap: after Mark1 of 3 goes, the former Mark2 is
    // stored as Mark1 and the count is 2.
    savePlaceMarksList();
}
