// The airspace manager of a station without an airspace provider.

#include "AirspaceManager.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

// Each case makes its own manager with null arguments, so none depends on another or on an
// application.
class AirspaceManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void placeholders()
    {
        AirspaceManager manager(nullptr, nullptr);
        QCOMPARE(manager.providerName(), QStringLiteral("None"));
        QCOMPARE(manager.property("providerName").toString(), QStringLiteral("None"));
        QCOMPARE(manager.property("airspaceVisible").toBool(), false);

        QObject* placeholder = manager.property("airspaces").value<QObject*>();
        // Checked first: a property that is missing or holds no object also reads as null, and the
        // comparisons in the loop would then pass with null on both sides.
        QVERIFY(placeholder);
        for (const char* name : { "weatherInfo", "advisories", "ruleSets", "flightPlan" }) {
            QCOMPARE(manager.property(name).value<QObject*>(), placeholder);
        }
    }

    void regionUpdatesChangeNothing()
    {
        AirspaceManager manager(nullptr, nullptr);
        QObject* placeholder = manager.placeholder();
        QSignalSpy visibleSpy(&manager, &AirspaceManager::airspaceVisibleChanged);

        const QGeoCoordinate nw(47.4, 8.5);
        const QGeoCoordinate se(47.3, 8.6);
        manager.setROI(nw, se, true, true);
        manager.setROI(nw, se, false);
        // Called by name with three arguments, so this also fails if setROI can no longer be
        // invoked through the meta-object in that form.
        QVERIFY(QMetaObject::invokeMethod(&manager, "setROI", Q_ARG(QGeoCoordinate, nw), Q_ARG(QGeoCoordinate, se), Q_ARG(bool, true)));

        QCOMPARE(visibleSpy.count(), 0);
        QCOMPARE(manager.placeholder(), placeholder);
        QCOMPARE(manager.airspaceVisible(), false);
    }

    void placeholderGoesWithManager()
    {
        // Outside the inner scope, so it can show that the manager's end took the placeholder with
        // it.
        QPointer<QObject> placeholder;
        {
            AirspaceManager manager(nullptr, nullptr);
            placeholder = manager.placeholder();
            QVERIFY(placeholder);
        }
        QVERIFY(!placeholder);
    }
};

QTEST_GUILESS_MAIN(AirspaceManagerTest)

#include "AirspaceManagerTest.moc"
