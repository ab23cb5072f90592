#pragma once

#include <QLocale>

// Which edition of the built-in PX4 metadata files (parameters and airframes) the
// station reads: the vendor ships them in Chinese and in English only, so every
// language other than Chinese gets the English edition.
namespace PX4MetaDataLanguage
{
    // The App setting "language" (0: the system's language, 2: Chinese) as stored
    // in the settings file now, and the system locale's language.
    bool chineseEdition();

    // The rule itself: a setting other than 0 decides alone; 0 defers to the system.
    bool chineseEdition(int languageSetting, QLocale::Language systemLanguage);
}
