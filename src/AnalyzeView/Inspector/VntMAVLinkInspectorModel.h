#pragma once

#include "MavlinkTypes.h"

#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QPointer>
#include <QVector>
#include <QtCharts/QAbstractSeries>

class MAVLinkChartController;
class QmlObjectListModel;
class VntMAVLinkMessage;

// The MAVLink inspector's model: systems, their messages (one per message id
// and component id) and the messages' decoded fields. Fields are decoded only
// through the dialect's message information table. GUI thread only.

// One field of a message: its last decoded value and, while plotted on a
// chart, its points (at most 3000, kept as a ring once full).
class VntMAVLinkMessageField : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name       READ name       CONSTANT)
    Q_PROPERTY(QString label      READ label      CONSTANT)
    Q_PROPERTY(QString type       READ type       CONSTANT)
    Q_PROPERTY(QString value      READ value      NOTIFY valueChanged)
    Q_PROPERTY(bool    selectable READ selectable NOTIFY selectableChanged)
    Q_PROPERTY(int     chartIndex READ chartIndex CONSTANT)
    Q_PROPERTY(QtCharts::QAbstractSeries* series READ series NOTIFY seriesChanged)

public:
    static constexpr int maxPoints = 3000;

    VntMAVLinkMessageField(VntMAVLinkMessage* parent, const QString& name, const QString& type);

    QString name() const       { return _name; }
    QString label() const;
    QString type() const       { return _type; }
    QString value() const      { return _value; }
    bool    selectable() const { return _selectable; }
    int     chartIndex() const;
    QtCharts::QAbstractSeries* series() const { return _series.data(); }
    MAVLinkChartController*    chart() const  { return _chart; }
    VntMAVLinkMessage*         message() const { return _message; }
    double rangeMin() const { return _rangeMin; }
    double rangeMax() const { return _rangeMax; }
    const QVector<QPointF>& points() const { return _points; }
    int dataIndex() const { return _dataIndex; }

    // Stores a decoded value and, while plotted, its point at the current time.
    void updateValue(const QString& text, double number);
    // Hands the points, oldest first, to the series (more than one point
    // only): those in its chart's time window (and the one before it), thinned
    // to the smallest and largest per pixel column of the series' plot area
    // (see VntChartDecimator). A series not shown in a chart gets every
    // point of the window.
    void updateSeries();
    void setSelectable(bool selectable);

    // Attaching to and detaching from a chart (MAVLinkChartController only).
    void attach(MAVLinkChartController* chart, QtCharts::QAbstractSeries* series);
    void detach();

    // The points' x scale: milliseconds since the station started.
    static double now();

signals:
    void seriesChanged();
    void selectableChanged();
    void valueChanged();

private:
    void _updateRange();

    QString                    _type;
    QString                    _name;
    QString                    _value;
    bool                       _selectable = true;
    int                        _dataIndex  = 0;
    double                     _rangeMin   = 0;
    double                     _rangeMax   = 0;
    QPointer<QtCharts::QAbstractSeries> _series;  // made and owned by the QML chart
    VntMAVLinkMessage*         _message    = nullptr;
    MAVLinkChartController*    _chart      = nullptr;
    QVector<QPointF>           _points;
};

// One message id from one component of a system: its last packet, its count
// and smoothed rate, and its fields (decoded only while it is selected).
class VntMAVLinkMessage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32             id            READ id            CONSTANT)
    Q_PROPERTY(quint32             cid           READ cid           CONSTANT)
    Q_PROPERTY(QString             name          READ name          CONSTANT)
    Q_PROPERTY(qreal               messageHz     READ messageHz     NOTIFY freqChanged)
    Q_PROPERTY(quint64             count         READ count         NOTIFY countChanged)
    Q_PROPERTY(QmlObjectListModel* fields        READ fields        CONSTANT)
    Q_PROPERTY(bool                fieldSelected READ fieldSelected NOTIFY fieldSelectedChanged)
    Q_PROPERTY(bool                selected      READ selected      NOTIFY selectedChanged)

public:
    VntMAVLinkMessage(QObject* parent, const mavlink_message_t& message);
    ~VntMAVLinkMessage() override;

    quint32             id() const            { return _message.msgid; }
    quint32             cid() const           { return _message.compid; }
    QString             name() const          { return _name; }
    qreal               messageHz() const     { return _messageHz; }
    quint64             count() const         { return _count; }
    QmlObjectListModel* fields() const        { return _fields; }
    bool                fieldSelected() const { return _fieldSelected; }
    bool                selected() const      { return _selected; }
    const mavlink_message_t& packet() const   { return _message; }

    void update(const mavlink_message_t& message);
    void setSelected(bool selected);
    void refreshFieldSelected();
    // The once-a-second rate step.
    void updateFrequency();

signals:
    void countChanged();
    void freqChanged();
    void fieldSelectedChanged();
    void selectedChanged();

private:
    void _store(const mavlink_message_t& message);
    void _updateFields();

    QmlObjectListModel* _fields;
    QString             _name;
    qreal               _messageHz     = 0;
    quint64             _count         = 1;
    quint64             _lastCount     = 0;
    mavlink_message_t   _message;
    bool                _fieldSelected = false;
    bool                _selected      = false;
    int                 _lastSeq       = 0;
};

// One system id: the components heard and the messages, sorted by name.
class VntMAVLinkSystem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint8              id         READ id         CONSTANT)
    Q_PROPERTY(QmlObjectListModel* messages   READ messages   CONSTANT)
    Q_PROPERTY(QList<int>          compIDs    READ compIDs    NOTIFY compIDsChanged)
    Q_PROPERTY(QStringList         compIDsStr READ compIDsStr NOTIFY compIDsChanged)
    Q_PROPERTY(int                 selected   READ selected   WRITE setSelected NOTIFY selectedChanged)

public:
    VntMAVLinkSystem(QObject* parent, quint8 id);
    ~VntMAVLinkSystem() override;

    quint8              id() const         { return _id; }
    QmlObjectListModel* messages() const   { return _messages; }
    QList<int>          compIDs() const    { return _compIDs; }
    QStringList         compIDsStr() const { return _compIDsStr; }
    int                 selected() const   { return _selected; }

    void setSelected(int index);
    void append(VntMAVLinkMessage* message);
    VntMAVLinkMessage* findMessage(uint32_t id, uint8_t cid) const;
    // Detaches every plotted field from its chart, then deletes the messages.
    void clearMessages();

signals:
    void compIDsChanged();
    void selectedChanged();

private:
    quint8              _id;
    QList<int>          _compIDs;
    QStringList         _compIDsStr;
    QmlObjectListModel* _messages;
    int                 _selected = 0;
};
