/*
 * Checks the statically linked geo-service plugin from two sides: its embedded metadata, read
 * directly, and the managers Qt Location builds from it. initTestCase() registers the plugin by
 * hand, and the other tests depend on that registration. From then on a QGeoServiceProvider finds
 * the plugin by its provider name, and the mapping and geocoding managers are requested from that
 * object. The map types are compared with the URL factory of the map engine, so both must agree on
 * names, ids and styles.
 */
#include "QGeoServiceProviderFactoryVnt.h"

#include "MapProvider.h"
#include "UrlFactory.h"
#include "VntMapEngine.h"

#include <QtLocation/private/qgeocameracapabilities_p.h>
#include <QtLocation/private/qgeomappingmanager_p.h>
#include <QtLocation/private/qgeomaptype_p.h>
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
    void enginesOfTheProvider();
    void singleInstance();
};

void GeoServiceProviderFactoryTest::initTestCase()
{
    // Before any QGeoServiceProvider call: Qt Location reads the plugin list once.
    qRegisterStaticPluginFunction(QStaticPlugin{qt_plugin_instance, qt_plugin_query_metadata});
}

// Reads the metadata from the list of static plugins without creating a provider, so a wrong entry
// shows up here rather than as a failed lookup later.
void GeoServiceProviderFactoryTest::description()
{
    const auto plugins = QPluginLoader::staticPlugins();
    // Searched by the address of the instance function, since other static plugins may be
    // registered in the same program.
    const auto it = std::find_if(plugins.cbegin(), plugins.cend(), [](const QStaticPlugin& plugin) {
        return plugin.instance == qt_plugin_instance;
    });
    QVERIFY(it != plugins.cend());

    const QJsonObject json = it->metaData();
    // Qt's plugin loader considers only plugins with the interface id it looks for, so this string
    // must match exactly.
    QCOMPARE(json.value(QStringLiteral("IID")).toString(),
             QStringLiteral("org.qt-project.qt.geoservice.serviceproviderfactory/5.0"));
    QCOMPARE(json.value(QStringLiteral("className")).toString(), QStringLiteral("QGeoServiceProviderFactoryVnt"));

    const QJsonObject meta = json.value(QStringLiteral("MetaData")).toObject();
    // The key differs from the provider name. The lookups in the tests below use the provider
    // name.
    QCOMPARE(meta.value(QStringLiteral("Keys")).toArray(), QJsonArray{QStringLiteral("vnt-maps")});
    QCOMPARE(meta.value(QStringLiteral("Provider")).toString(), QStringLiteral("Vantora"));
    QCOMPARE(meta.value(QStringLiteral("Version")).toInt(), 101);
    QVERIFY(meta.contains(QStringLiteral("Experimental")));
    // The default of true makes a value that is not a boolean fail, since toBool() would otherwise
    // quietly return false for it.
    QCOMPARE(meta.value(QStringLiteral("Experimental")).toBool(true), false);
    // Qt Location turns these strings into the feature flags that providerIsListed() tests.
    QCOMPARE(meta.value(QStringLiteral("Features")).toArray(),
             (QJsonArray{QStringLiteral("OnlineMappingFeature"), QStringLiteral("OnlineGeocodingFeature"),
                         QStringLiteral("ReverseGeocodingFeature")}));
    QVERIFY(!meta.contains(QStringLiteral("Priority")));
}

void GeoServiceProviderFactoryTest::providerIsListed()
{
    QVERIFY(QGeoServiceProvider::availableServiceProviders().contains(QStringLiteral("Vantora")));

    // Being listed proves only that the metadata was found; constructing the provider also has to
    // succeed without an error.
    QGeoServiceProvider provider(QStringLiteral("Vantora"));
    QCOMPARE(provider.error(), QGeoServiceProvider::NoError);
    QVERIFY(provider.mappingFeatures().testFlag(QGeoServiceProvider::OnlineMappingFeature));
    QVERIFY(provider.geocodingFeatures().testFlag(QGeoServiceProvider::OnlineGeocodingFeature));
    QVERIFY(provider.geocodingFeatures().testFlag(QGeoServiceProvider::ReverseGeocodingFeature));
}

void GeoServiceProviderFactoryTest::enginesOfTheProvider()
{
    QGeoServiceProvider provider(QStringLiteral("Vantora"));

    // The manager belongs to the provider, so it is valid only as long as the local provider
    // object exists.
    QGeoMappingManager* mapping = provider.mappingManager();
    QVERIFY(mapping);
    QCOMPARE(provider.mappingError(), QGeoServiceProvider::NoError);

    // Every map type of the URL factory but the elevation type, by name, with
    // its id, style, zoom levels 2 to 30 and bearing.
    const UrlFactory* factory = getVntMapEngine()->urlFactory();
    const QList<QGeoMapType> types = mapping->supportedMapTypes();
    QCOMPARE(types.count(), 9);
    QStringList names;
    for (const QGeoMapType& type : types) {
        names.append(type.name());
        QCOMPARE(type.description(), type.name());
        // The id is derived from the name, so renaming a map type must keep this lookup working.
        QCOMPARE(type.mapId(), UrlFactory::getIdFromType(type.name()));
        // Compared as numbers: the provider's style must have the same numeric value as Qt's map
        // style.
        QCOMPARE(int(type.style()), int(factory->getProvider(type.name())->mapStyle()));
        QCOMPARE(type.pluginName(), QByteArray("Vantora"));
        QVERIFY(!type.mobile());
        QVERIFY(!type.night());
        const QGeoCameraCapabilities caps = type.cameraCapabilities();
        QCOMPARE(caps.minimumZoomLevel(), 2.0);
        QCOMPARE(caps.maximumZoomLevel(), 30.0);
        QVERIFY(caps.supportsBearing());
    }
    // Sorted first, so the order in which the types are offered does not matter; a missing, extra
    // or renamed type still fails.
    names.sort();
    QCOMPARE(names, (QStringList{"Bing Satellite", "Bing Street", "Google Satellite", "Google Street",
                                 "Mapbox Satellite", "Mapbox Street", "TianDiTu Satellite", "VWorld Satellite",
                                 "VWorld Street"}));

    QVERIFY(provider.geocodingManager());
    QCOMPARE(provider.geocodingError(), QGeoServiceProvider::NoError);

    // Neither routing nor places is among the declared features, so both managers must be null.
    QVERIFY(!provider.routingManager());
    QVERIFY(!provider.placeManager());
}

// The plugin function must hand out one object however often it is called, also after Qt Location
// has used it.
void GeoServiceProviderFactoryTest::singleInstance()
{
    QObject* const first = qt_plugin_instance();
    QVERIFY(qobject_cast<QGeoServiceProviderFactoryVnt*>(first));
    // The factory class is an interface and not a QObject, so this cast works only if the plugin
    // class declares the interface to the meta-object system.
    QVERIFY(qobject_cast<QGeoServiceProviderFactory*>(first));
    QCOMPARE(qt_plugin_instance(), first);

    // Providers made through Qt Location share the same instance.
    QGeoServiceProvider provider(QStringLiteral("Vantora"));
    // Asking for a manager makes Qt Location really use the factory before the pointer is compared
    // again.
    QVERIFY(provider.mappingManager());
    QCOMPARE(qt_plugin_instance(), first);
}

QTEST_GUILESS_MAIN(GeoServiceProviderFactoryTest)
#include "GeoServiceProviderFactoryTest.moc"
