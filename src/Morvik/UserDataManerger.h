#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkReply>
#include <QQuickItem>
#include <QSslError>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>

class MorvikAccountSettings;
class QNetworkAccessManager;
class TcpWorker;
class UserData;

// The station's account service: the login form's and registration form's
// profiles, the login to the vendor's account server (through TcpWorker,
// which lives on this object's own thread), the SMS verification code of a
// registration, and the remembered credentials.
//
// The object itself lives on the GUI thread; its thread only hosts the
// worker, and all traffic with the worker goes through queued signals.
// Secrets (the remembered password, the gateway's API password, the key
// filler) live in the credential store, never in the settings file, and are
// never logged.
class UserDataManerger : public QThread
{
    Q_OBJECT

public:
    Q_PROPERTY(bool        isLogin           READ isLogin           WRITE setIsLogin          NOTIFY isLoginChanged)
    Q_PROPERTY(bool        autoLogin         READ autoLogin         WRITE setAutoLogin        NOTIFY settingChanged)
    Q_PROPERTY(bool        remerberAccount   READ remerberAccount   WRITE setRemerberAccount  NOTIFY settingChanged)
    Q_PROPERTY(QString     verificationCode  READ verificationCode  WRITE setVerificationCode NOTIFY verificationCodeChanged)
    Q_PROPERTY(UserData*   currentUser       READ currentUser       CONSTANT)
    Q_PROPERTY(UserData*   loginUser         READ loginUser         CONSTANT)
    Q_PROPERTY(UserData*   registerUser      READ registerUser      CONSTANT)
    Q_PROPERTY(bool        socketIsConnected READ socketIsConnected NOTIFY connectedStatusChanged)
    Q_PROPERTY(QQuickItem* loginPage         READ loginPage         WRITE setLoginPage        NOTIFY loginPageChanged)

    static constexpr int retryIntervalMs      = 3000;
    static constexpr int codeLifetimeMs       = 5 * 60 * 1000;
    static constexpr int codeAllowedTries     = 3;

    explicit UserDataManerger(QObject* parent = nullptr);
    // Stops the thread; a login exchange in progress runs to its end first.
    ~UserDataManerger() override;

    // Takes the account settings, reads back the remembered choices and
    // credentials, starts the worker's thread and, with a server host set,
    // connects. Call once.
    void startService(MorvikAccountSettings* settings);

    bool       isLogin() const           { return _isLogin; }
    bool       autoLogin() const         { return _autoLogin; }
    bool       remerberAccount() const   { return _remerberAccount; }
    QString    verificationCode() const  { return _verificationCode; }
    UserData*  currentUser() const       { return _currentUser; }
    UserData*  loginUser() const         { return _loginUser; }
    UserData*  registerUser() const      { return _registerUser; }
    bool       socketIsConnected() const { return _socketIsConnected; }
    QQuickItem* loginPage() const        { return _loginPage; }

    void setIsLogin(bool value);
    void setAutoLogin(bool value);
    void setRemerberAccount(bool value);
    void setVerificationCode(const QString& value);
    void setLoginPage(QQuickItem* page);

    Q_INVOKABLE void sendVerifyCode();
    Q_INVOKABLE void userRegister();
    Q_INVOKABLE void loginOrLogoutNow();
    Q_INVOKABLE void cancelAccount() {}
    Q_INVOKABLE void findPassword() {}
    Q_INVOKABLE void changePassword() {}

    TcpWorker* worker() const { return _worker; }
    // The single-shot timer after whose expiry the service connects again.
    const QTimer* retryTimer() const { return &_retryTimer; }
    // Milliseconds of a monotonic clock for the code's lifetime (tests replace it).
    void setClock(std::function<qint64()> clock) { _clock = std::move(clock); }
    // The settings keys and the credential-store key of the remembered login.
    static QString settingsGroupName();
    static QString passwordStoreKey();

signals:
    void isLoginChanged();
    void settingChanged();
    void connectedStatusChanged();
    void verificationCodeChanged();
    void loginPageChanged();

    void showErrorMsg(QString msg);
    void showSuccesMsg(QString msg);
    void resetVerfiyCodeSend();

    void connectToHostByIpAddress(QHostAddress addr, ushort port);
    void connectToHostByNmae(QString name, ushort port);
    void writeDataToHost(QByteArray databuf);
    void readDataFromHost(qlonglong len);
    void loginNow(QString account, QString password);
    void loginOut();

public slots:
    void connectedStatusChangedslots(bool res);
    void loginStatusChanged(QString msg, bool res);
    void userDataChanged(QString changedObj);
    void writeResult(bool res) { Q_UNUSED(res) }
    void newDataArrive(QByteArray databuf, qlonglong byteRead) { Q_UNUSED(databuf) Q_UNUSED(byteRead) }
    void _requestFinished();
    void _requestError(QNetworkReply::NetworkError code);
    void _sslErrors(QList<QSslError> errors);

private:
    void _connectToAccountServer();
    void _readRememberedLogin();
    void _storeRememberedLogin();
    void _dropPendingCode();
    static bool _phoneNumberValid(const QString& phone);
    static bool _sameCode(const QString& typed, const QString& sent);

    bool        _isLogin           = false;
    bool        _autoLogin         = false;
    bool        _remerberAccount   = false;
    QString     _verificationCode;
    UserData*   _currentUser       = nullptr;
    UserData*   _loginUser         = nullptr;
    UserData*   _registerUser      = nullptr;
    bool        _socketIsConnected = false;
    // A login was asked of the worker and its answer is awaited.
    bool        _loginPending = false;
    QTimer      _retryTimer;
    QQuickItem* _loginPage         = nullptr;
    TcpWorker*  _worker            = nullptr;
    QNetworkAccessManager* _network = nullptr;

    MorvikAccountSettings* _settings = nullptr;
    bool        _autoLoginTried    = false;

    // The code sent by SMS and what it was sent for.
    QString     _sentCode;
    QString     _sentPhone;
    qint64      _sentAtMs          = 0;
    int         _wrongTries        = 0;
    QNetworkReply* _smsReply       = nullptr;
    std::function<qint64()> _clock;
};
