#pragma once

#include "FactMetaData.h"
#include "FactPanelController.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class Fact;
class ParameterManager;
class QmlObjectListModel;

// The parameters of one group of a category, all of one component.
class ParameterEditorGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             name  MEMBER name  CONSTANT)
    Q_PROPERTY(QmlObjectListModel* facts MEMBER facts CONSTANT)

public:
    explicit ParameterEditorGroup(QObject* parent);

    int                 componentId = 0;
    QString             name;
    QmlObjectListModel* facts = nullptr;
};

// One category of parameters and its groups.
class ParameterEditorCategory : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             name   MEMBER name   CONSTANT)
    Q_PROPERTY(QmlObjectListModel* groups MEMBER groups CONSTANT)

public:
    explicit ParameterEditorCategory(QObject* parent);

    QString                              name;
    QmlObjectListModel*                  groups = nullptr;
    QMap<QString, ParameterEditorGroup*> mapGroupName2Group;
};

// One difference between a parameter file and the vehicle.
class ParameterEditorDiff : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int     componentId    MEMBER componentId    CONSTANT)
    Q_PROPERTY(QString name           MEMBER name           CONSTANT)
    Q_PROPERTY(QString fileValue      MEMBER fileValue      CONSTANT)
    Q_PROPERTY(QString vehicleValue   MEMBER vehicleValue   CONSTANT)
    Q_PROPERTY(bool    noVehicleValue MEMBER noVehicleValue CONSTANT)
    Q_PROPERTY(QString units          MEMBER units          CONSTANT)
    Q_PROPERTY(bool    load           READ load WRITE setLoad NOTIFY loadChanged)

public:
    explicit ParameterEditorDiff(QObject* parent) : QObject(parent) {}

    bool load() const { return _load; }
    void setLoad(bool load);

    int                       componentId = 0;
    QString                   name;
    FactMetaData::ValueType_t valueType = FactMetaData::valueTypeInt32;
    QString                   fileValue;      // as the vehicle's fact would show it, else the file's text
    QVariant                  fileValueVar;   // the file's raw value
    QString                   vehicleValue;   // empty without a vehicle value
    bool                      noVehicleValue = false;
    QString                   units;

signals:
    void loadChanged(bool load);

private:
    bool _load = true;
};

// The controller behind the parameter editor: the active vehicle's parameters
// by category and group, a search over names and descriptions, a modified-only
// filter, saving to a parameter file, comparing a file with the vehicle and
// sending the chosen differences, and asking the vehicle to reset or re-send
// its parameters. Lists are built at construction; parameters that arrive later
// are inserted in name order. Groups, categories and differences are children
// of the controller and never owned by QML. GUI thread only.
class ParameterEditorController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(QString             searchText             READ searchText             WRITE setSearchText             NOTIFY searchTextChanged)
    Q_PROPERTY(QmlObjectListModel* categories             READ categories             CONSTANT)
    Q_PROPERTY(QObject*            currentCategory        READ currentCategory        WRITE setCurrentCategory        NOTIFY currentCategoryChanged)
    Q_PROPERTY(QObject*            currentGroup           READ currentGroup           WRITE setCurrentGroup           NOTIFY currentGroupChanged)
    Q_PROPERTY(QmlObjectListModel* parameters             READ parameters             WRITE setParameters             NOTIFY parametersChanged)
    Q_PROPERTY(bool                showModifiedOnly       READ showModifiedOnly       WRITE setShowModifiedOnly       NOTIFY showModifiedOnlyChanged)
    Q_PROPERTY(bool                diffOtherVehicle       READ diffOtherVehicle       WRITE setDiffOtherVehicle       NOTIFY diffOtherVehicleChanged)
    Q_PROPERTY(bool                diffMultipleComponents READ diffMultipleComponents WRITE setDiffMultipleComponents NOTIFY diffMultipleComponentsChanged)
    Q_PROPERTY(QmlObjectListModel* diffList               READ diffList               CONSTANT)

