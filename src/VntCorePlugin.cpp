/*
 * Supplies the station's default pages, options, prompts, instrument grid, QML engine and main
 * window. The constructor routes the process-wide settings hook to this plugin and remembers the
 * plugin that held it before, which the destructor puts back. Pages, options and toolbar
 * indicators are built on first request and then kept, and the objects made for them are children
 * of the plugin. Code here that reaches other tools goes through _toolbox and copes with its being
 * null. An engine from createQmlApplicationEngine() is filled by createRootWindow() in a second
 * step.
 */
#include "VntCorePlugin.h"

#include "AppLogModel.h"
#include "AppSettings.h"
#include "Fact.h"
#include "FactMetaData.h"
#include "HorizontalFactValueGrid.h"
#include "InstrumentValueData.h"
#include "JoystickManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VideoManager.h"
#include "VntLoggingCategory.h"
#include "VntOptions.h"
#include "VntToolbox.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace {

// The plugin whose adjustSettingMetaData() every settings fact asks: the
// newest plugin; when it goes, the one before it.
QPointer<VntCorePlugin> settingsHookPlugin;

bool settingsMetaDataHook(const QString& settingsGroup, FactMetaData& metaData)
{
    // The QPointer turns null once its plugin is deleted; with no plugin to ask, true leaves the
    // setting visible and its metadata unchanged.
    return settingsHookPlugin ? settingsHookPlugin->adjustSettingMetaData(settingsGroup, metaData) : true;
}

}

QmlComponentInfo::QmlComponentInfo(const QString& title, const QUrl& url, const QUrl& icon, QObject* parent)
    : QObject(parent)
    , _title(title)
    , _url(url)
    , _icon(icon)
{
    // Marks the object as owned by C++, so the QML engine's garbage collector does not delete it
    // while the page lists still point to it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VntCorePlugin::VntCorePlugin(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _emptyCustomMapItems(new QmlObjectListModel(this))
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(_emptyCustomMapItems, QQmlEngine::CppOwnership);

    // Installed here, before the settings manager builds its groups when it is
    // handed the toolbox, so that every settings fact is adjusted.
    _previousSettingsHookPlugin = settingsHookPlugin;
    // The earlier plugin has to be saved before this line overwrites it, or the destructor would
    // have nothing to go back to.
    settingsHookPlugin = this;
    Fact::setSettingsMetaDataHook(&settingsMetaDataHook);
}

VntCorePlugin::~VntCorePlugin()
{
    // Only the plugin that currently holds the hook may hand it back. An older plugin that is
    // deleted first must leave the newer one in place.
    if (settingsHookPlugin == this) {
        settingsHookPlugin = _previousSettingsHookPlugin;
    }
}

void VntCorePlugin::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    // Uncreatable types can be named in QML, for example for a property's type, but an attempt to
    // create one there fails with the given message.
    qmlRegisterUncreatableType<VntCorePlugin>("Vantora", 1, 0, "VntCorePlugin", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<VntOptions>("Vantora", 1, 0, "VntOptions", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<VntFlyViewOptions>("Vantora", 1, 0, "VntFlyViewOptions", QStringLiteral("Reference only"));
}

QVariantList VntCorePlugin::settingsPages()
{
    if (_settingsPages.isEmpty()) {
        // QT_TR_NOOP only marks the titles for the translation tools and leaves the literal as it
        // is; tr() below does the lookup when the list is built.
        const struct { const char* title; const char* url; const char* icon; } pages[] = {
            { QT_TR_NOOP("General"),      "qrc:/qml/GeneralSettings.qml",              "qrc:/res/gear-white.svg" },
            { QT_TR_NOOP("Offline Maps"), "qrc:/qml/OfflineMap.qml",                   "qrc:/res/waves.svg" },
            { QT_TR_NOOP("MAVLink"),      "qrc:/qml/MavlinkSettings.qml",              "qrc:/res/waves.svg" },
            { QT_TR_NOOP("Console"),      "qrc:/qml/Vantora/Controls/AppMessages.qml", "" },
        };
        for (const auto& page : pages) {
            // The icon is tested by its first character, so a row without one needs "" and not a
            // null pointer. The Console row takes this path and gets an empty QUrl.
            const QUrl icon = *page.icon ? QUrl(QString::fromLatin1(page.icon)) : QUrl();
            // The cast makes the variant hold a plain QObject*, a type QML can read properties
            // from without knowing QmlComponentInfo. The plugin is the parent, so the entries live
            // as long as the cached list.
            _settingsPages.append(QVariant::fromValue(static_cast<QObject*>(
                new QmlComponentInfo(tr(page.title), QUrl(QString::fromLatin1(page.url)), icon, this))));
        }
    }
    return _settingsPages;
}

QVariantList VntCorePlugin::analyzePages()
{
    if (_analyzePages.isEmpty()) {
        const struct { const char* title; const char* url; const char* icon; } pages[] = {
            { QT_TR_NOOP("Log Download"),      "qrc:/qml/LogDownloadPage.qml",      "qrc:/qmlimages/LogDownloadIcon" },
            { QT_TR_NOOP("GeoTag Images"),     "qrc:/qml/GeoTagPage.qml",           "qrc:/qmlimages/GeoTagIcon" },
            { QT_TR_NOOP("MAVLink Console"),   "qrc:/qml/MavlinkConsolePage.qml",   "qrc:/qmlimages/MavlinkConsoleIcon" },
            { QT_TR_NOOP("MAVLink Inspector"), "qrc:/qml/MAVLinkInspectorPage.qml", "qrc:/qmlimages/MAVLinkInspector" },
            { QT_TR_NOOP("Vibration"),         "qrc:/qml/VibrationPage.qml",        "qrc:/qmlimages/VibrationPageIcon" },
        };
        // Each row here has an icon, so the test for an empty one in settingsPages() is not
        // needed.
        for (const auto& page : pages) {
            _analyzePages.append(QVariant::fromValue(static_cast<QObject*>(
                new QmlComponentInfo(tr(page.title), QUrl(QString::fromLatin1(page.url)), QUrl(QString::fromLatin1(page.icon)), this))));
        }
    }
    return _analyzePages;
}

VntOptions* VntCorePlugin::options()
{
    if (!_options) {
        _options = new VntOptions(this);
    }
    return _options;
}

bool VntCorePlugin::adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData)
{
    // The application settings are the root group (empty name). Pairing is not
    // offered: hidden, and so held at false.
    if (settingsGroup.isEmpty() && metaData.name() == QLatin1String("usePairing")) {
        // The default is changed as well as the setting hidden, because a hidden setting takes its
        // value from the default.
        metaData.setRawDefaultValue(false);
        return false;
    }
    return true;
}

