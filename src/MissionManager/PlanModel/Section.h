#pragma once

#include <QList>
#include <QObject>

class MissionItem;
class PlanMasterController;
class QmlObjectListModel;

// An optional block of settings of one plan item that expands into mission
// items next to the item's own, and recognises those items again in a mission
// read back from a vehicle or a file.
//
// GUI thread only.
class Section : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool available         READ available         WRITE setAvailable NOTIFY availableChanged)
    Q_PROPERTY(bool settingsSpecified READ settingsSpecified                    NOTIFY settingsSpecifiedChanged)
    Q_PROPERTY(bool dirty             READ dirty             WRITE setDirty     NOTIFY dirtyChanged)

public:
    Section(PlanMasterController* masterController, QObject* parent = nullptr)
        : QObject(parent), _masterController(masterController) {}

    PlanMasterController* masterController() const { return _masterController; }

    virtual bool available() const = 0;
    virtual bool settingsSpecified() const = 0;
    virtual bool dirty() const = 0;
    virtual void setAvailable(bool available) = 0;
    virtual void setDirty(bool dirty) = 0;
    // Folds the plain items this section would have written, found around
    // scanIndex, back into the section: they leave visualItems (deleted later).
    // The caller learns what was taken from the list's count.
    virtual bool scanForSection(QmlObjectListModel* visualItems, int scanIndex) = 0;
    // Appends the section's wire items numbered from seqNum, which moves on.
    virtual void appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum) = 0;
    // How many wire items appendSectionItems gives.
    virtual int  itemCount() const = 0;

signals:
    void availableChanged(bool available);
    void settingsSpecifiedChanged(bool settingsSpecified);
    void dirtyChanged(bool dirty);
    void itemCountChanged(int itemCount);

protected:
    PlanMasterController* _masterController;
};
