/*
 * Presents the RC mode-switch setup to QML as properties grouped by signal: rows, channel indices,
 * live values, thresholds, visibility and selection. Channel indices and thresholds are looked up
 * in the vehicle parameters on each read, while rows, visibility and selection flags are cached
 * members that the private recalculation methods refresh. Properties marked CONSTANT are filled
 * during construction, before QML can bind to them. Assist and auto share the main switch with
 * manual, so their index and live value come from the manual getters.
 */
#pragma once

#include "FactPanelController.h"

#include <QStringList>
#include <QVector>

// Multi-channel flight-mode selection: a main mode switch ("RC_MAP_MODE_SW")
// with manual, assist and auto positions and separate switches for acro,
// position control, loiter, return and offboard, each triggered past its
// threshold. Validates the mapping once, follows live which mode the switches
// select, edits channels and thresholds, orders the page's panels and can
// generate evenly spaced thresholds. All parameters are the default
// component's. GUI thread only.
class PX4AdvancedFlightModesController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(bool        validConfiguration  MEMBER _validConfiguration  CONSTANT)
    Q_PROPERTY(QString     configurationErrors MEMBER _configurationErrors CONSTANT)
    Q_PROPERTY(int         channelCount        MEMBER _channelCount        CONSTANT)
    Q_PROPERTY(bool        fixedWing           MEMBER _fixedWing           CONSTANT)
    Q_PROPERTY(QString     reservedChannels    MEMBER _reservedChannels    CONSTANT)
    Q_PROPERTY(QStringList channelListModel    MEMBER _channelListModel    CONSTANT)

    Q_PROPERTY(int assistModeRow   READ assistModeRow   WRITE setAssistModeRow   NOTIFY modeRowsChanged)
    Q_PROPERTY(int autoModeRow     READ autoModeRow     WRITE setAutoModeRow     NOTIFY modeRowsChanged)
    Q_PROPERTY(int acroModeRow     READ acroModeRow     WRITE setAcroModeRow     NOTIFY modeRowsChanged)
    Q_PROPERTY(int altCtlModeRow   READ altCtlModeRow   WRITE setAltCtlModeRow   NOTIFY modeRowsChanged)
    Q_PROPERTY(int posCtlModeRow   READ posCtlModeRow   WRITE setPosCtlModeRow   NOTIFY modeRowsChanged)
    Q_PROPERTY(int loiterModeRow   READ loiterModeRow   WRITE setLoiterModeRow   NOTIFY modeRowsChanged)
    Q_PROPERTY(int missionModeRow  READ missionModeRow  WRITE setMissionModeRow  NOTIFY modeRowsChanged)
    Q_PROPERTY(int returnModeRow   READ returnModeRow   WRITE setReturnModeRow   NOTIFY modeRowsChanged)
    Q_PROPERTY(int offboardModeRow READ offboardModeRow WRITE setOffboardModeRow NOTIFY modeRowsChanged)

    Q_PROPERTY(int manualModeChannelIndex   READ manualModeChannelIndex   WRITE setManualModeChannelIndex   NOTIFY channelIndicesChanged)
    Q_PROPERTY(int assistModeChannelIndex   READ manualModeChannelIndex   NOTIFY channelIndicesChanged)
    Q_PROPERTY(int autoModeChannelIndex     READ manualModeChannelIndex   NOTIFY channelIndicesChanged)
    Q_PROPERTY(int acroModeChannelIndex     READ acroModeChannelIndex     WRITE setAcroModeChannelIndex     NOTIFY channelIndicesChanged)
    Q_PROPERTY(int altCtlModeChannelIndex   READ altCtlModeChannelIndex   NOTIFY channelIndicesChanged)
    Q_PROPERTY(int posCtlModeChannelIndex   READ posCtlModeChannelIndex   WRITE setPosCtlModeChannelIndex   NOTIFY channelIndicesChanged)
    Q_PROPERTY(int loiterModeChannelIndex   READ loiterModeChannelIndex   WRITE setLoiterModeChannelIndex   NOTIFY channelIndicesChanged)
    Q_PROPERTY(int missionModeChannelIndex  READ missionModeChannelIndex  NOTIFY channelIndicesChanged)
    Q_PROPERTY(int returnModeChannelIndex   READ returnModeChannelIndex   WRITE setReturnModeChannelIndex   NOTIFY channelIndicesChanged)
    Q_PROPERTY(int offboardModeChannelIndex READ offboardModeChannelIndex WRITE setOffboardModeChannelIndex NOTIFY channelIndicesChanged)

    Q_PROPERTY(double manualModeRcValue   READ manualModeRcValue   NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double assistModeRcValue   READ manualModeRcValue   NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double autoModeRcValue     READ manualModeRcValue   NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double acroModeRcValue     READ acroModeRcValue     NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double altCtlModeRcValue   READ altCtlModeRcValue   NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double posCtlModeRcValue   READ posCtlModeRcValue   NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double loiterModeRcValue   READ loiterModeRcValue   NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double missionModeRcValue  READ missionModeRcValue  NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double returnModeRcValue   READ returnModeRcValue   NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double offboardModeRcValue READ offboardModeRcValue NOTIFY switchLiveRangeChanged)

    Q_PROPERTY(double manualModeThreshold   READ manualModeThreshold   NOTIFY thresholdsChanged)
    Q_PROPERTY(double assistModeThreshold   READ assistModeThreshold   WRITE setAssistModeThreshold   NOTIFY thresholdsChanged)
    Q_PROPERTY(double autoModeThreshold     READ autoModeThreshold     WRITE setAutoModeThreshold     NOTIFY thresholdsChanged)
    Q_PROPERTY(double acroModeThreshold     READ acroModeThreshold     WRITE setAcroModeThreshold     NOTIFY thresholdsChanged)
    Q_PROPERTY(double altCtlModeThreshold   READ altCtlModeThreshold   WRITE setAltCtlModeThreshold   NOTIFY thresholdsChanged)
    Q_PROPERTY(double posCtlModeThreshold   READ posCtlModeThreshold   WRITE setPosCtlModeThreshold   NOTIFY thresholdsChanged)
    Q_PROPERTY(double loiterModeThreshold   READ loiterModeThreshold   WRITE setLoiterModeThreshold   NOTIFY thresholdsChanged)
    Q_PROPERTY(double missionModeThreshold  READ missionModeThreshold  WRITE setMissionModeThreshold  NOTIFY thresholdsChanged)
    Q_PROPERTY(double returnModeThreshold   READ returnModeThreshold   WRITE setReturnModeThreshold   NOTIFY thresholdsChanged)
    Q_PROPERTY(double offboardModeThreshold READ offboardModeThreshold WRITE setOffboardModeThreshold NOTIFY thresholdsChanged)

    Q_PROPERTY(bool assistModeVisible MEMBER _assistModeVisible NOTIFY modesVisibleChanged)
    Q_PROPERTY(bool autoModeVisible   MEMBER _autoModeVisible   NOTIFY modesVisibleChanged)

    Q_PROPERTY(bool manualModeSelected   MEMBER _manualModeSelected   NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool assistModeSelected   MEMBER _assistModeSelected   NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool autoModeSelected     MEMBER _autoModeSelected     NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool acroModeSelected     MEMBER _acroModeSelected     NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool altCtlModeSelected   MEMBER _altCtlModeSelected   NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool posCtlModeSelected   MEMBER _posCtlModeSelected   NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool missionModeSelected  MEMBER _missionModeSelected  NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool loiterModeSelected   MEMBER _loiterModeSelected   NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool returnModeSelected   MEMBER _returnModeSelected   NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool offboardModeSelected MEMBER _offboardModeSelected NOTIFY modesSelectedChanged)

