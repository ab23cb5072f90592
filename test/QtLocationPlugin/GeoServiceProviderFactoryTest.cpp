#include "QGeoServiceProviderFactoryVnt.h"

#include <QGeoServiceProvider>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTest>

// The station's compiled-in geo-service provider, registered the way main()
// registers it, as seen through Qt Location.
class GeoServiceProviderFactoryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void description();
    void providerIsListed();
    void mappingAndGeocodingNotSupportedYet();
    void singleInstance();
};

void GeoServiceProviderFactoryTest::initTestCase()
{
    // Before any QGeoServiceProvider call: Qt Location reads the plugin list once.
    qRegisterStaticPluginFunction(QStaticPlugin{qt_plugin_instance, qt_plugin_query_metadata});
}

void GeoServiceProviderFactoryTest::description()
{
    const auto plugins = QPluginLoader::staticPlugins();
    const auto it = std::find_if(plugins.cbegin(), plugins.cend(), [](const QStaticPlugin& plugin) {
        return plugin.instance == qt_plugin_instance;
    });
    QVERIFY(it != plugins.cend());

    const QJsonObject json = it->metaData();
    QCOMPARE(json.value(QStringLiteral("IID")).toString(),
             QStringLiteral("org.qt-project.qt.geoservice.serviceproviderfactory/5.0"));
    QCOMPARE(json.value(QStringLiteral("className")).toString(), QStringLiteral("QGeoServiceProviderFactoryVnt"));

    const QJsonObject meta = json.value(QStringLiteral("MetaData")).toObject();
    QCOMPARE(meta.value(QStringLiteral("Keys")).toArray(), QJsonArray{QStringLiteral("vnt-maps")});
    QCOMPARE(meta.value(QStringLiteral("Provider")).toString(), QStringLiteral("Vantora"));
    QCOMPARE(meta.value(QStringLiteral("Version")).toInt(), 101);
    QVERIFY(meta.contains(QStringLiteral("Experimental")));
    QCOMPARE(meta.value(QStringLiteral("Experimental")).toBool(true), false);
    QCOMPARE(meta.value(QStringLiteral("Features")).toArray(),
             (QJsonArray{QStringLiteral("OnlineMappingFeature"), QStringLiteral("OnlineGeocodingFeature"),
                         QStringLiteral("ReverseGeocodingFeature")}));
    QVERIFY(!meta.contains(QStringLiteral("Priority")));
}

void GeoServiceProviderFactoryTest::providerIsListed()
{
    QVERIFY(QGeoServiceProvider::availableServiceProviders().contains(QStringLiteral("Vantora")));

    QGeoServiceProvider provider(QStringLiteral("Vantora"));
    QCOMPARE(provider.error(), QGeoServiceProvider::NoError);
    QVERIFY(provider.mappingFeatures().testFlag(QGeoServiceProvider::OnlineMappingFeature));
    QVERIFY(provider.geocodingFeatures().testFlag(QGeoServiceProvider::OnlineGeocodingFeature));
    QVERIFY(provider.geocodingFeatures().testFlag(QGeoServiceProvider::ReverseGeocodingFeature));
}

void GeoServiceProviderFactoryTest::mappingAndGeocodingNotSupportedYet()
{
    QGeoServiceProvider provider(QStringLiteral("Vantora"));

    QVERIFY(!provider.mappingManager());
    QCOMPARE(provider.mappingError(), QGeoServiceProvider::NotSupportedError);
    QCOMPARE(provider.mappingErrorString(), QStringLiteral("The map engine is not available yet"));

    QVERIFY(!provider.geocodingManager());
    QCOMPARE(provider.geocodingError(), QGeoServiceProvider::NotSupportedError);
    QVERIFY(!provider.geocodingErrorString().isEmpty());

    QVERIFY(!provider.routingManager());
    QVERIFY(!provider.placeManager());
}

void GeoServiceProviderFactoryTest::singleInstance()
{
    QObject* const first = qt_plugin_instance();
    QVERIFY(qobject_cast<QGeoServiceProviderFactoryVnt*>(first));
    QVERIFY(qobject_cast<QGeoServiceProviderFactory*>(first));
    QCOMPARE(qt_plugin_instance(), first);

    // Providers made through Qt Location share the same instance.
    QGeoServiceProvider provider(QStringLiteral("Vantora"));
    QVERIFY(!provider.mappingManager());
    QCOMPARE(qt_plugin_instance(), first);
}

QTEST_GUILESS_MAIN(GeoServiceProviderFactoryTest)
#include "GeoServiceProviderFactoryTest.moc"
