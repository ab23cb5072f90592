#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

// One named colour of the palette: its property, its per-entry text list,
// getter, text getter and setter. The name is the only key into the table, so
// a colour is added by one line here and one row in the table of _buildMap().
#define VNT_PALETTE_COLOR(name, setName)                                                          \
    Q_PROPERTY(QColor name READ name WRITE setName NOTIFY paletteChanged)                        \
    Q_PROPERTY(QStringList name ## Colors READ name ## Colors NOTIFY paletteChanged)             \
public:                                                                                           \
    QColor      name() const                 { return _color(QStringLiteral(#name)); }            \
    QStringList name ## Colors() const       { return _colorsText(QStringLiteral(#name)); }       \
    void        setName(const QColor& color) { _setColor(QStringLiteral(#name), color); }        \
private:

// The named colours of the user interface. Every QML item that draws makes
// its own palette; all palettes share one colour table and one theme. An
// instance adds only its colour group, so a disabled item reads the disabled
// colours of the current theme. The theme follows the application's colour
// scheme setting; switching it signals paletteChanged on every live palette.
//
// GUI thread only: the class-wide table, theme and palette list are unguarded.
class VntPalette : public QObject
{
    Q_OBJECT

public:
    enum Theme {
        Light     = 0,
        Dark      = 1,
        cMaxTheme = 2,      // the number of themes, not a theme
    };
    Q_ENUM(Theme)

    enum ColorGroupIndex {
        DisabledGroup   = 0,
        EnabledGroup    = 1,
        cMaxColorGroup  = 2,
    };

    // The four colours of one entry, [theme][colour group], handed to the
    // core plugin while the table is built.
    typedef QColor PaletteEntryColors[cMaxTheme][cMaxColorGroup];

    Q_PROPERTY(Theme       globalTheme       READ globalTheme       WRITE setGlobalTheme       NOTIFY paletteChanged)
    Q_PROPERTY(bool        colorGroupEnabled READ colorGroupEnabled WRITE setColorGroupEnabled NOTIFY paletteChanged)
    Q_PROPERTY(QStringList colors            READ colors            CONSTANT)

    VNT_PALETTE_COLOR(window,                        setWindow)
    VNT_PALETTE_COLOR(windowShadeLight,              setWindowShadeLight)
    VNT_PALETTE_COLOR(windowShade,                   setWindowShade)
    VNT_PALETTE_COLOR(windowShadeDark,               setWindowShadeDark)
    VNT_PALETTE_COLOR(text,                          setText)
    VNT_PALETTE_COLOR(warningText,                   setWarningText)
    VNT_PALETTE_COLOR(button,                        setButton)
    VNT_PALETTE_COLOR(buttonText,                    setButtonText)
    VNT_PALETTE_COLOR(buttonHighlight,               setButtonHighlight)
    VNT_PALETTE_COLOR(buttonHighlightText,           setButtonHighlightText)
    VNT_PALETTE_COLOR(primaryButton,                 setPrimaryButton)
    VNT_PALETTE_COLOR(primaryButtonText,             setPrimaryButtonText)
    VNT_PALETTE_COLOR(textField,                     setTextField)
    VNT_PALETTE_COLOR(textFieldText,                 setTextFieldText)
    VNT_PALETTE_COLOR(mapButton,                     setMapButton)
    VNT_PALETTE_COLOR(mapButtonHighlight,            setMapButtonHighlight)
    VNT_PALETTE_COLOR(mapIndicator,                  setMapIndicator)
    VNT_PALETTE_COLOR(mapIndicatorChild,             setMapIndicatorChild)
    VNT_PALETTE_COLOR(mapWidgetBorderLight,          setMapWidgetBorderLight)
    VNT_PALETTE_COLOR(mapWidgetBorderDark,           setMapWidgetBorderDark)
    VNT_PALETTE_COLOR(mapMissionTrajectory,          setMapMissionTrajectory)
    VNT_PALETTE_COLOR(brandingPurple,                setBrandingPurple)
    VNT_PALETTE_COLOR(brandingBlue,                  setBrandingBlue)
    VNT_PALETTE_COLOR(colorGreen,                    setColorGreen)
    VNT_PALETTE_COLOR(colorOrange,                   setColorOrange)
    VNT_PALETTE_COLOR(colorRed,                      setColorRed)
    VNT_PALETTE_COLOR(colorGrey,                     setColorGrey)
    VNT_PALETTE_COLOR(colorBlue,                     setColorBlue)
    VNT_PALETTE_COLOR(alertBackground,               setAlertBackground)
    VNT_PALETTE_COLOR(alertBorder,                   setAlertBorder)
    VNT_PALETTE_COLOR(alertText,                     setAlertText)
    VNT_PALETTE_COLOR(missionItemEditor,             setMissionItemEditor)
    VNT_PALETTE_COLOR(statusFailedText,              setStatusFailedText)
    VNT_PALETTE_COLOR(statusPassedText,              setStatusPassedText)
    VNT_PALETTE_COLOR(statusPendingText,             setStatusPendingText)
    VNT_PALETTE_COLOR(surveyPolygonInterior,         setSurveyPolygonInterior)
    VNT_PALETTE_COLOR(surveyPolygonTerrainCollision, setSurveyPolygonTerrainCollision)
    VNT_PALETTE_COLOR(toolbarBackground,             setToolbarBackground)
    VNT_PALETTE_COLOR(toolStripFGColor,              setToolStripFGColor)
    VNT_PALETTE_COLOR(toolStripHoverColor,           setToolStripHoverColor)

public:
    // Builds the class-wide table on the first construction. Emits nothing.
    explicit VntPalette(QObject* parent = nullptr);
    ~VntPalette() override;

    static Theme globalTheme() { return _globalTheme; }
    // A different theme is stored and every live palette emits paletteChanged
    // once; the current theme changes nothing.
    static void  setGlobalTheme(Theme newTheme);

    bool colorGroupEnabled() const { return _colorGroupEnabled; }
    // Emits paletteChanged on this palette, also when the value is unchanged.
    void setColorGroupEnabled(bool enabled);

    // The colour names in table order.
    QStringList colors() const { return _colorNames; }

signals:
    void paletteChanged();

private:
    // A missing theme, group or name is inserted (an invalid colour), never
    // an error. The key is a literal, so a read allocates nothing.
    QColor      _color(const QString& name) const;
    // [Light][Enabled], [Light][Disabled], [Dark][Enabled], [Dark][Disabled] as #rrggbb.
    QStringList _colorsText(const QString& name) const;
    // Writes the entry of the current theme and this palette's group, then
    // notifies every palette (no comparison with the old value).
    void        _setColor(const QString& name, const QColor& color);

    static void _buildMap();
    static void _notifyAllPalettes();

    bool _colorGroupEnabled = true;

    static Theme                                            _globalTheme;
    static QMap<int, QMap<int, QMap<QString, QColor>>>      _colorTable;
    static QStringList                                      _colorNames;
    static QList<VntPalette*>                               _livePalettes;
};
