#pragma once

#include <QColor>
#include <QObject>

// The two colours of text drawn over the map: the text and the outline around
// it, as light text on a dark outline or dark text on a light one. Independent
// of the colour palette: no table, no theme, no list of instances.
class VntMapPalette : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool   lightColors READ lightColors WRITE setLightColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor text        READ text                             NOTIFY paletteChanged)
    Q_PROPERTY(QColor textOutline READ textOutline                      NOTIFY paletteChanged)

public:
    explicit VntMapPalette(QObject* parent = nullptr);

    bool   lightColors() const { return _lightColors; }
    QColor text() const        { return _lightColors ? _lightText : _darkText; }
    QColor textOutline() const { return _lightColors ? _lightTextOutline : _darkTextOutline; }

    // Emits paletteChanged only when the scheme changes.
    void setLightColors(bool lightColors);

signals:
    void paletteChanged();

private:
    bool _lightColors = false;

    static const QColor _lightText;
    static const QColor _lightTextOutline;
    static const QColor _darkText;
    static const QColor _darkTextOutline;
};
