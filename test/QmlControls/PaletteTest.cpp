// The colour palette and the map palette: the shared table, the theme switch
// that follows the colour scheme setting, per-palette colour groups and the
// change notifications.

#include "AppSettings.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntMapPalette.h"
#include "VntPalette.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QMetaProperty>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Reads through Qt's property system, by name as QML does, so the property declarations are tested
// along with the values. An unknown name gives an invalid colour, not an error.
QColor colorOf(const VntPalette& palette, const char* name)
{
    return palette.property(name).value<QColor>();
}

// The whole colour table: light disabled, light enabled, dark disabled, dark enabled.
struct ColorRow { const char* name; const char* colors[4]; };
// Row order matters: fullColorTable compares each row's position with the palette's own list of
// names. Within a row the column is theme * 2 + enabled, with light as 0 and dark as 1, so dark
// disabled is column 2. The strings are parsed by QColor before they are compared, so keywords and
// upper-case hex digits are fine here: "green" becomes "#008000".
const ColorRow colorRows[] = {
    { "window", { "#ffffff", "#ffffff", "#222222", "#222222" } },
    { "windowShadeLight", { "#909090", "#828282", "#707070", "#626262" } },
    { "windowShade", { "#d9d9d9", "#d9d9d9", "#333333", "#333333" } },
    { "windowShadeDark", { "#bdbdbd", "#bdbdbd", "#282828", "#282828" } },
    { "text", { "#9d9d9d", "#000000", "#707070", "#ffffff" } },
    { "warningText", { "#cc0808", "#cc0808", "#f85761", "#f85761" } },
    { "button", { "#ffffff", "#ffffff", "#707070", "#626270" } },
    { "buttonText", { "#9d9d9d", "#000000", "#A6A6A6", "#ffffff" } },
    { "buttonHighlight", { "#e4e4e4", "#946120", "#3a3a3a", "#fff291" } },
    { "buttonHighlightText", { "#2c2c2c", "#ffffff", "#2c2c2c", "#000000" } },
    { "primaryButton", { "#585858", "#8cb3be", "#585858", "#8cb3be" } },
    { "primaryButtonText", { "#2c2c2c", "#000000", "#2c2c2c", "#000000" } },
    { "textField", { "#ffffff", "#ffffff", "#707070", "#ffffff" } },
    { "textFieldText", { "#808080", "#000000", "#000000", "#000000" } },
    { "mapButton", { "#585858", "#000000", "#585858", "#000000" } },
    { "mapButtonHighlight", { "#585858", "#be781c", "#585858", "#be781c" } },
    { "mapIndicator", { "#585858", "#be781c", "#585858", "#be781c" } },
    { "mapIndicatorChild", { "#585858", "#766043", "#585858", "#766043" } },
    { "colorGreen", { "#009431", "#009431", "#00e04b", "#00e04b" } },
    { "colorOrange", { "#b95604", "#b95604", "#de8500", "#de8500" } },
    { "colorRed", { "#ed3939", "#ed3939", "#f32836", "#f32836" } },
    { "colorGrey", { "#808080", "#808080", "#bfbfbf", "#bfbfbf" } },
    { "colorBlue", { "#1a72ff", "#1a72ff", "#536dff", "#536dff" } },
    { "alertBackground", { "#eecc44", "#eecc44", "#eecc44", "#eecc44" } },
    { "alertBorder", { "#808080", "#808080", "#808080", "#808080" } },
    { "alertText", { "#000000", "#000000", "#000000", "#000000" } },
    { "missionItemEditor", { "#585858", "#dbfef8", "#585858", "#585d83" } },
    { "toolStripHoverColor", { "#585858", "#9D9D9D", "#585858", "#585d83" } },
    { "statusFailedText", { "#9d9d9d", "#000000", "#707070", "#ffffff" } },
    { "statusPassedText", { "#9d9d9d", "#000000", "#707070", "#ffffff" } },
    { "statusPendingText", { "#9d9d9d", "#000000", "#707070", "#ffffff" } },
    { "toolbarBackground", { "#ffffff", "#ffffff", "#222222", "#222222" } },
    { "brandingPurple", { "#4A2C6D", "#4A2C6D", "#4A2C6D", "#4A2C6D" } },
    { "brandingBlue", { "#48D6FF", "#6045c5", "#48D6FF", "#6045c5" } },
    { "toolStripFGColor", { "#707070", "#ffffff", "#707070", "#ffffff" } },
    { "mapWidgetBorderLight", { "#ffffff", "#ffffff", "#ffffff", "#ffffff" } },
    { "mapWidgetBorderDark", { "#000000", "#000000", "#000000", "#000000" } },
    { "mapMissionTrajectory", { "#be781c", "#be781c", "#be781c", "#be781c" } },
    { "surveyPolygonInterior", { "green", "green", "green", "green" } },
    { "surveyPolygonTerrainCollision", { "red", "red", "red", "red" } },
};