public:
    // Sizes the calibration and live-value arrays and bounds the RC1 to RC18 parameter names that
    // _init() builds, so raising it requires parameters for the added channels.
    static constexpr int maxChannels = 18;

    explicit PX4AdvancedFlightModesController(QObject* parent = nullptr);

    // Overwrites all seven thresholds, including ones set by hand, and works from the channels
    // mapped at that moment, so assign the channels before calling it.
    Q_INVOKABLE void generateThresholds();

    // These values are settled in the constructor. Editing a channel later does not run the
    // validation again or rebuild the list.
    bool        validConfiguration() const  { return _validConfiguration; }
    QString     configurationErrors() const { return _configurationErrors; }
    int         channelCount() const        { return _channelCount; }
    QString     reservedChannels() const    { return _reservedChannels; }
    QStringList channelListModel() const    { return _channelListModel; }

    // Rows are zero-based positions among the nine mode panels. Manual has none, as it does not
    // take part in the ordering.
    int assistModeRow() const   { return _rows[RowAssist]; }
    int autoModeRow() const     { return _rows[RowAuto]; }
    int acroModeRow() const     { return _rows[RowAcro]; }
    int altCtlModeRow() const   { return _rows[RowAltCtl]; }
    int posCtlModeRow() const   { return _rows[RowPosCtl]; }
    int loiterModeRow() const   { return _rows[RowLoiter]; }
    int missionModeRow() const  { return _rows[RowMission]; }
    int returnModeRow() const   { return _rows[RowReturn]; }
    int offboardModeRow() const { return _rows[RowOffboard]; }
    // A row written here lasts until the next channel change, when _recalcModeRows() assigns all
    // nine afresh.
    void setAssistModeRow(int row)   { _setRow(RowAssist, row); }
    void setAutoModeRow(int row)     { _setRow(RowAuto, row); }
    void setAcroModeRow(int row)     { _setRow(RowAcro, row); }
    void setAltCtlModeRow(int row)   { _setRow(RowAltCtl, row); }
    void setPosCtlModeRow(int row)   { _setRow(RowPosCtl, row); }
    void setLoiterModeRow(int row)   { _setRow(RowLoiter, row); }
    void setMissionModeRow(int row)  { _setRow(RowMission, row); }
    void setReturnModeRow(int row)   { _setRow(RowReturn, row); }
    void setOffboardModeRow(int row) { _setRow(RowOffboard, row); }

    // An index refers to channelListModel and is not a channel number; -1 means the mapped channel
    // is not in that list. The parameter names are spelled out because the constants for them are
    // local to the .cpp file and must stay identical to these.
    int manualModeChannelIndex()   { return _channelIndex(QStringLiteral("RC_MAP_MODE_SW")); }
    int acroModeChannelIndex()     { return _channelIndex(QStringLiteral("RC_MAP_ACRO_SW")); }
    int altCtlModeChannelIndex();
    int posCtlModeChannelIndex()   { return _channelIndex(QStringLiteral("RC_MAP_POSCTL_SW")); }
    int loiterModeChannelIndex()   { return _channelIndex(QStringLiteral("RC_MAP_LOITER_SW")); }
    // Mission is the auto position with loiter not engaged, so it follows the loiter switch if one
    // is assigned and the main switch otherwise.
    int missionModeChannelIndex();
    int returnModeChannelIndex()   { return _channelIndex(QStringLiteral("RC_MAP_RETURN_SW")); }
    int offboardModeChannelIndex() { return _channelIndex(QStringLiteral("RC_MAP_OFFB_SW")); }
    // These setters take an index into channelListModel, where 0 disables the switch. An index
    // outside the list changes nothing and emits nothing. Disabling the main switch leaves no mode
    // selected.
    void setManualModeChannelIndex(int index);
    void setAcroModeChannelIndex(int index);
    void setPosCtlModeChannelIndex(int index);
    void setLoiterModeChannelIndex(int index);
    void setReturnModeChannelIndex(int index);
    void setOffboardModeChannelIndex(int index);

    // Live values run from 0 to 1 with reversal already applied, on the same scale as the
    // thresholds, so the two can be drawn against each other. An unassigned switch reads 0.
    double manualModeRcValue()   { return _liveValueOf(QStringLiteral("RC_MAP_MODE_SW")); }
    double acroModeRcValue()     { return _liveValueOf(QStringLiteral("RC_MAP_ACRO_SW")); }
    double altCtlModeRcValue();
    double posCtlModeRcValue()   { return _liveValueOf(QStringLiteral("RC_MAP_POSCTL_SW")); }
    double loiterModeRcValue()   { return _liveValueOf(QStringLiteral("RC_MAP_LOITER_SW")); }
    double missionModeRcValue();
    double returnModeRcValue()   { return _liveValueOf(QStringLiteral("RC_MAP_RETURN_SW")); }
    double offboardModeRcValue() { return _liveValueOf(QStringLiteral("RC_MAP_OFFB_SW")); }

    // Manual is what remains when the main switch is below every other threshold, so it begins at
    // the bottom of the range and has no parameter.
    double manualModeThreshold() const { return 0.0; }
    double assistModeThreshold()   { return _value(QStringLiteral("RC_ASSIST_TH")); }
    double autoModeThreshold()     { return _value(QStringLiteral("RC_AUTO_TH")); }
    double acroModeThreshold()     { return _value(QStringLiteral("RC_ACRO_TH")); }
    // With position control on its own channel, altitude control is the low end of that switch and
    // starts at 0. Otherwise it is entered where assist begins: an RC_ASSIST_TH of 0.25 is then
    // returned as 0.25.
    double altCtlModeThreshold()   { return _assistModeVisible ? 0.0 : _value(QStringLiteral("RC_ASSIST_TH")); }
    double posCtlModeThreshold()   { return _value(QStringLiteral("RC_POSCTL_TH")); }
    double loiterModeThreshold()   { return _value(QStringLiteral("RC_LOITER_TH")); }
    // The same rule for mission: 0 when loiter has its own channel, else the point on the main
    // switch where auto begins.
    double missionModeThreshold()  { return _autoModeVisible ? 0.0 : _value(QStringLiteral("RC_AUTO_TH")); }
    double returnModeThreshold()   { return _value(QStringLiteral("RC_RETURN_TH")); }
    double offboardModeThreshold() { return _value(QStringLiteral("RC_OFFB_TH")); }
    void setAssistModeThreshold(double t)   { _setThreshold(QStringLiteral("RC_ASSIST_TH"), t); }
    void setAutoModeThreshold(double t)     { _setThreshold(QStringLiteral("RC_AUTO_TH"), t); }
    void setAcroModeThreshold(double t)     { _setThreshold(QStringLiteral("RC_ACRO_TH"), t); }
    // Altitude control and assist share one parameter, so setting either moves both.
    void setAltCtlModeThreshold(double t)   { _setThreshold(QStringLiteral("RC_ASSIST_TH"), t); }
    void setPosCtlModeThreshold(double t)   { _setThreshold(QStringLiteral("RC_POSCTL_TH"), t); }
    void setLoiterModeThreshold(double t)   { _setThreshold(QStringLiteral("RC_LOITER_TH"), t); }
    // Writes the auto threshold, because mission has no parameter of its own.
    void setMissionModeThreshold(double t)  { _setThreshold(QStringLiteral("RC_AUTO_TH"), t); }
    void setReturnModeThreshold(double t)   { _setThreshold(QStringLiteral("RC_RETURN_TH"), t); }
    void setOffboardModeThreshold(double t) { _setThreshold(QStringLiteral("RC_OFFB_TH"), t); }

    // The ten selection flags in the order manual, assist, auto, acro,
    // altitude control, position control, mission, loiter, return, offboard.
    QVector<bool> selectedModes() const;

