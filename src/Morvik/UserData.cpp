/*
 * Stores a user profile's fields and announces changes through one shared signal. The setters come
 * from a macro, so they behave alike: store the value, then notify, without comparing or checking
 * it. The reset goes round them and writes the members itself.
 */
#include "UserData.h"

UserData::UserData(QObject* parent)
    : QObject(parent)
{
}

QStringList UserData::pilotLicenseLevelList() const
{
    // The position in the list is the level's number in pilotLicenseLevelEnum, so both must keep
    // the same order. The texts are translated at the time of the call.
    return { tr("pilot"), tr("captain"), tr("instructor") };
}

#define USERDATA_SETTER(SETTER, MEMBER, TYPE)   \
    void UserData::SETTER(TYPE value)           \
    {                                           \
        MEMBER = value;                         \
        emit userInfoChanged();                 \
    }

USERDATA_SETTER(setAccount,           _account,           const QString&)
USERDATA_SETTER(setKey,               _key,               const QString&)
USERDATA_SETTER(setID,                _iD,                const QString&)
USERDATA_SETTER(setNameUser,          _nameUser,          const QString&)
USERDATA_SETTER(setPhoneNumber,       _phoneNumber,       const QString&)
USERDATA_SETTER(setEmail,             _email,             const QString&)
USERDATA_SETTER(setAge,               _age,               const QString&)
USERDATA_SETTER(setGender,            _gender,            const QString&)
USERDATA_SETTER(setNameAddress,       _nameAddress,       const QString&)
USERDATA_SETTER(setNameCompany,       _nameCompany,       const QString&)
USERDATA_SETTER(setNameCountry,       _nameCountry,       const QString&)
USERDATA_SETTER(setNameTeacher,       _nameTeacher,       const QString&)
USERDATA_SETTER(setPilotLicenseLevel, _pilotLicenseLevel, int)
USERDATA_SETTER(setPilotLicenseType,  _pilotLicenseType,  int)
USERDATA_SETTER(setWorkCategory,      _workCategory,      int)

#undef USERDATA_SETTER

void UserData::resetUserDataAll()
{
    // Assigned directly, because going through the setters would emit the signal 14 times, with
    // the profile half emptied in between.
    _account.clear();
    _key.clear();
    _nameUser.clear();
    _phoneNumber.clear();
    _email.clear();
    _age.clear();
    _gender.clear();
    _nameAddress.clear();
    _nameCompany.clear();
    _nameCountry.clear();
    _nameTeacher.clear();
    // These three values repeat the member initialisers in the header; change them together.
    _pilotLicenseLevel = pilot;
    _pilotLicenseType  = 1;
    _workCategory      = 1;
    emit userInfoChanged();
}
