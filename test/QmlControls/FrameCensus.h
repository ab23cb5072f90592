#pragma once

// What makes a window draw: before each frame's synchronisation the window
// holds the list of its dirty items; a census counts, per item (its
// objectName or type, the nearest named ancestor and what changed), in how
// many frames it was dirty ("(hidden)" when it is not shown). An item dirty
// in nearly every frame is where the frames come from.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QString>

#include <private/qquickitem_p.h>
#include <private/qquickwindow_p.h>

#include <algorithm>

namespace {

class FrameCensus
{
public:
    // Counts from now on, until stop() or the census goes.
    void start(QQuickWindow* window)
    {
        stop();
        _window = window;
        // Emitted on the GUI thread after the animations advanced and before
        // the scene is synchronised (which clears the list).
        _connection = QObject::connect(window, &QQuickWindow::afterAnimating, window, [this]() { _record(); }, Qt::DirectConnection);
    }

    void stop()
    {
        if (_connection) {
            QObject::disconnect(_connection);
        }
        _connection = {};
    }

    ~FrameCensus() { stop(); }

    int frames() const { return _frames; }

    // Items by the number of frames they were dirty in, busiest first.
    QList<QPair<int, QString>> busiest() const
    {
        QList<QPair<int, QString>> sorted;
        for (auto it = _counts.cbegin(); it != _counts.cend(); ++it) {
            sorted.append({ it.value(), it.key() });
        }
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        return sorted;
    }

    // The frames the item named name (as busiest() names it, without what
    // changed) was dirty in.
    int framesOf(const QString& name) const
    {
        int most = 0;
        for (auto it = _counts.cbegin(); it != _counts.cend(); ++it) {
            if (it.key().section(QLatin1Char(' '), 0, 0) == name) {
                most = std::max(most, it.value());
            }
        }
        return most;
    }

    QString report(int lines = 25) const
    {
        QStringList out;
        const auto sorted = busiest();
        for (int i = 0; i < std::min(lines, int(sorted.count())); i++) {
            out << QStringLiteral("dirty in %1 of %2 frames: %3").arg(sorted[i].first).arg(_frames).arg(sorted[i].second);
        }
        return out.join(QLatin1Char('\n'));
    }

private:
    void _record()
    {
        if (!_window) {
            return;
        }
        _frames++;
        QSet<QString> seen;
        for (QQuickItem* item = QQuickWindowPrivate::get(_window)->dirtyItemList; item;) {
            QQuickItemPrivate* d = QQuickItemPrivate::get(item);
            // A hidden item's changes still cost a frame, though it draws nothing.
            seen.insert(_name(item) + QLatin1Char(' ') + d->dirtyToString() + (item->isVisible() ? QString() : QStringLiteral(" (hidden)")));
            item = d->nextDirtyItem;
        }
        for (const QString& name : qAsConst(seen)) {
            _counts[name]++;
        }
    }

    static QString _name(QQuickItem* item)
    {
        QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName();
        for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            if (!up->objectName().isEmpty()) {
                return name + QStringLiteral(" in ") + up->objectName();
            }
        }
        return name;
    }

    QPointer<QQuickWindow>  _window;
    QMetaObject::Connection _connection;
    QHash<QString, int>     _counts;
    int                     _frames = 0;
};

} // namespace
