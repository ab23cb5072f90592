// The Video section of the General settings page on the real station: it is
// drawn, shows the settings of the chosen source only, the source is chosen
// with its drop-down, and an address that cannot be opened is explained on
// the page (without its password).

#include "AppSettings.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "VideoManager.h"
#include "VideoSettings.h"
#include "VntApplication.h"
#include "VntPalette.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QImage>
#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QtTest>

namespace {

VideoSettings* videoSettings() { return vntApp()->toolbox()->settingsManager()->videoSettings(); }

// Searches the visual tree: items a Repeater makes are not QObject children.
QQuickItem* findVisual(QQuickItem* item, const QString& objectName)
{
    if (!item || item->objectName() == objectName) {
        return item;
    }
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findVisual(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}

// Shown: visible, of some size, and inside the window.
bool drawn(QQuickItem* item)
{
    if (!item || !item->isVisible() || item->width() < 1 || item->height() < 1 || !item->window()) {
        return false;
    }
    const QRectF inScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRectF(QPointF(0, 0), QSizeF(item->window()->size())).intersects(inScene);
}

// A TCP port on loopback where nothing listens.
quint16 closedTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class VideoSettingsPageTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow* _window = nullptr;
    QQuickItem*   _page   = nullptr;

    QQuickItem* _item(const QString& name) const { return findVisual(_window->contentItem(), name); }

    bool _showGeneralPage()
    {
        QMetaObject::invokeMethod(_window, "showSettingsView");
        QObject* pages = nullptr;
        if (!QTest::qWaitFor([&]() { return (pages = VntQmlTest::findItem(_window->contentItem(), QStringLiteral("settingsPageList"))) != nullptr; },
                             kVntWaitMs)) {
            return false;
        }
        const QVariantList pageList = pages->property("pages").toList();
        for (int i = 0; i < pageList.count(); i++) {
            QObject* entry = pageList[i].value<QObject*>();
            const QString title = entry ? entry->property("title").toString()
                                        : pageList[i].toMap().value(QStringLiteral("title")).toString();
            if (title == QLatin1String("General")) {
                pages->setProperty("currentIndex", i);
                QObject* page = nullptr;
                QTest::qWaitFor([&]() { return (page = pages->property("pageItem").value<QObject*>()) != nullptr; }, kVntWaitMs);
                _page = qobject_cast<QQuickItem*>(page);
                return _page != nullptr;
            }
        }
        return false;
    }

    // Scrolls the page so that the item's top is near the window's top.
    void _scrollTo(QQuickItem* item)
    {
        const qreal contentY = _page->property("contentY").toReal();
        const qreal top = item->mapToItem(_page, QPointF(0, 0)).y() + contentY;
        const qreal maxY = qMax<qreal>(0, _page->property("contentHeight").toReal() - _page->height());
        _page->setProperty("contentY", qBound<qreal>(0, top - 20, maxY));
    }

    // Picks text in the drop-down of the setting, as the operator does.
    void _choose(const QString& settingName, const QString& text)
    {
        QQuickItem* combo = _item(QStringLiteral("settingCombo_") + settingName);
        QVERIFY2(combo, qPrintable(settingName));
        // In sight first, as the operator scrolls to it.
        _scrollTo(combo);
        QVERIFY2(drawn(combo), qPrintable(settingName));
        const QStringList choices = combo->property("model").toStringList();
        const int index = choices.indexOf(text);
        QVERIFY2(index >= 0, qPrintable(choices.join(QLatin1Char(','))));
        QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index)));
    }

    // Clicks into the setting's text field, replaces its text and confirms.
    void _type(const QString& settingName, const QString& text)
    {
        QQuickItem* field = _item(QStringLiteral("settingField_") + settingName);
        QVERIFY2(field, qPrintable(settingName));
        _scrollTo(field);
        QTRY_VERIFY(drawn(field));
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_window, Qt::Key_Backspace);
        const QByteArray typed = text.toLatin1();
        for (const char c : typed) {
            QTest::keyClick(_window, c);
        }
        QTest::keyClick(_window, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        VntQmlTest::startCollecting();
        videoSettings()->videoSource()->setRawValue(VideoSettings::videoDisabled);
        videoSettings()->mainUrl()->setRawValue(QString());
        videoSettings()->sideUrl()->setRawValue(QString());
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        QVERIFY(_showGeneralPage());
    }

    void cleanupTestCase()
    {
        videoSettings()->videoSource()->setRawValue(VideoSettings::videoDisabled);
        QTest::qWait(200);
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void sectionFollowsTheSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        const QStringList display = { "settingCombo_forceVideoDecoder", "settingCheck_lowLatencyMode", "settingField_aspectRatio",
                                      "settingCombo_recordingFormat", "settingCheck_videoRecording" };
        const QStringList pods = { "settingCheck_ZingToPodTcpEnabled", "settingCheck_PinLingPodTcpEnabled",
                                   "settingCheck_A8miniPodTcpEnabled", "settingField_inyyoViewlinkPodIpAddr",
                                   "settingField_siyiPodIpAddr", "settingField_skydroidPodIpAddr",
                                   "settingField_skydroidVideoIpAddr", "settingField_podTcpIpAddr",
                                   "settingField_podTcpIpPort" };
        QTest::newRow("disabled") << VideoSettings::videoDisabled << pods
                                  << (QStringList{ "settingField_mainUrl", "settingField_rtspUrl", "settingField_udpPort" } + display);
        QTest::newRow("custom") << VideoSettings::videoSourceCustom
                                << (QStringList{ "settingField_mainUrl", "settingField_sideUrl", "settingCombo_rtspTransportMode" }
                                    + display + pods)
                                << QStringList{ "settingField_rtspUrl", "settingField_udpPort", "settingField_tcpUrl" };
        QTest::newRow("H12") << QStringLiteral("H12") << (display + pods)
                             << QStringList{ "settingField_mainUrl", "settingField_rtspUrl", "settingField_udpPort" };
    }

    // Choosing a source in its drop-down sets the setting and shows the
    // settings of that source, drawn in the window, and no others.
    void sectionFollowsTheSource()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QQuickItem* section = nullptr;
        QTRY_VERIFY((section = _item(QStringLiteral("generalVideo"))) != nullptr);
        _scrollTo(section);
        QTRY_VERIFY(drawn(section));
        QVERIFY(section->height() > 40);

        // From another source, so that the choice is a change.
        videoSettings()->videoSource()->setRawValue(source == QLatin1String("H12") ? VideoSettings::videoDisabled
                                                                                 : QStringLiteral("H12"));
        _scrollTo(section);
        _choose(QStringLiteral("videoSource"), source);
        QCOMPARE(videoSettings()->videoSource()->rawValue().toString(), source);
        QTRY_COMPARE(_item(QStringLiteral("settingCombo_videoSource"))->property("currentText").toString(), source);
        // The rows are made as the source changes (the drop-down's text
        // above follows it): a row missing now stays missing.
        for (const QString& name : qAsConst(shown)) {
            QQuickItem* item = _item(name);
            QVERIFY2(item && item->isVisible(), qPrintable(name));
            _scrollTo(item);
            QTRY_VERIFY2(drawn(item), qPrintable(name));
            // Inside the section's frame.
            const QRectF box = section->mapRectToScene(QRectF(0, 0, section->width(), section->height()));
            QVERIFY2(box.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))), qPrintable(name));
        }
        for (const QString& name : qAsConst(hidden)) {
            QQuickItem* item = _item(name);
            QVERIFY2(!item || !item->isVisible(), qPrintable(name));
        }
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void podAddressIsTyped_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("ZingTo and PinLing") << "inyyoViewlinkPodIpAddr" << "192.168.2.119" << QVariant("192.168.2.119");
        QTest::newRow("A8 mini") << "siyiPodIpAddr" << "192.168.144.25" << QVariant("192.168.144.25");
        QTest::newRow("Skydroid") << "skydroidPodIpAddr" << "192.168.144.108" << QVariant("192.168.144.108");
        QTest::newRow("Skydroid video") << "skydroidVideoIpAddr" << "192.168.144.108" << QVariant("192.168.144.108");
        QTest::newRow("shared address") << "podTcpIpAddr" << "10.0.0.5" << QVariant("10.0.0.5");
        QTest::newRow("shared port") << "podTcpIpPort" << "2000" << QVariant(2000u);
    }

    // The pod addresses are on the page whatever the source, and typing one
    // into its row stores the setting the pod link reads.
    void podAddressIsTyped()
    {
        QFETCH(QString, setting);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        AppSettings* app = vntApp()->toolbox()->settingsManager()->appSettings();
        Fact* fact = app->property(qPrintable(setting)).value<Fact*>();
        QVERIFY2(fact, qPrintable(setting));
        const QVariant before = fact->rawValue();
        _type(setting, typed);
        QCOMPARE(fact->rawValue().toString(), stored.toString());
        // Its description beside it, as the operator reads it.
        QQuickItem* field = _item(QStringLiteral("settingField_") + setting);
        QVERIFY(field);
        _scrollTo(field);
        QVERIFY2(drawn(field), qPrintable(VntQmlTest::describe(VntQmlTest::sceneRect(field))));
        bool labelled = false;
        for (QQuickItem* sibling : field->parentItem()->childItems()) {
            labelled = labelled || (sibling->property("text").toString() == fact->shortDescription() && drawn(sibling));
        }
        QVERIFY2(labelled, qPrintable(fact->shortDescription()));
        fact->setRawValue(before);
    }

    // An address typed on the page that cannot be opened: the page says so,
    // in the warning colour, naming the address without its password; a
    // source without a stream clears the message.
    void unopenableAddressIsExplained()
    {
        _scrollTo(_item(QStringLiteral("generalVideo")));
        _choose(QStringLiteral("videoSource"), VideoSettings::videoSourceCustom);
        QCOMPARE(videoSettings()->videoSource()->rawValue().toString(), VideoSettings::videoSourceCustom);
        QQuickItem* message = _item(QStringLiteral("videoStreamError"));
        QVERIFY(message);
        QVERIFY(!message->isVisible());

        const QString address = QStringLiteral("rtsp://pilot:pw-4711@127.0.0.1:%1/live").arg(closedTcpPort());
        _type(QStringLiteral("mainUrl"), address);
        QCOMPARE(videoSettings()->mainUrl()->rawValue().toString(), address);

        QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), kVntWaitMs * 2);
        const QString text = message->property("text").toString();
        QVERIFY2(text.contains(QLatin1String("cannot be opened")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("rtsp://pilot@127.0.0.1:")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("pw-4711")), qPrintable(text));
        QCOMPARE(vntApp()->toolbox()->videoManager()->streamError(), text);

        // Drawn: the message's box holds text in the warning colour.
        _scrollTo(message);
        QTRY_VERIFY(drawn(message));
        const QRectF box = message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
        QVERIFY2(box.height() > 5 && box.width() > 50 && QRectF(QPointF(0, 0), QSizeF(_window->size())).contains(box.center()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        // The message's own picture holds text in the warning colour (the
        // item grab renders it as the window's scene graph does).
        QSharedPointer<QQuickItemGrabResult> grab = message->grabToImage();
        QVERIFY(grab);
        QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
        QVERIFY(ready.wait(kVntWaitMs));
        const QImage image = grab->image();
        QVERIFY(!image.isNull());
        const QColor warning = VntPalette().warningText();
        int warningPixels = 0;
        for (int y = 0; y < image.height(); y++) {
            for (int x = 0; x < image.width(); x++) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - warning.red()) + qAbs(c.green() - warning.green()) + qAbs(c.blue() - warning.blue()) < 40) {
                    warningPixels++;
                }
            }
        }
        QVERIFY2(warningPixels > 20, qPrintable(QString::number(warningPixels)));

        _choose(QStringLiteral("videoSource"), VideoSettings::videoDisabled);
        QTRY_VERIFY(!message->isVisible());
        QVERIFY(vntApp()->toolbox()->videoManager()->streamError().isEmpty());
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }
};

VNT_TEST_APP_MAIN(VideoSettingsPageTest)

#include "VideoSettingsPageTest.moc"
