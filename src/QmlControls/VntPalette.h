#pragma once

#include <QList>
#include <QObject>

// The colour palette of the QML scene. This is the least of it: the
// process-wide theme that every palette shares. The application's colour
// scheme setting sets it; every live palette then signals a change so that
// bindings to its colours re-evaluate. GUI thread only.
class VntPalette : public QObject
{
    Q_OBJECT

public:
    enum Theme {
        Light = 0,
        Dark  = 1,
    };
    Q_ENUM(Theme)

    Q_PROPERTY(Theme globalTheme READ globalTheme WRITE setGlobalTheme NOTIFY paletteChanged)

    explicit VntPalette(QObject* parent = nullptr);
    ~VntPalette() override;

    static Theme globalTheme() { return _theme; }
    // A different theme is stored and every live palette emits paletteChanged;
    // the current theme changes nothing.
    static void  setGlobalTheme(Theme newTheme);

signals:
    void paletteChanged();

private:
    static Theme              _theme;
    static QList<VntPalette*> _palettes;
};
