#include "PX4MetaDataLanguage.h"
#include "VntApplication.h"

#include <QSettings>

namespace {

// Values of the App setting "language".
constexpr int languageSystem  = 0;
constexpr int languageChinese = 2;

} // namespace

bool PX4MetaDataLanguage::chineseEdition()
{
    // The App settings group lives at the top level of the settings file. Reading
    // the file keeps this usable before the settings groups exist.
    const int setting = QSettings().value(QLatin1String(VntApplication::languageKey), languageSystem).toInt();
    return chineseEdition(setting, QLocale::system().language());
}

bool PX4MetaDataLanguage::chineseEdition(int languageSetting, QLocale::Language systemLanguage)
{
    if (languageSetting != languageSystem) {
        return languageSetting == languageChinese;
    }
    return systemLanguage == QLocale::Chinese;
}