// Restores the theme a test started with.
struct ThemeGuard {
    // Read when the guard is constructed, so the guard has to be declared before the test's first
    // setGlobalTheme call.
    VntPalette::Theme theme = VntPalette::globalTheme();
    // Runs on every return from the test, including the early return of a failed QCOMPARE.
    // Palettes declared as locals after the guard are destroyed before it, so they do not see this
    // last switch.
    ~ThemeGuard() { VntPalette::setGlobalTheme(theme); }
};

} // namespace

// Qt Test runs the private slots in order of declaration, in one process. The theme and the colour
// table are shared by all palettes in that process, so a test that changes either one has to put
// it back, or later tests start from the wrong state.
class PaletteTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with colorTable by the _data suffix and runs that test once per row. The
    // expected values are written out by hand, independent of colorRows, and in the form
    // QColor::name() returns: lower case, six hex digits, keywords resolved.
    void colorTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("expected");

        QTest::newRow("window light enabled")       << "window" << int(VntPalette::Light) << true  << "#ffffff";
        QTest::newRow("window dark disabled")       << "window" << int(VntPalette::Dark)  << false << "#222222";
        QTest::newRow("text light enabled")         << "text"   << int(VntPalette::Light) << true  << "#000000";
        QTest::newRow("text light disabled")        << "text"   << int(VntPalette::Light) << false << "#9d9d9d";
        QTest::newRow("text dark enabled")          << "text"   << int(VntPalette::Dark)  << true  << "#ffffff";
        QTest::newRow("text dark disabled")         << "text"   << int(VntPalette::Dark)  << false << "#707070";
        QTest::newRow("buttonText dark disabled")   << "buttonText" << int(VntPalette::Dark) << false << "#a6a6a6";
        // Counted from one; namesAndProperties finds the same colour at index 27.
        QTest::newRow("hover (28th) light enabled") << "toolStripHoverColor" << int(VntPalette::Light) << true  << "#9d9d9d";
        QTest::newRow("hover (28th) dark enabled")  << "toolStripHoverColor" << int(VntPalette::Dark)  << true  << "#585d83";
        QTest::newRow("hover (28th) dark disabled") << "toolStripHoverColor" << int(VntPalette::Dark)  << false << "#585858";
        QTest::newRow("collision (last) light")     << "surveyPolygonTerrainCollision" << int(VntPalette::Light) << true  << "#ff0000";
        QTest::newRow("collision (last) dark off")  << "surveyPolygonTerrainCollision" << int(VntPalette::Dark)  << false << "#ff0000";
        QTest::newRow("interior keyword green")     << "surveyPolygonInterior" << int(VntPalette::Dark) << true << "#008000";
    }

    void colorTable()
    {
        QFETCH(QString, name);
        QFETCH(int, theme);
        QFETCH(bool, enabled);
        QFETCH(QString, expected);

        ThemeGuard guard;
        VntPalette::setGlobalTheme(VntPalette::Theme(theme));
        VntPalette palette;
        palette.setColorGroupEnabled(enabled);
        const QColor color = colorOf(palette, name.toLatin1().constData());
        QCOMPARE(color.name(), expected);
        // name() leaves out the alpha channel, so opacity needs a check of its own.
        QCOMPARE(color.alpha(), 255);
    }

    // Every colour of every theme and colour group (40 x 2 x 2).
    void fullColorTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("index");

        int index = 0;
        // Builds four test rows from each table row, in column order: light disabled, light
        // enabled, dark disabled, dark enabled.
        for (const ColorRow& row : colorRows) {
            index++;
            const int themes[2] = { int(VntPalette::Light), int(VntPalette::Dark) };
            for (int t = 0; t < 2; t++) {
                for (int enabled = 0; enabled < 2; enabled++) {
                    // The label counts from one, while the last column holds the zero-based
                    // position. For "text", the fifth row, with t = 1 and enabled = 1, the label
                    // is "5 text dark enabled", the colour is colors[3], "#ffffff", and the index
                    // is 4. Passing the colour through QColor::name() puts it in the same form as
                    // the value read back.
                    QTest::addRow("%d %s %s %s", index, row.name, t == 0 ? "light" : "dark", enabled ? "enabled" : "disabled")
                        << QString::fromLatin1(row.name) << themes[t] << bool(enabled)
                        << QColor(QString::fromLatin1(row.colors[t * 2 + enabled])).name() << index - 1;
                }
            }
        }
    }

    void fullColorTable()
    {
        QFETCH(QString, name);
        QFETCH(int, theme);
        QFETCH(bool, enabled);
        QFETCH(QString, expected);
        QFETCH(int, index);

        ThemeGuard guard;
        VntPalette::setGlobalTheme(VntPalette::Theme(theme));
        VntPalette palette;
        // The group belongs to this palette alone while the theme is global, so the two calls
        // together select one of the four columns.
        palette.setColorGroupEnabled(enabled);
        QCOMPARE(colorOf(palette, name.toLatin1().constData()).name(), expected);
        // The names list the colours in the table's order.
        QCOMPARE(palette.property("colors").toStringList().value(index), name);
    }

    void namesAndProperties()
    {
        VntPalette palette;
        const QStringList names = palette.colors();
        QCOMPARE(names.count(), 40);
        QCOMPARE(names.first(), QStringLiteral("window"));
        QCOMPARE(names.last(), QStringLiteral("surveyPolygonTerrainCollision"));
        QCOMPARE(names.at(27), QStringLiteral("toolStripHoverColor"));
        QCOMPARE(names.at(26), QStringLiteral("missionItemEditor"));
        // removeDuplicates() edits the list it is called on and returns how many entries it
        // dropped, so it works on a copy and zero means all names differ.
        QStringList unique = names;
        QCOMPARE(unique.removeDuplicates(), 0);

        // 83 properties: theme, group, names, then the colours and their texts in pairs.
        const QMetaObject* meta = palette.metaObject();
        // Skips the properties inherited from base classes, so the positions below count just
        // those VntPalette declares itself.
        const int first = meta->propertyOffset();
        QCOMPARE(meta->propertyCount() - first, 83);
        QCOMPARE(QString::fromLatin1(meta->property(first).name()), QStringLiteral("globalTheme"));
        QCOMPARE(QString::fromLatin1(meta->property(first + 1).name()), QStringLiteral("colorGroupEnabled"));
        QCOMPARE(QString::fromLatin1(meta->property(first + 2).name()), QStringLiteral("colors"));
        QCOMPARE(QString::fromLatin1(meta->property(first + 3).name()), QStringLiteral("window"));
        QCOMPARE(QString::fromLatin1(meta->property(first + 4).name()), QStringLiteral("windowColors"));
        // The order of the properties is not the order of the names. toolStripHoverColor is at
        // index 27 in the names, which would put its pair at 3 + 2 * 27 = 57, but it is declared
        // last, at 3 + 2 * 39 = 81.
        QCOMPARE(QString::fromLatin1(meta->property(first + 81).name()), QStringLiteral("toolStripHoverColor"));
        QCOMPARE(QString::fromLatin1(meta->property(first + 82).name()), QStringLiteral("toolStripHoverColorColors"));
        // Looks each property up by name because the two orders differ; indexOfProperty() returns
        // -1 when there is no match.
        for (const QString& name : names) {
            QVERIFY2(meta->indexOfProperty(name.toLatin1().constData()) >= 0, qPrintable(name));
            QVERIFY2(meta->indexOfProperty((name + "Colors").toLatin1().constData()) >= 0, qPrintable(name));
        }
    }

    void colorsText()
    {
        VntPalette palette;
        // The order here differs from colorRows: enabled comes before disabled within each theme.
        // The buttonText row there starts with "#9d9d9d" for light disabled, which is second in
        // this list.
        QCOMPARE(palette.buttonTextColors(), QStringList({ "#000000", "#9d9d9d", "#ffffff", "#a6a6a6" }));
        QCOMPARE(palette.surveyPolygonInteriorColors(), QStringList({ "#008000", "#008000", "#008000", "#008000" }));
        QCOMPARE(palette.surveyPolygonTerrainCollisionColors(), QStringList({ "#ff0000", "#ff0000", "#ff0000", "#ff0000" }));
    }

    void themeSwitchSignalsEveryPaletteOnce()
    {
        ThemeGuard guard;
        // Fixes the starting theme before the spies exist, so the counts do not depend on which
        // theme was active before.
        VntPalette::setGlobalTheme(VntPalette::Light);
        VntPalette first;
        VntPalette second;
        QSignalSpy firstSpy(&first, &VntPalette::paletteChanged);
        QSignalSpy secondSpy(&second, &VntPalette::paletteChanged);

        // Setting the theme that is already active must not signal.
        VntPalette::setGlobalTheme(VntPalette::Light);
        QCOMPARE(firstSpy.count(), 0);

        VntPalette::setGlobalTheme(VntPalette::Dark);
        QCOMPARE(firstSpy.count(), 1);
        QCOMPARE(secondSpy.count(), 1);
        // The theme is static, but an instance reads it as well; the text colour shows that an
        // existing palette gives the new theme's values without being rebuilt.
        QCOMPARE(first.globalTheme(), VntPalette::Dark);
        QCOMPARE(first.text().name(), QStringLiteral("#ffffff"));
    }

    // A new palette starts in the enabled group. Unlike setGlobalTheme, setColorGroupEnabled
    // signals even when the value stays the same, and it reaches just the palette it was called
    // on.
    void colorGroupSignalsOnlyItsPalette()
    {
        VntPalette palette;
        VntPalette other;
        QSignalSpy spy(&palette, &VntPalette::paletteChanged);
        QSignalSpy otherSpy(&other, &VntPalette::paletteChanged);
        palette.setColorGroupEnabled(true);     // unchanged, still signalled
        QCOMPARE(spy.count(), 1);
        QCOMPARE(otherSpy.count(), 0);
    }

    // A write changes the shared entry of the current theme and group only,
    // for palettes made later too, and notifies every palette.
    void setterWritesSharedTable()
    {
        ThemeGuard guard;
        VntPalette::setGlobalTheme(VntPalette::Dark);
        VntPalette writer;
        VntPalette disabled;
        // Both palettes read "#222222" for the dark window at first, from separate entries, so a
        // write that leaked into the other group would show up below.
        disabled.setColorGroupEnabled(false);
        // Kept for the write-back at the end, since the changed entry would otherwise stay in the
        // shared table for later tests.
        const QColor oldWindow = writer.window();
        const QColor oldDisabled = disabled.window();
        QSignalSpy disabledSpy(&disabled, &VntPalette::paletteChanged);

        writer.setWindow(QColor("#123456"));
        // The disabled palette is notified although its own window colour did not change.
        QCOMPARE(disabledSpy.count(), 1);
        QCOMPARE(writer.window().name(), QStringLiteral("#123456"));
        QCOMPARE(disabled.window(), oldDisabled);
        {
            // Built after the write, it still reads the new colour, so the value lives in the
            // shared table and not in the writer.
            VntPalette later;
            QCOMPARE(later.window().name(), QStringLiteral("#123456"));
        }
        // The light entry must still hold its table value after the write made under the dark
        // theme.
        VntPalette::setGlobalTheme(VntPalette::Light);
        QCOMPARE(writer.window().name(), QStringLiteral("#ffffff"));

        // The setter writes to the current theme's entry, so dark has to be active again before
        // the old colour goes back. Under light, this would overwrite the light entry and leave
        // "#123456" in the dark one.
        VntPalette::setGlobalTheme(VntPalette::Dark);
        writer.setWindow(oldWindow);
    }

    // A receiver that destroys a palette later in the list: that palette is
    // skipped, not signalled after it is gone; one made during the walk is
    // not signalled by it.
    void notificationSkipsPalettesDestroyedDuringTheWalk()
    {
        ThemeGuard guard;
        VntPalette::setGlobalTheme(VntPalette::Light);
        // Created before doomed, so the walk reaches it first and its receiver runs while doomed
        // is still waiting for its turn.
        auto* first = new VntPalette;
        // QPointer turns null when the palette is deleted, which lets the test confirm the
        // deletion without touching freed memory.
        QPointer<VntPalette> doomed = new VntPalette;
        std::unique_ptr<VntPalette> madeDuringWalk;
        int doomedSignals = 0;
        connect(doomed.data(), &VntPalette::paletteChanged, this, [&doomedSignals]() { doomedSignals++; });
        // Deletes one palette and creates another from inside the notification, so the set of live
        // palettes changes while setGlobalTheme is still walking it.
        connect(first, &VntPalette::paletteChanged, this, [&]() {
            delete doomed.data();
            madeDuringWalk = std::make_unique<VntPalette>();
        });
        // Connected after the lambda, so it is called after it. A count of one shows that delivery
        // to first went on normally once the receiver had changed the set.
        QSignalSpy laterSpy(first, &VntPalette::paletteChanged);

        VntPalette::setGlobalTheme(VntPalette::Dark);
        QVERIFY(doomed.isNull());
        QCOMPARE(doomedSignals, 0);
        QCOMPARE(laterSpy.count(), 1);
        QVERIFY(madeDuringWalk);
        // Attached after the first walk has ended, so it counts just the next switch. That switch
        // must reach the palette, which shows it was registered properly although it was made in
        // the middle of a walk.
        QSignalSpy madeSpy(madeDuringWalk.get(), &VntPalette::paletteChanged);
        // Must go before the next switch. Otherwise its receiver would run again and replace
        // madeDuringWalk, destroying the palette that madeSpy is watching.
        delete first;
        VntPalette::setGlobalTheme(VntPalette::Light);
        QCOMPARE(madeSpy.count(), 1);
    }

    // The colour scheme setting drives the theme.
    void followsIndoorPaletteSetting()
    {
        ThemeGuard guard;
        Fact* indoor = vntApp()->toolbox()->settingsManager()->appSettings()->indoorPalette();
        // The setting is separate from the theme, so the guard does not cover it; its raw value is
        // saved here and written back at the end.
        const QVariant stored = indoor->rawValue();
        VntPalette palette;

        // Raw value 0 selects light and 1 selects dark. Starting from 0 makes the write of 1 below
        // a real change, whatever was stored before.
        indoor->setRawValue(0);
        QCOMPARE(VntPalette::globalTheme(), VntPalette::Light);
        // Created after the first write, so any signal from reaching light is left out and the
        // count covers the switch to dark alone.
        QSignalSpy spy(&palette, &VntPalette::paletteChanged);
        indoor->setRawValue(1);
        QCOMPARE(VntPalette::globalTheme(), VntPalette::Dark);
        QCOMPARE(spy.count(), 1);
        indoor->setRawValue(0);
        QCOMPARE(VntPalette::globalTheme(), VntPalette::Light);
        // This may switch the theme once more; the guard then restores the starting theme when the
        // test returns.
        indoor->setRawValue(stored);
    }

    // Map colours come as a text and outline pair with opposite shades: black on white by default,
    // white on black with light colours set. Comparing whole QColor values also covers the
    // outline's alpha of 192, which name() would leave out.
    void mapPalette()
    {
        VntMapPalette palette;
        QCOMPARE(palette.text(), QColor(0, 0, 0, 255));
        QCOMPARE(palette.textOutline(), QColor(255, 255, 255, 192));
        QSignalSpy spy(&palette, &VntMapPalette::paletteChanged);

        // False is already the default, and here an unchanged value does not signal, unlike
        // VntPalette's colour group.
        palette.setLightColors(false);
        QCOMPARE(spy.count(), 0);
        palette.setLightColors(true);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(palette.text(), QColor(255, 255, 255, 255));
        QCOMPARE(palette.textOutline(), QColor(0, 0, 0, 192));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it,
// where the full definition is visible.
VNT_TEST_APP_MAIN(PaletteTest)
#include "PaletteTest.moc"
