// The yardstick of the start-up benchmark: a bare Qt Quick window of the
// station window's size, with nothing in it. Like the station, it writes the
// moment of its first frame (CLOCK_MONOTONIC, nanoseconds) to the file named
// by VNT_FIRST_FRAME_FILE.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSaveFile>

#include <ctime>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral(
        "import QtQuick 2.15\n"
        "import QtQuick.Window 2.15\n"
        "Window {\n"
        "    visible: true\n"
        "    width:   Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 1280\n"
        "    height:  Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 800\n"
        "    color:   \"#222222\"\n"
        "}\n"));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        return 1;
    }
    const QString path = qEnvironmentVariable("VNT_FIRST_FRAME_FILE");
    bool written = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [path, &written]() {
        if (written || path.isEmpty()) {
            return;
        }
        written = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec) + '\n');
            file.commit();
        }
    }, Qt::DirectConnection);
    return app.exec();
}
