#include "VntTestWaits.h"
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
#include <QRegularExpression>
#include <QSettings>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

QQuickItem* findNamed(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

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
    void mapToolsSwitchStreetAndSatellite();
    void mapWithoutTilesSaysSoAndKeepsItsControls();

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

    // The view the last run left: the map opens there, at that zoom.
    QSettings saved;
    saved.beginGroup(QStringLiteral("FlightMapPosition"));
    saved.setValue(QStringLiteral("Latitude"), 47.3977);
    saved.setValue(QStringLiteral("Longitude"), 8.5456);
    saved.setValue(QStringLiteral("FlightMapZoom"), 12.0);
    saved.endGroup();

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
    // at start and fails: the configured tile host is asked all the same
    // (the real start-up, no internet status forced).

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

    // Opened where the last run left it; nothing pans or zooms the map, so
    // the tiles come from the requests of the start-up itself.
    QCOMPARE(map->property("zoomLevel").toDouble(), 12.0);
    const QGeoCoordinate center = map->property("center").value<QGeoCoordinate>();
    QVERIFY(std::abs(center.latitude() - 47.3977) < 1e-6 && std::abs(center.longitude() - 8.5456) < 1e-6);

    for (int i = 0; i < 60 && _server.requests().count() < 4; ++i) {
        QTest::qWait(500);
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
        shot = window->grabWindow();
        if (shot.isNull()) {
            // Not exposed on this platform: render the scene through the item grabber.
            QSharedPointer<QQuickItemGrabResult> grab = window->contentItem()->grabToImage();
            if (grab) {
                QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
                ready.wait(kVntWaitMs);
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

// The fly view's map tools switch the map between Bing's satellite photos
// and its street map, and back: the map's active map type follows the
// press (made with the mouse), and so does the stored setting.
void FlyViewTilesTest::mapToolsSwitchStreetAndSatellite()
{
    auto window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
    QVERIFY(window);
    QQuickItem* root = window->contentItem();
    QQuickItem* map = findNamed(root, QStringLiteral("flightMap"));
    QQuickItem* tools = findNamed(root, QStringLiteral("mapToolsButton"));
    QVERIFY(map && tools);
    FlightMapSettings* settings = vntApp()->toolbox()->settingsManager()->flightMapSettings();
    const auto activeTypeName = [map]() {
        QObject* type = map->property("activeMapType").value<QObject*>();
        return type ? type->property("name").toString() : QString();
    };
    const auto click = [window](QQuickItem* item) {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    QTRY_COMPARE(activeTypeName(), QStringLiteral("Bing Satellite"));

    for (const QString& expected : { QStringLiteral("Street"), QStringLiteral("Satellite") }) {
        click(tools);
        QQuickItem* entry = nullptr;
        QTRY_VERIFY((entry = findNamed(root, QStringLiteral("toolChangeMapType"))) && entry->isVisible() && entry->width() > 0);
        QVERIFY(entry->isEnabled());
        click(entry);
        QTRY_COMPARE(activeTypeName(), QStringLiteral("Bing ") + expected);
        QCOMPARE(settings->mapType()->rawValue().toString(), expected);
        QCOMPARE(settings->mapProvider()->rawValue().toString(), QStringLiteral("Bing"));
    }
}

// The tile server goes away (refused connections): the map says quietly that
// it has no tiles, and keeps its scale and zoom buttons, which still zoom.
// The window is kept as fly-view-no-tiles.png.
void FlyViewTilesTest::mapWithoutTilesSaysSoAndKeepsItsControls()
{
    auto window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
    QVERIFY(window);
    QQuickItem* root = window->contentItem();
    QQuickItem* map = findNamed(root, QStringLiteral("flightMap"));
    QQuickItem* note = findNamed(root, QStringLiteral("mapTilesNote"));
    QQuickItem* scale = findNamed(root, QStringLiteral("mapScale"));
    QQuickItem* scaleText = findNamed(root, QStringLiteral("mapScaleText"));
    QQuickItem* zoomIn = findNamed(root, QStringLiteral("mapZoomIn"));
    QVERIFY(map && note && scale && scaleText && zoomIn);
    QVERIFY(!note->isVisible());

    const quint16 port = _server.serverPort();
    _server.close();
    SettingsManager* settings = vntApp()->toolbox()->settingsManager();
    settings->appSettings()->bingTileBase()->setRawValue(QStringLiteral("http://127.0.0.1:%1").arg(port));
    // An area of no cached tile.
    map->setProperty("center", QVariant::fromValue(QGeoCoordinate(-33.86, 151.2)));
    QTRY_VERIFY(note->isVisible());
    QVERIFY(scale->isVisible());
    QVERIFY(scale->width() > 0);
    QVERIFY2(scaleText->property("text").toString().contains(QRegularExpression(QStringLiteral("^\\d+ k?m$"))),
             qPrintable(scaleText->property("text").toString()));
    const QString scaleText12 = scaleText->property("text").toString();
    const double scaleWidth12 = scale->width();

    const double zoom = map->property("zoomLevel").toDouble();
    QVERIFY(QMetaObject::invokeMethod(zoomIn, "clicked"));
    QTRY_COMPARE(map->property("zoomLevel").toDouble(), zoom + 1);
    // Half the metres per pixel: another round length, or the same one twice as long.
    QTRY_VERIFY(scaleText->property("text").toString() != scaleText12 || std::abs(scale->width() - 2 * scaleWidth12) < 2);

    QTest::qWait(500);
    const QImage shot = window->grabWindow();
    if (!shot.isNull()) {
        const QString artefact = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fly-view-no-tiles.png"));
        QVERIFY(shot.save(artefact));
        qInfo() << "Fly view without tiles:" << artefact;
    }
}

int main(int argc, char** argv)
{
    // As main() does: the provider is compiled in and registered before anything asks for it.
    qRegisterStaticPluginFunction(QStaticPlugin{qt_plugin_instance, qt_plugin_query_metadata});
    FlyViewTilesTest test;
    return VntTestApp::exec(&test, argc, argv);
}

#include "FlyViewTilesTest.moc"