public:
    explicit ParameterEditorController(QObject* parent = nullptr);

    // The default suffix of parameter files.
    static const char* const parameterFileExtension;

    // Names of the default component's parameters that contain searchText
    // (case-insensitive) in the name or in a description, sorted; all of them
    // for an empty text.
    Q_INVOKABLE QStringList searchParameters(const QString& searchText, bool searchInName = true, bool searchInDescriptions = true);

    // Writes every parameter to filename (".params" added when the name has
    // no dot), whole or not at all: a failed write (a full disk among others)
    // leaves an earlier file as it was and is shown with its reason.
    Q_INVOKABLE void saveToFile(const QString& filename);
    // saveToFile, handing back the message it shows on failure instead of
    // showing it. False without an active vehicle or a name (no message then).
    bool saveFile(const QString& filename, QString& errorMessage);
    // Fills diffList with the file's parameters that differ from the vehicle's.
    Q_INVOKABLE bool buildDiffFromFile(const QString& filename);
    Q_INVOKABLE void clearDiff();
    // Writes every difference whose load is set to the vehicle.
    Q_INVOKABLE void sendDiff();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void resetAllToDefaults();
    Q_INVOKABLE void resetAllToVehicleConfiguration();

    QString             searchText() const             { return _searchText; }
    QmlObjectListModel* categories() const             { return _categories; }
    QObject*            currentCategory() const        { return _currentCategory; }
    QObject*            currentGroup() const           { return _currentGroup; }
    QmlObjectListModel* parameters() const             { return _parameters; }
    bool                showModifiedOnly() const       { return _showModifiedOnly; }
    bool                diffOtherVehicle() const       { return _diffOtherVehicle; }
    bool                diffMultipleComponents() const { return _diffMultipleComponents; }
    QmlObjectListModel* diffList() const               { return _diffList; }

    void setSearchText(const QString& searchText);
    void setCurrentCategory(QObject* category);   // anything but a category becomes none
    void setCurrentGroup(QObject* group);         // anything but a group becomes none
    void setParameters(QmlObjectListModel* parameters);
    void setShowModifiedOnly(bool showModifiedOnly);
    void setDiffOtherVehicle(bool diffOtherVehicle);
    void setDiffMultipleComponents(bool diffMultipleComponents);

signals:
    void searchTextChanged(QString searchText);
    void currentCategoryChanged();
    void currentGroupChanged();
    void parametersChanged();
    void showModifiedOnlyChanged();
    void diffOtherVehicleChanged(bool diffOtherVehicle);
    void diffMultipleComponentsChanged(bool diffMultipleComponents);

private slots:
    void _currentCategoryChanged();
    void _currentGroupChanged();
    void _searchTextChanged();
    void _buildLists();
    void _buildListsForComponent(int compId);
    void _factAdded(int compId, Fact* fact);
    void _activeVehicleChanged(bool res);

private:
    // Takes the active vehicle and its parameter manager afresh; false without one.
    bool _takeActiveVehicle();
    // The category and group of fact, made when missing; with sorted, new ones
    // are inserted in name order, else appended.
    ParameterEditorGroup* _groupForFact(int compId, Fact* fact, bool sorted);
    static bool _matchesAllWords(Fact* fact, const QStringList& words);

    QPointer<ParameterManager> _parameterMgr;   // the vehicle may go while the page stays
    QString                  _searchText;
    ParameterEditorCategory* _currentCategory        = nullptr;
    ParameterEditorGroup*    _currentGroup           = nullptr;
    bool                     _showModifiedOnly       = false;
    bool                     _diffOtherVehicle       = false;
    bool                     _diffMultipleComponents = false;
    QmlObjectListModel*      _categories             = nullptr;
    QmlObjectListModel*      _diffList               = nullptr;
    QmlObjectListModel*      _searchResults          = nullptr;
    QmlObjectListModel*      _parameters             = nullptr;
    QMap<QString, ParameterEditorCategory*> _mapCategoryName2Category;
};
