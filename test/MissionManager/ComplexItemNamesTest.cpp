#include "ComplexItemNames.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

namespace {
// Answers every text of the names' context with a marked form, like a loaded language file.
class MarkingTranslator : public QTranslator
{
public:
    // Survey comes back as <Survey>. For another context the null string lets Qt go on to other
    // translators and at last to the source text.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        return QLatin1String(context) == QLatin1String("ComplexItemNames")
                   ? QStringLiteral("<%1>").arg(QLatin1String(sourceText))
                   : QString();
    }
    // No language file is loaded, so the base class would report empty, and installTranslator
    // returns false for an empty translator.
    bool isEmpty() const override { return false; }
};
}

class ComplexItemNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void followsTheInstalledLanguage()
    {
        QCOMPARE(ComplexItemNames::survey(), QStringLiteral("Survey"));
        QCOMPARE(ComplexItemNames::corridorScan(), QStringLiteral("Corridor Scan"));
        QCOMPARE(ComplexItemNames::structureScan(), QStringLiteral("Structure Scan"));

        MarkingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        ComplexItemNames::retranslate();
        QCOMPARE(ComplexItemNames::survey(), QStringLiteral("<Survey>"));
        QCOMPARE(ComplexItemNames::corridorScan(), QStringLiteral("<Corridor Scan>"));
        QCOMPARE(ComplexItemNames::structureScan(), QStringLiteral("<Structure Scan>"));

        // The translator is a local object, so it is taken out before it goes out of scope.
        QCoreApplication::removeTranslator(&translator);
        ComplexItemNames::retranslate();
        QCOMPARE(ComplexItemNames::survey(), QStringLiteral("Survey"));
    }
};

QTEST_GUILESS_MAIN(ComplexItemNamesTest)
#include "ComplexItemNamesTest.moc"
