#pragma once

#include <QString>

// Display names of the pattern items, shared by the plan code. They follow the
// user's language: the application translates them again each time it applies
// the language setting.
namespace ComplexItemNames {

const QString& survey();
const QString& corridorScan();
const QString& structureScan();

// Translates the three names with the translators now installed.
void retranslate();

}
