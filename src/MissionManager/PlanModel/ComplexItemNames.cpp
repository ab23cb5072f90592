/*
 * Keeps the three pattern names in file-level strings that start out in English; the getters
 * return references to them, so a caller holding a reference sees the new text after a
 * retranslation, while a copied QString keeps the old.
 */
#include "ComplexItemNames.h"

#include <QCoreApplication>

namespace {
QString s_survey        = QStringLiteral("Survey");
QString s_corridorScan  = QStringLiteral("Corridor Scan");
QString s_structureScan = QStringLiteral("Structure Scan");
}

namespace ComplexItemNames {

const QString& survey()        { return s_survey; }
const QString& corridorScan()  { return s_corridorScan; }
const QString& structureScan() { return s_structureScan; }

void retranslate()
{
    s_survey        = QCoreApplication::translate("ComplexItemNames", "Survey");
    s_corridorScan  = QCoreApplication::translate("ComplexItemNames", "Corridor Scan");
    s_structureScan = QCoreApplication::translate("ComplexItemNames", "Structure Scan");
}

}
