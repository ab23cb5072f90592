/*
 * Answers platform, font and mouse queries from build macros, Qt and the application object at
 * each call. Language takes two paths: _languageID starts from the system locale and changes
 * through setLanguageID() or the application's signal, while the font families go through
 * isKorean(), which asks the application directly. Writing languageID therefore does not change
 * the fonts.
 */
#include "ScreenToolsController.h"

#include "VntApplication.h"
#include "VntLoggingCategory.h"

#include <QCursor>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTouchDevice>

VNT_LOGGING_CATEGORY(ScreenToolsControllerLog, "ScreenToolsControllerLog")

ScreenToolsController::ScreenToolsController(QQuickItem* parent)
    : QQuickItem(parent)
    , _languageID(QLocale::system().language())
{
    if (VntApplication* app = vntApp()) {
        connect(app, &VntApplication::languageChanged, this, &ScreenToolsController::_applicationLanguageChanged);
    }
    emit languageChanged();
}

bool ScreenToolsController::isDebug() const
{
#ifdef QT_DEBUG
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isMacOS() const
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isLinux() const
{
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isWindows() const
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isMobile() const
{
    // Without an application object this is false, which also decides the fallback in hasTouch().
    return vntApp() && vntApp()->fakeMobile();
}

bool ScreenToolsController::hasTouch() const
{
    for (const QTouchDevice* device : QTouchDevice::devices()) {
        // Touch pads are listed as touch devices too, so the type has to be checked.
        if (device->type() == QTouchDevice::TouchScreen) {
            return true;
        }
    }
    return isMobile();
}

QString ScreenToolsController::fixedFontFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

bool ScreenToolsController::isKorean()
{
    VntApplication* app = vntApp();
    return app && app->getCurrentLanguage().language() == QLocale::Korean;
}

QString ScreenToolsController::normalFontFamily() const
{
    return isKorean() ? QStringLiteral("fonts/NanumGothic-Regular") : QStringLiteral("opensans");
}

QString ScreenToolsController::boldFontFamily() const
{
    return isKorean() ? QStringLiteral("NanumGothic-Bold") : QStringLiteral("opensans-demibold");
}

void ScreenToolsController::setLanguageID(int languageID)
{
    if (languageID != _languageID) {
        _languageID = languageID;
        emit languageChanged();
    }
}

void ScreenToolsController::_applicationLanguageChanged()
{
    // The application pointer needs no check here because the constructor connects this slot only
    // when the application exists.
    _languageID = vntApp()->getCurrentLanguage().language();
    emit languageChanged();
    qCDebug(ScreenToolsControllerLog) << "_languageID: " << _languageID;
}

int ScreenToolsController::mouseX() const
{
    return QCursor::pos().x();
}

int ScreenToolsController::mouseY() const
{
    return QCursor::pos().y();
}

double ScreenToolsController::defaultFontDescent(int pointSize) const
{
    // The descent follows the application's language through normalFontFamily(); pointSize must be
    // above 0, as QFont requires.
    QFont font(normalFontFamily());
    font.setPointSize(pointSize);
    return QFontMetricsF(font).descent();
}