QString VntCorePlugin::showAdvancedUIMessage() const
{
    return tr("WARNING: You are about to enter Advanced Mode. "
              "If used incorrectly, this may cause your vehicle to malfunction thus voiding your warranty. "
              "You should do so only if instructed by customer support. "
              "Are you sure you want to enable Advanced Mode?");
}

QGeoPositionInfoSource* VntCorePlugin::newPositionSource(QObject* parent)
{
    Q_UNUSED(parent)
    return nullptr;
}

void VntCorePlugin::adjustPaletteColor(const QString& colorName, VntPalette::PaletteEntryColors& colors)
{
    Q_UNUSED(colorName)
    Q_UNUSED(colors)
}

void VntCorePlugin::createValueGridDefaults(const QString& defaultSettingsGroup)
{
    // MAV_TYPE classes whose grid also shows air speed and throttle.
    constexpr int classFixedWing = 1;
    constexpr int classAirship   = 7;
    constexpr int classVTOL      = 20;

    // The grid saves itself into the default group on every edit below.
    HorizontalFactValueGrid grid(defaultSettingsGroup);
    const int vehicleClass = grid.vehicleClass();
    // Decides between three and four columns: class 20 gives four, class 2 gives three.
    const bool includeFixedWingValues = vehicleClass == classFixedWing || vehicleClass == classAirship || vehicleClass == classVTOL;

    grid.setFontSize(FactValueGrid::LargeFontSize);
    grid.appendColumn();
    grid.appendColumn();
    grid.appendColumn();
    // This extra column must go with the air speed and throttle block below. If only one of the
    // two were there, the column numbers would no longer match the cells.
    if (includeFixedWingValues) {
        grid.appendColumn();
    }
    grid.appendRow();

    struct Cell { const char* factName; const char* icon; const char* text; bool showUnits; };
    auto setCell = [&grid](int columnIndex, int rowIndex, const Cell& cell) {
        auto* column = grid.columns()->value<QmlObjectListModel*>(columnIndex);
        auto* value = column ? column->value<InstrumentValueData*>(rowIndex) : nullptr;
        // A cell the grid does not have is skipped, so a wrong column or row number shows up as a
        // missing value and not as a crash.
        if (!value) {
            return;
        }
        // The fact must be set first, since the icon branch below reads its short description.
        value->setFact(QStringLiteral("Vehicle"), QString::fromLatin1(cell.factName));
        // A cell with an icon takes its text from the fact, or an empty text if the fact was not
        // found. A cell without one uses its own short label, such as "AirSpd".
        if (*cell.icon) {
            value->setIcon(QString::fromLatin1(cell.icon));
            value->setText(value->fact() ? value->fact()->shortDescription() : QString());
        } else {
            value->setText(QString::fromLatin1(cell.text));
        }
        value->setShowUnits(cell.showUnits);
    };

    // Counts through the columns from left to right, so the last pair lands in column 3 when the
    // air speed column is present and in column 2 when it is not.
    int column = 0;
    setCell(column, 0, { "AltitudeRelative", "arrow-thick-up.svg",     "", true });
    setCell(column, 1, { "DistanceToHome",   "bookmark copy 3.svg",    "", true });
    column++;
    setCell(column, 0, { "ClimbRate",        "arrow-simple-up.svg",    "", true });
    setCell(column, 1, { "GroundSpeed",      "arrow-simple-right.svg", "", true });
    column++;
    if (includeFixedWingValues) {
        setCell(column, 0, { "AirSpeed",     "", "AirSpd", true });
        setCell(column, 1, { "ThrottlePct",  "", "Thr",    true });
        column++;
    }
    // Flight time is the one cell shown without units.
    setCell(column, 0, { "FlightTime",       "timer.svg",              "", false });
    setCell(column, 1, { "FlightDistance",   "travel-walk.svg",        "", true });
}

