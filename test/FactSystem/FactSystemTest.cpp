/*
 * Checks that one FactSystem, built and given its toolbox with null pointers throughout, is enough
 * to make the fact types usable from QML. The slot that does this runs first, because Qt Test
 * calls it before the data-driven QML test that depends on it. The remaining slots check that fact
 * pointers survive a trip through QVariant and that a logging category is listed by name.
 */
#include "Fact.h"
#include "FactGroup.h"
#include "FactSystem.h"
#include "VntLoggingCategory.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

class FactSystemTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void qmlTypes_data();
    void qmlTypes();
    void metaTypes();
    void panelControllerLogCategory();
};

void FactSystemTest::initTestCase()
{
    // The object is destroyed when this function returns, so the later tests rely on QML
    // registrations that belong to the process, not to a living FactSystem.
    FactSystem factSystem(nullptr, nullptr);
    factSystem.setToolbox(nullptr);
}

void FactSystemTest::qmlTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("error");   // empty: creatable

    QTest::newRow("Fact")                << "Fact" << QString();
    QTest::newRow("FactMetaData")        << "FactMetaData" << QString();
    QTest::newRow("FactPanelController") << "FactPanelController" << QString();
    QTest::newRow("FactGroup")           << "FactGroup" << "ReferenceOnly";
}

void FactSystemTest::qmlTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, error);

    QQmlEngine    engine;
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import Vantora.FactSystem 1.0\n%1 {}\n").arg(type).toUtf8(), QUrl());
    QScopedPointer<QObject> object(component.create());
    if (error.isEmpty()) {
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), type);
    } else {
        // A type registered without permission to create it makes create() return null, and the
        // reason given at registration appears in the component's error text.
        QVERIFY(!object);
        QVERIFY2(component.errorString().contains(error), qPrintable(component.errorString()));
    }
}

void FactSystemTest::metaTypes()
{
    Fact      fact;
    FactGroup group;
    QCOMPARE(QVariant::fromValue(&fact).value<Fact*>(), &fact);
    QCOMPARE(QVariant::fromValue(&group).value<FactGroup*>(), &group);
    QVERIFY(QMetaType::type("Fact*") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("FactGroup*") != QMetaType::UnknownType);
}

void FactSystemTest::panelControllerLogCategory()
{
    QVERIFY(VntLoggingCategoryRegister::instance()->registeredCategories().contains(QStringLiteral("FactPanelControllerLog")));
}

QTEST_GUILESS_MAIN(FactSystemTest)
#include "FactSystemTest.moc"