signals:
    // Emitted after every full reordering, and by a single row setter only when its value really
    // changes.
    void modeRowsChanged();
    void channelIndicesChanged();
    // Follows every RC update, even if no channel moved, so handlers should stay cheap.
    void switchLiveRangeChanged();
    void thresholdsChanged();
    void modesVisibleChanged();
    // Sent after each recalculation whether or not a flag differs; compare selectedModes() with an
    // earlier result to detect a real change.
    void modesSelectedChanged();

public slots:
    // The array size in the parameter is not enforced by the language, which passes a pointer. The
    // sender must supply at least channelCount values, or 18 if the count is larger, since entries
    // past 18 are not read.
    void _rcChannelsChanged(int channelCount, int pwmValues[maxChannels]);

private:
    // Values index _rows and say nothing about display order. RowCount gives the array its size
    // and has to stay last.
    enum Row { RowAssist, RowAuto, RowAcro, RowAltCtl, RowPosCtl, RowLoiter, RowMission, RowReturn, RowOffboard, RowCount };

    // Must run before _validate(), which relies on the channel count set here.
    void   _init();
    // Collects every problem as a line of text instead of stopping at the first, so the user can
    // correct them all together.
    void   _validate();
    void   _recalcModeRows();
    void   _recalcModeSelections();
    // Skipping equal values keeps a QML binding that writes back the row it has just read from
    // signalling forever.
    void   _setRow(Row row, int value);
    int    _channelIndex(const QString& parameter);
    double _liveValueOf(const QString& parameter);
    double _value(const QString& parameter);
    // Parameters pass through double; channel numbers and pulse widths are small whole numbers, so
    // the conversion back to int loses nothing.
    int    _intValue(const QString& parameter) { return static_cast<int>(_value(parameter)); }
    void   _setValue(const QString& parameter, const QVariant& value);
    // Stores the threshold, then re-evaluates the selected modes, so moving a threshold across the
    // current switch position changes the mode shown without waiting for RC data.
    void   _setThreshold(const QString& parameter, double threshold);
    // The list's channel at index into "parameter"; false for an index outside the list.
    bool   _setChannelFromIndex(const QString& parameter, int index);

    // Starts false so that a controller whose parameters are missing reports an invalid setup;
    // only _validate() raises it.
    bool        _validConfiguration = false;
    QString     _configurationErrors;
    int         _channelCount = maxChannels;
    bool        _fixedWing = false;
    // Comma-separated channel numbers taken by stick functions, in the order of the stick
    // parameters, for example "3, 4, 2, 1". A channel used by two functions appears twice.
    QString     _reservedChannels;
    QStringList _channelListModel;
    // Channel number for each entry of _channelListModel. The two must keep equal length and
    // order, since the setters convert an index through this list.
    QList<int>  _channelListModelChannel;

    // Calibration snapshot taken by _init(); element i belongs to channel i + 1, as in the two
    // arrays after it.
    int    _rcMin[maxChannels] = {};
    int    _rcMax[maxChannels] = {};
    bool   _rcRev[maxChannels] = {};
    // Last scaled reading per channel. It stays 0 until the first update and holds its value while
    // a channel has no reading.
    double _rcValue[maxChannels] = {};

    // Indexed by Row. A recalculation leaves the numbers 0 to 8 here, each used once; single row
    // setters store what they are given and do not keep that uniqueness.
    int  _rows[RowCount] = {};
    // True while position control, or loiter for the flag below, sits on a channel separate from
    // the main switch.
    bool _assistModeVisible = false;
    bool _autoModeVisible   = false;

    // Written only by _recalcModeSelections(). Manual, acro, return and offboard stand alone,
    // while assist comes with altitude or position control, and auto with mission or loiter.
    bool _manualModeSelected   = false;
    bool _assistModeSelected   = false;
    bool _autoModeSelected     = false;
    bool _acroModeSelected     = false;
    bool _altCtlModeSelected   = false;
    bool _posCtlModeSelected   = false;
    bool _missionModeSelected  = false;
    bool _loiterModeSelected   = false;
    bool _returnModeSelected   = false;
    bool _offboardModeSelected = false;
};
