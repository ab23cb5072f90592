/*
 * Answers each palette's colour reads and writes from one static table, indexed by theme, then
 * colour group, then name. The first palette constructed fills the table, passing each entry
 * through the core plugin if there is one. A read or write picks its entry from the shared theme
 * and the palette's own group. Writing a colour or switching the theme therefore signals all live
 * palettes, while switching a group signals only the palette concerned.
 */
#include "VntPalette.h"

#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QPointer>
#include <QVector>

VNT_LOGGING_CATEGORY(VntPaletteLog, "VntPaletteLog")

// Dark until the application settings apply the colour scheme setting.
VntPalette::Theme                               VntPalette::_globalTheme = VntPalette::Dark;
QMap<int, QMap<int, QMap<QString, QColor>>>     VntPalette::_colorTable;
// Holds the row order, which the table cannot give: a QMap iterates its keys sorted.
QStringList                                     VntPalette::_colorNames;
// Not owning: a palette enters in its constructor and leaves in its destructor.
QList<VntPalette*>                              VntPalette::_livePalettes;

VntPalette::VntPalette(QObject* parent)
    : QObject(parent)
{
    if (_colorTable.isEmpty()) {
        _buildMap();
    }
    _livePalettes.append(this);
}

VntPalette::~VntPalette()
{
    if (!_livePalettes.removeOne(this)) {
        qCWarning(VntPaletteLog) << "Internal error";
    }
}

// Must run only once, as a second run would append each name to _colorNames again. The
// constructor's isEmpty() test ensures this, since the loop below leaves the table filled.
void VntPalette::_buildMap()
{
    // Disabled comes before enabled here, the reverse of the order _colorsText() returns.
    struct Row { const char* name; const char* lightDisabled; const char* lightEnabled; const char* darkDisabled; const char* darkEnabled; };
    // Each name must match its VNT_PALETTE_COLOR property exactly, case included: a property
    // without a row would read as an invalid colour. Values are parsed by QColor, so #rrggbb and
    // names such as green both work.
    static const Row rows[] = {
        { "window",                        "#ffffff", "#ffffff", "#222222", "#222222" },
        { "windowShadeLight",              "#909090", "#828282", "#707070", "#626262" },
        { "windowShade",                   "#d9d9d9", "#d9d9d9", "#333333", "#333333" },
        { "windowShadeDark",               "#bdbdbd", "#bdbdbd", "#282828", "#282828" },
        { "text",                          "#9d9d9d", "#000000", "#707070", "#ffffff" },
        { "warningText",                   "#cc0808", "#cc0808", "#f85761", "#f85761" },
        { "button",                        "#ffffff", "#ffffff", "#707070", "#626270" },
        { "buttonText",                    "#9d9d9d", "#000000", "#A6A6A6", "#ffffff" },
        { "buttonHighlight",               "#e4e4e4", "#946120", "#3a3a3a", "#fff291" },
        { "buttonHighlightText",           "#2c2c2c", "#ffffff", "#2c2c2c", "#000000" },
        { "primaryButton",                 "#585858", "#8cb3be", "#585858", "#8cb3be" },
        { "primaryButtonText",             "#2c2c2c", "#000000", "#2c2c2c", "#000000" },
        { "textField",                     "#ffffff", "#ffffff", "#707070", "#ffffff" },
        { "textFieldText",                 "#808080", "#000000", "#000000", "#000000" },
        { "mapButton",                     "#585858", "#000000", "#585858", "#000000" },
        { "mapButtonHighlight",            "#585858", "#be781c", "#585858", "#be781c" },
        { "mapIndicator",                  "#585858", "#be781c", "#585858", "#be781c" },
        { "mapIndicatorChild",             "#585858", "#766043", "#585858", "#766043" },
        { "colorGreen",                    "#009431", "#009431", "#00e04b", "#00e04b" },
        { "colorOrange",                   "#b95604", "#b95604", "#de8500", "#de8500" },
        { "colorRed",                      "#ed3939", "#ed3939", "#f32836", "#f32836" },
        { "colorGrey",                     "#808080", "#808080", "#bfbfbf", "#bfbfbf" },
        { "colorBlue",                     "#1a72ff", "#1a72ff", "#536dff", "#536dff" },
        { "alertBackground",               "#eecc44", "#eecc44", "#eecc44", "#eecc44" },
        { "alertBorder",                   "#808080", "#808080", "#808080", "#808080" },
        { "alertText",                     "#000000", "#000000", "#000000", "#000000" },
        { "missionItemEditor",             "#585858", "#dbfef8", "#585858", "#585d83" },
        { "toolStripHoverColor",           "#585858", "#9D9D9D", "#585858", "#585d83" },
        { "statusFailedText",              "#9d9d9d", "#000000", "#707070", "#ffffff" },
        { "statusPassedText",              "#9d9d9d", "#000000", "#707070", "#ffffff" },
        { "statusPendingText",             "#9d9d9d", "#000000", "#707070", "#ffffff" },
        { "toolbarBackground",             "#ffffff", "#ffffff", "#222222", "#222222" },
        { "brandingPurple",                "#4A2C6D", "#4A2C6D", "#4A2C6D", "#4A2C6D" },
        { "brandingBlue",                  "#48D6FF", "#6045c5", "#48D6FF", "#6045c5" },
        { "toolStripFGColor",              "#707070", "#ffffff", "#707070", "#ffffff" },
        { "mapWidgetBorderLight",          "#ffffff", "#ffffff", "#ffffff", "#ffffff" },
        { "mapWidgetBorderDark",           "#000000", "#000000", "#000000", "#000000" },
        { "mapMissionTrajectory",          "#be781c", "#be781c", "#be781c", "#be781c" },
        { "surveyPolygonInterior",         "green",   "green",   "green",   "green"   },
        { "surveyPolygonTerrainCollision", "red",     "red",     "red",     "red"     },
    };

    VntApplication* app = vntApp();
    // Null when there is no application or toolbox; the rows then go into the table unadjusted,
    // and a later palette does not build it again.
    VntCorePlugin* corePlugin = app && app->toolbox() ? app->toolbox()->corePlugin() : nullptr;

    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        PaletteEntryColors colors;
        colors[Light][DisabledGroup] = QColor(QLatin1String(row.lightDisabled));
        colors[Light][EnabledGroup]  = QColor(QLatin1String(row.lightEnabled));
        colors[Dark][DisabledGroup]  = QColor(QLatin1String(row.darkDisabled));
        colors[Dark][EnabledGroup]   = QColor(QLatin1String(row.darkEnabled));

        // An array is not copied when passed, so what the plugin writes into colors is what the
        // lines below store.
        if (corePlugin) {
            corePlugin->adjustPaletteColor(name, colors);
        }

        _colorTable[Light][EnabledGroup][name]  = colors[Light][EnabledGroup];
        _colorTable[Light][DisabledGroup][name] = colors[Light][DisabledGroup];
        _colorTable[Dark][EnabledGroup][name]   = colors[Dark][EnabledGroup];
        _colorTable[Dark][DisabledGroup][name]  = colors[Dark][DisabledGroup];
        _colorNames.append(name);
    }
}

