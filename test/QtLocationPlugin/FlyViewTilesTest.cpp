#include "AppSettings.h"
#include "FlightMapSettings.h"
#include "LoopbackHttpServer.h"
#include "QGeoServiceProviderFactoryVnt.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntMapEngine.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QBuffer>
#include <QDir>
#include <QGeoCoordinate>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

#include <functional>

// The fly view's map draws tiles of the "Vantora" provider, here from a
// loopback tile server configured as the Bing tile service. The rendered
// window is kept as fly-view-tiles.png beside the test program in the build
// folder.
class FlyViewTilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flyViewShowsServedTiles();

private:
    static QByteArray _tile(const QByteArray& target);

    LoopbackHttpServer _server;
};

// A tile the map cannot mistake for anything else: solid teal with a dark
// border, and its request target written on it.
QByteArray FlyViewTilesTest::_tile(const QByteArray& target)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 128));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0, 40, 40), 4));
    painter.drawRect(2, 2, 252, 252);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 8, 240, 240), Qt::AlignCenter | Qt::TextWordWrap, QString::fromLatin1(target));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void FlyViewTilesTest::initTestCase()
{
    QVERIFY(_server.start());
    _server.setHandler([](const LoopbackHttpServer::Request& request) {
        return LoopbackHttpServer::Response{200, _tile(request.target), 0, false};
    });

    SettingsManager* settings = vntApp()->toolbox()->settingsManager();
    settings->appSettings()->bingTileBase()->setRawValue(_server.base());
    settings->flightMapSettings()->mapProvider()->setRawValue(QStringLiteral("Bing"));
    settings->flightMapSettings()->mapType()->setRawValue(QStringLiteral("Satellite"));

    VntTestApp::startUserInterface();
    QVERIFY(VntTestApp::mainWindow());
}

void FlyViewTilesTest::flyViewShowsServedTiles()
{
    auto window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
    QVERIFY(window);
    window->resize(1280, 800);
    window->show();

    // The cache worker's own internet check runs against a closed local port
    // at start; the map's tiles may come from the network regardless.
    QTest::qWait(1000);
    QMetaObject::invokeMethod(getVntMapEngine(), "_internetStatus", Q_ARG(bool, true));

    QQuickItem* map = nullptr;
    std::function<QQuickItem*(QQuickItem*)> find = [&find](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == QLatin1String("flightMap")) {
            return item;
        }
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = find(child)) {
                return found;
            }
        }
        return nullptr;
    };
    QTRY_VERIFY((map = find(window->contentItem())));
    const auto activeTypeName = [map]() {
        QObject* type = map->property("activeMapType").value<QObject*>();
        return type ? type->property("name").toString() : QString();
    };
    QTRY_COMPARE(activeTypeName(), QStringLiteral("Bing Satellite"));

    map->setProperty("zoomLevel", 12.0);
    map->setProperty("center", QVariant::fromValue(QGeoCoordinate(47.3977, 8.5456)));

    for (int i = 0; i < 60 && _server.requests().count() < 4; ++i) {
        QTest::qWait(500);
        QMetaObject::invokeMethod(getVntMapEngine(), "_internetStatus", Q_ARG(bool, true));
    }
    QVERIFY(_server.requests().count() >= 4);
    for (const auto& request : _server.requests()) {
        QVERIFY2(request.target.startsWith("/tiles/a"), request.target.constData());
    }

    // Qt retries tiles that failed while offline with a back-off: wait until
    // the teal tiles cover most of the window.
    QImage shot;
    int teal = 0;
    for (int i = 0; i < 60; ++i) {
        QTest::qWait(500);
        QMetaObject::invokeMethod(getVntMapEngine(), "_internetStatus", Q_ARG(bool, true));
        shot = window->grabWindow();
        if (shot.isNull()) {
            // Not exposed on this platform: render the scene through the item grabber.
            QSharedPointer<QQuickItemGrabResult> grab = window->contentItem()->grabToImage();
            if (grab) {
                QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
                ready.wait(5000);
                shot = grab->image();
            }
        }
        if (shot.isNull()) {
            continue;
        }
        teal = 0;
        for (int y = 0; y < shot.height(); y += 8) {
            for (int x = 0; x < shot.width(); x += 8) {
                if (shot.pixelColor(x, y) == QColor(0, 128, 128)) {
                    ++teal;
                }
            }
        }
        if (teal > (shot.width() / 8) * (shot.height() / 8) / 2) {
            break;
        }
    }
    const QString artefact = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fly-view-tiles.png"));
    QVERIFY(shot.save(artefact));
    qInfo() << "Fly view screenshot:" << artefact << "teal samples" << teal;
    QVERIFY2(teal > (shot.width() / 8) * (shot.height() / 8) / 2, qPrintable(artefact));
}

int main(int argc, char** argv)
{
    // As main() does: the provider is compiled in and registered before anything asks for it.
    qRegisterStaticPluginFunction(QStaticPlugin{qt_plugin_instance, qt_plugin_query_metadata});
    FlyViewTilesTest test;
    return VntTestApp::exec(&test, argc, argv);
}

#include "FlyViewTilesTest.moc"
