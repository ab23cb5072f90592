#pragma once

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLatin1String>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

#include <algorithm>
#include <functional>

#include "VntTestWaits.h"

// Helpers for tests that load QML pages on the real station.
namespace VntQmlTest
{
    struct MessageLog {
        QStringList      qmlWarnings;   // warnings and criticals that name a QML source
        QStringList      appMessages;   // application messages the main window showed
        QtMessageHandler previous = nullptr;
    };

    inline MessageLog& messageLog()
    {
        static MessageLog log;
        return log;
    }

    inline void collectMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        MessageLog& log = messageLog();
        if ((type == QtWarningMsg || type == QtCriticalMsg)
                && (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml")))) {
            log.qmlWarnings.append(message);
        }
        // The main window logs every application message it shows.
        if (message.startsWith(QLatin1String("Message dialog:"))) {
            log.appMessages.append(message);
        }
        if (log.previous) {
            log.previous(type, context, message);
        }
    }

    // Collects QML warnings and application messages from now on, passing
    // every message on to the handler installed before. Call in initTestCase()
    // after VntTestApp::captureConsole(), and stopCollecting() in cleanupTestCase().
    inline void startCollecting()
    {
        messageLog().previous = qInstallMessageHandler(collectMessage);
    }

    inline void stopCollecting()
    {
        qInstallMessageHandler(messageLog().previous);
        messageLog().previous = nullptr;
    }

    inline QStringList& qmlWarnings() { return messageLog().qmlWarnings; }
    inline QStringList& appMessages() { return messageLog().appMessages; }

    // Calls visit on root and on every object under it, through Qt children
    // and visual children (delegates of repeaters and loaders hang under
    // their visual parents), until visit returns true; true when one did.
    inline bool visitItems(QObject* root, const std::function<bool(QObject*)>& visit)
    {
        if (!root) {
            return false;
        }
        if (visit(root)) {
            return true;
        }
        QObjectList children = root->children();
        if (auto* item = qobject_cast<QQuickItem*>(root)) {
            const QList<QQuickItem*> childItems = item->childItems();
            for (QQuickItem* child : childItems) {
                if (!children.contains(child)) {
                    children.append(child);
                }
            }
        }
        for (QObject* child : qAsConst(children)) {
            if (visitItems(child, visit)) {
                return true;
            }
        }
        return false;
    }

    // The object named name under root (see visitItems).
    inline QObject* findItem(QObject* root, const QString& name)
    {
        QObject* found = nullptr;
        visitItems(root, [&](QObject* object) {
            found = object->objectName() == name ? object : nullptr;
            return found != nullptr;
        });
        return found;
    }

    // Whether item keeps its place over a frame window draws (waiting up to
    // timeoutMs for that). An item is laid out when the window next polishes
    // its items: until then a row that just appeared above it has not moved
    // it yet, and a click taken from its place would land beside it once the
    // layout is done. A window that draws slowly (software OpenGL under the
    // sanitizers) leaves that gap open for long.
    inline bool waitUntilSettled(QQuickWindow* window, QQuickItem* item, int timeoutMs = kVntWaitMs)
    {
        if (!window || !item) {
            return false;
        }
        QAtomicInt frames = 0;
        // frameSwapped comes from the render thread under the threaded render loop.
        const QMetaObject::Connection counting = QObject::connect(window, &QQuickWindow::frameSwapped, window,
                                                                  [&frames]() { frames.ref(); }, Qt::DirectConnection);
        QElapsedTimer clock;
        clock.start();
        QRectF before = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        bool settled = false;
        while (!settled && clock.elapsed() < timeoutMs) {
            const int seen = frames.loadAcquire();
            window->update();
            if (!QTest::qWaitFor([&]() { return frames.loadAcquire() > seen; }, int(qMax<qint64>(1, timeoutMs - clock.elapsed())))) {
                break;
            }
            const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            settled = now == before;
            before = now;
        }
        QObject::disconnect(counting);
        return settled;
    }

    // Under an X server, a picture of the window for review, saved in
    // $VNT_TEST_ARTEFACTS (or the current folder) once the window had
    // settleMsecs to finish drawing. Offscreen nothing is saved. False when
    // a picture was due and could not be saved.
    inline bool saveScreenshot(QQuickWindow* window, const QString& fileName, int settleMsecs = 500)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            return true;
        }
        const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
        if (!window || !QDir().mkpath(folder)) {
            return false;
        }
        if (settleMsecs > 0) {
            QTest::qWait(settleMsecs);
        }
        return window->grabWindow().save(QDir(folder).filePath(fileName));
    }

    // Scrolls the panels that hold an item (Flickables, a panel's inside
    // one of the panel's own) so that the item is in sight.
    inline void scrollIntoView(QQuickItem* item)
    {
        for (QQuickItem* flickable = item ? item->parentItem() : nullptr; flickable; flickable = flickable->parentItem()) {
            if (!flickable->inherits("QQuickFlickable")) {
                continue;
            }
            auto* content = flickable->property("contentItem").value<QQuickItem*>();
            const QRectF inContent = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
            const double last = std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height());
            flickable->setProperty("contentY", std::clamp(inContent.center().y() - flickable->height() / 2, 0.0, last));
        }
    }

    // Where an item lies in its window.
    inline QRectF sceneRect(const QQuickItem* item)
    {
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }

    // True when a text item does not show its text whole: elided, or on one
    // line wider than the room it was given (drawn past its edge or clipped).
    // A text that wraps is whole at any width.
    inline bool textCut(const QQuickItem* text)
    {
        return text && text->inherits("QQuickText")
            && (text->property("truncated").toBool()
                || (text->property("wrapMode").toInt() == 0 && text->implicitWidth() > text->width() + 1));
    }

    // Types into whatever has the window's keyboard focus: a character a
    // key, "\t" Tab, "\b" Shift+Tab, "\r" Enter and "\x1b" Escape.
    inline void typeKeys(QWindow* window, const QString& text)
    {
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '\t':  QTest::keyClick(window, Qt::Key_Tab); break;
            case '\b':  QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier); break;
            case '\r':  QTest::keyClick(window, Qt::Key_Return); break;
            case 0x1b:  QTest::keyClick(window, Qt::Key_Escape); break;
            default:    QTest::keyClick(window, c.toLatin1()); break;
            }
        }
    }

    // "x,y wxh", for failure messages.
    inline QString describe(const QRectF& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
}