QQmlApplicationEngine* VntCorePlugin::createQmlApplicationEngine(QObject* parent)
{
    auto* engine = new QQmlApplicationEngine(parent);
    engine->addImportPath(QStringLiteral("qrc:/qml"));
    // Context properties are set before any QML is loaded, so the first bindings already find
    // them. Without a toolbox the name still exists, but is null.
    engine->rootContext()->setContextProperty(QStringLiteral("joystickManager"), _toolbox ? _toolbox->joystickManager() : nullptr);
    engine->rootContext()->setContextProperty(QStringLiteral("debugMessageModel"), AppLogModel::instance());
    return engine;
}

void VntCorePlugin::createRootWindow(QQmlApplicationEngine* engine)
{
    // load() returns no result; after a failed load the engine's rootObjects() list is empty.
    engine->load(QUrl(QString::fromLatin1(mainRootWindowUrl)));
}

VideoManager* VntCorePlugin::createVideoManager(VntApplication* app, VntToolbox* toolbox)
{
    return new VideoManager(app, toolbox);
}

QmlObjectListModel* VntCorePlugin::customMapItems()
{
    // Hands out the same empty model on each call, so callers get a valid list and need no null
    // check.
    return _emptyCustomMapItems;
}

QString VntCorePlugin::versionCheckFileUrl() const
{
    return QStringLiteral("https://files.aerodesk.org/vantora/latest/Vnt.version.txt");
}

QString VntCorePlugin::downloadLocation() const
{
    return QStringLiteral("https://aerodesk.org");
}

QStringList VntCorePlugin::adjustComplexItemNames(Vehicle* vehicle, const QStringList& complexMissionItemNames)
{
    Q_UNUSED(vehicle)
    return complexMissionItemNames;
}

QString VntCorePlugin::firstRunPromptResource(int id) const
{
    switch (id) {
    case unitsFirstRunPromptId:
        return QStringLiteral("/FirstRunPromptDialogs/UnitsFirstRunPrompt.qml");
    case offlineVehicleFirstRunPromptId:
        return QStringLiteral("/FirstRunPromptDialogs/OfflineVehicleFirstRunPrompt.qml");
    default:
        return QString();
    }
}

QVariantList VntCorePlugin::firstRunPromptsToShow()
{
    // Standard prompts come before custom ones, and the result keeps that order.
    QList<int> ids = standardFirstRunPromptIds() + customFirstRunPromptIds();

    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    AppSettings* appSettings = settingsManager ? settingsManager->appSettings() : nullptr;
    // Without a toolbox or settings nothing is removed, so all prompts count as not yet shown.
    if (appSettings) {
        const QList<int> shownIds = AppSettings::firstRunPromptIdsVariantToList(appSettings->firstRunPromptIdsShown()->rawValue());
        for (int shownId : shownIds) {
            // Ids that are not in the list are ignored. With the base lists, ids 1 and 2, a stored
            // 1 leaves only 2 to show.
            ids.removeOne(shownId);
        }
    }

    QVariantList result;
    for (int id : ids) {
        result.append(id);
    }
    return result;
}

QVariantList VntCorePlugin::toolBarIndicators()
{
    if (_toolBarIndicators.isEmpty()) {
        _toolBarIndicators.append(QVariant::fromValue(QUrl(QStringLiteral("qrc:/toolbar/GPSRTKIndicator.qml"))));
    }
    return _toolBarIndicators;
}

bool VntCorePlugin::guidedActionsControllerLogging() const
{
    // Asks the logging category on each call, so a change of the logging rules takes effect at
    // once.
    return GuidedActionsControllerLog().isDebugEnabled();
}

void VntCorePlugin::setShowTouchAreas(bool show)
{
    // Setting the same value again sends no signal, which keeps a two-way QML binding from going
    // round in circles.
    if (show != _showTouchAreas) {
        _showTouchAreas = show;
        emit showTouchAreasChanged(show);
    }
}

void VntCorePlugin::setShowAdvancedUI(bool show)
{
    if (show != _showAdvancedUI) {
        // The value is stored before the signal goes out, so a handler that reads showAdvancedUI()
        // sees the new one.
        _showAdvancedUI = show;
        emit showAdvancedUIChanged(show);
    }
}