// The inserting operator[] is allowed in a const method because the table is static. With the Dark
// theme and a disabled palette, text gives #707070 unless the plugin or a setter changed it.
QColor VntPalette::_color(const QString& name) const
{
    return _colorTable[_globalTheme][_colorGroupEnabled ? EnabledGroup : DisabledGroup][name];
}

// QColor::name() drops the alpha channel and spells named colours as hex: the row value green
// comes back as #008000. Neither the current theme nor this palette's group plays a part.
QStringList VntPalette::_colorsText(const QString& name) const
{
    return {
        _colorTable[Light][EnabledGroup][name].name(),
        _colorTable[Light][DisabledGroup][name].name(),
        _colorTable[Dark][EnabledGroup][name].name(),
        _colorTable[Dark][DisabledGroup][name].name(),
    };
}

void VntPalette::_setColor(const QString& name, const QColor& color)
{
    // One of the four entries changes: set from an enabled palette under Dark, the colour stays as
    // it was for disabled palettes and under Light.
    _colorTable[_globalTheme][_colorGroupEnabled ? EnabledGroup : DisabledGroup][name] = color;
    _notifyAllPalettes();
}

void VntPalette::setGlobalTheme(Theme newTheme)
{
    if (newTheme == _globalTheme) {
        return;
    }
    // Stored before the signal, since receivers read their colours back through _globalTheme.
    _globalTheme = newTheme;
    _notifyAllPalettes();
}

void VntPalette::setColorGroupEnabled(bool enabled)
{
    // The group belongs to this instance, so other palettes keep their colours and need no signal.
    _colorGroupEnabled = enabled;
    emit paletteChanged();
}

void VntPalette::_notifyAllPalettes()
{
    // A receiver may create palettes (not signalled by this walk) or destroy
    // them: the walk holds guarded pointers, so a palette destroyed by an
    // earlier receiver is skipped instead of signalled after it is gone.
    QVector<QPointer<VntPalette>> palettes;
    palettes.reserve(_livePalettes.count());
    for (VntPalette* palette : qAsConst(_livePalettes)) {
        palettes.append(palette);
    }
    for (const QPointer<VntPalette>& palette : qAsConst(palettes)) {
        if (palette) {
            emit palette->paletteChanged();
        }
    }
}
