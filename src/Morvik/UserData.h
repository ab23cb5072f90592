/*
 * Holds one person's profile as Qt properties, so that C++ code and QML bindings work on the same
 * values. A write goes through a setter, which stores the value and emits userInfoChanged();
 * bindings then read the getters again. The writable properties share that one signal, so a change
 * to one field makes bindings on the others re-evaluate too. The licence level is a number whose
 * display text comes from a separate constant list.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// One user profile: account, password, personal data and pilot licence.
// Every property write stores the value and emits userInfoChanged(), also
// when the value does not change (the pages rebind on it). QML may create it
// as "UserData" in "Vantora.Controllers".
class UserData : public QObject
{
    Q_OBJECT

public:
    // Since the setters do not compare old and new values, a handler of userInfoChanged() that
    // writes one of these properties sets off the signal again and would call itself without end
    // unless it checks the value first.
    Q_PROPERTY(QString     account              READ account            WRITE setAccount            NOTIFY userInfoChanged)
    Q_PROPERTY(QString     key                  READ key                WRITE setKey                NOTIFY userInfoChanged)
    Q_PROPERTY(QString     iD                   READ iD                 WRITE setID                 NOTIFY userInfoChanged)
    Q_PROPERTY(QString     nameUser             READ nameUser           WRITE setNameUser           NOTIFY userInfoChanged)
    Q_PROPERTY(QString     phoneNumber          READ phoneNumber        WRITE setPhoneNumber        NOTIFY userInfoChanged)
    Q_PROPERTY(QString     email                READ email              WRITE setEmail              NOTIFY userInfoChanged)
    Q_PROPERTY(QString     age                  READ age                WRITE setAge                NOTIFY userInfoChanged)
    Q_PROPERTY(QString     gender               READ gender             WRITE setGender             NOTIFY userInfoChanged)
    Q_PROPERTY(QString     nameAddress          READ nameAddress        WRITE setNameAddress        NOTIFY userInfoChanged)
    Q_PROPERTY(QString     nameCompany          READ nameCompany        WRITE setNameCompany        NOTIFY userInfoChanged)
    Q_PROPERTY(QString     nameCountry          READ nameCountry        WRITE setNameCountry        NOTIFY userInfoChanged)
    Q_PROPERTY(QString     nameTeacher          READ nameTeacher        WRITE setNameTeacher        NOTIFY userInfoChanged)
    Q_PROPERTY(int         pilotLicenseLevel    READ pilotLicenseLevel  WRITE setPilotLicenseLevel  NOTIFY userInfoChanged)
    Q_PROPERTY(int         pilotLicenseType     READ pilotLicenseType   WRITE setPilotLicenseType   NOTIFY userInfoChanged)
    Q_PROPERTY(int         workCategory         READ workCategory       WRITE setWorkCategory       NOTIFY userInfoChanged)
    Q_PROPERTY(QStringList pilotLicenseLevelList READ pilotLicenseLevelList CONSTANT)

    enum pilotLicenseLevelEnum {
        // The numbers double as positions in pilotLicenseLevelList(): level 2 is its third entry,
        // the instructor. A new level needs an entry at the matching place there.
        pilot      = 0,
        captain    = 1,
        instructor = 2,
    };
    // Registers the enum with Qt's meta-object system, so its names can be looked up at run time.
    Q_ENUM(pilotLicenseLevelEnum)

    explicit UserData(QObject* parent = nullptr);

    // The getters return copies, so a caller's string does not change with a later write. The
    // class has no lock of its own: a caller that reads while another thread may write must
    // provide one.
    QString account() const       { return _account; }
    QString key() const           { return _key; }
    QString iD() const            { return _iD; }
    QString nameUser() const      { return _nameUser; }
    QString phoneNumber() const   { return _phoneNumber; }
    QString email() const         { return _email; }
    QString age() const           { return _age; }
    QString gender() const        { return _gender; }
    QString nameAddress() const   { return _nameAddress; }
    QString nameCompany() const   { return _nameCompany; }
    QString nameCountry() const   { return _nameCountry; }
    QString nameTeacher() const   { return _nameTeacher; }
    int     pilotLicenseLevel() const { return _pilotLicenseLevel; }
    int     pilotLicenseType() const  { return _pilotLicenseType; }
    int     workCategory() const      { return _workCategory; }
    QStringList pilotLicenseLevelList() const;

    void setAccount(const QString& value);
    void setKey(const QString& value);
    void setID(const QString& value);
    void setNameUser(const QString& value);
    void setPhoneNumber(const QString& value);
    void setEmail(const QString& value);
    void setAge(const QString& value);
    void setGender(const QString& value);
    void setNameAddress(const QString& value);
    void setNameCompany(const QString& value);
    void setNameCountry(const QString& value);
    void setNameTeacher(const QString& value);
    // Takes a plain int and checks no range: a value outside 0 to 2 is stored as it is and has no
    // text in the level list.
    void setPilotLicenseLevel(int value);
    void setPilotLicenseType(int value);
    void setWorkCategory(int value);

    // Empties every field but iD (levels back to their first choices) and
    // notifies once.
    Q_INVOKABLE void resetUserDataAll();

signals:
    // Carries no argument, so a receiver cannot tell which field was written and has to read again
    // those it needs.
    void userInfoChanged();

private:
    QString _account;
    QString _key;
    // Changed by setID() alone; it survives resetUserDataAll().
    QString _iD;
    QString _nameUser;
    QString _phoneNumber;
    QString _email;
    QString _age;
    QString _gender;
    QString _nameAddress;
    QString _nameCompany;
    QString _nameCountry;
    QString _nameTeacher;
    // A new profile starts with the same choices that resetUserDataAll() restores.
    int     _pilotLicenseLevel = pilot;
    int     _pilotLicenseType  = 1;
    int     _workCategory      = 1;
};
