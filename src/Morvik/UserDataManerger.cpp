/*
 * Keeps a login to the account server going and checks the SMS code of a registration. Requests
 * leave as signals queued to the worker, and its answers return as queued signals, so the state
 * here changes on the thread this object lives in and not on the one it runs. startService reads
 * the remembered login, starts the thread and connects; the first successful connection may
 * trigger the automatic login, and loginStatusChanged then stores or resets the credentials. On
 * the SMS side sendVerifyCode records a pending code, _requestFinished keeps or drops it by the
 * gateway's answer, and userRegister checks the typed code against it.
 */
#include "UserDataManerger.h"

#include "MorvikAccountSettings.h"
#include "TcpWorker.h"
#include "UserData.h"
#include "VntCredentialStore.h"
#include "VntLoggingCategory.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSettings>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

VNT_LOGGING_CATEGORY(UserDataManergerLog, "UserDataManergerLog")

namespace {

// These names are the stored format of the remembered login: changing one makes existing
// installations lose that value. The password's name is also the last part of its credential store
// key.
const char* const autoLoginAccountKey  = "AutoLoginAccount";
const char* const autoLoginPasswordKey = "AutoLoginPassword";
const char* const autoLoginChoiceKey   = "AutoLogin";
const char* const smsPath              = "/webservice/sms.php";

// The clock starts at the first call, so a value means something only as a difference between two
// calls. Changes to the system time do not move it, which keeps a code's age right.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    return clock.elapsed();
}

}

// The profiles and the network manager are children of this object and go with it. The worker is
// created without a parent because Qt refuses to move an object that has one to another thread.
UserDataManerger::UserDataManerger(QObject* parent)
    : QThread(parent)
    , _currentUser(new UserData(this))
    , _loginUser(new UserData(this))
    , _registerUser(new UserData(this))
    , _worker(new TcpWorker())
    , _network(new QNetworkAccessManager(this))
    , _clock(&monotonicMs)
{
    setObjectName(QStringLiteral("UserDataManerger"));
    _retryTimer.setSingleShot(true);
    _retryTimer.setInterval(retryIntervalMs);
    connect(&_retryTimer, &QTimer::timeout, this, &UserDataManerger::_connectToAccountServer);

    // From here on the worker's queued slots run in the event loop of this thread, so requests
    // posted before start() wait until the loop runs.
    _worker->moveToThread(this);
    // finished is emitted on the ending thread, and Qt still carries out deferred deletions there,
    // so the worker goes without an event loop of its own afterwards.
    connect(this, &QThread::finished, _worker, &QObject::deleteLater);

    connect(this, &UserDataManerger::connectToHostByIpAddress, _worker, &TcpWorker::connectToHostByIpAddress, Qt::QueuedConnection);
    connect(this, &UserDataManerger::connectToHostByNmae,      _worker, &TcpWorker::connectToHostByNmae,      Qt::QueuedConnection);
    connect(this, &UserDataManerger::writeDataToHost,          _worker, &TcpWorker::writeDataToHost,          Qt::QueuedConnection);
    connect(this, &UserDataManerger::readDataFromHost,         _worker, &TcpWorker::readDataFromHost,         Qt::QueuedConnection);
    connect(this, &UserDataManerger::loginNow,                 _worker, &TcpWorker::loginNow,                 Qt::QueuedConnection);
    connect(this, &UserDataManerger::loginOut,                 _worker, &TcpWorker::loginOut,                 Qt::QueuedConnection);

    // A QThread object belongs to the thread that created it, so these queued answers run there
    // and may touch the profiles and the page without locking.
    connect(_worker, &TcpWorker::connectedStatusChanged, this, &UserDataManerger::connectedStatusChangedslots, Qt::QueuedConnection);
    connect(_worker, &TcpWorker::writeResult,            this, &UserDataManerger::writeResult,                 Qt::QueuedConnection);
    connect(_worker, &TcpWorker::newDataArrive,          this, &UserDataManerger::newDataArrive,               Qt::QueuedConnection);
    connect(_worker, &TcpWorker::loginStatusChanged,     this, &UserDataManerger::loginStatusChanged,          Qt::QueuedConnection);
    connect(_worker, &TcpWorker::userDataChanged,        this, &UserDataManerger::userDataChanged,             Qt::QueuedConnection);
}

UserDataManerger::~UserDataManerger()
{
    _retryTimer.stop();
    // There are three cases: a running thread is stopped and deletes the worker itself, a finished
    // one has already done so, and one that was never started leaves the deletion to this
    // destructor. wait() blocks until the slot the worker is in has returned.
    if (isRunning()) {
        // The worker is deleted on its own thread as the thread finishes.
        quit();
        wait();
    } else if (!isFinished()) {
        delete _worker;   // never started: no thread owns it yet
    }
    _worker = nullptr;
}

QString UserDataManerger::settingsGroupName()
{
    return QStringLiteral("loginSetting");
}

// Gives "loginSetting/AutoLoginPassword". Reading, storing and removing all build the key here, so
// they cannot drift apart.
QString UserDataManerger::passwordStoreKey()
{
    return settingsGroupName() + QLatin1Char('/') + QLatin1String(autoLoginPasswordKey);
}

// The order matters: _connectToAccountServer does nothing while _settings is null, and the
// remembered account and key must be in _loginUser before the first connection report looks at
// them for the automatic login.
void UserDataManerger::startService(MorvikAccountSettings* settings)
{
    _settings = settings;
    _readRememberedLogin();
    start();
    _connectToAccountServer();
}

// Runs at the start and again each time the retry timer expires. The settings are read anew on
// each attempt, so an edited host or port counts from the next one. With an empty host or port 0
// nothing is requested.
void UserDataManerger::_connectToAccountServer()
{
    if (!_settings) {
        return;
    }
    const QString host = _settings->accountServerHost()->rawValue().toString().trimmed();
    const auto port = static_cast<ushort>(_settings->accountServerPort()->rawValue().toUInt());
    if (host.isEmpty() || port == 0) {
        return;
    }
    const QString caFile = _settings->accountServerCaFile()->rawValue().toString();
    const QString filler = _settings->accountKeyFiller()->rawValue().toString();
    // Queued like the connect request after it, so the worker has them first.
    TcpWorker* worker = _worker;
    // The strings are captured by value because the call runs later on the worker's thread, when
    // the locals here are gone.
    QMetaObject::invokeMethod(worker, [worker, caFile, filler]() { worker->setSecurity(caFile, filler); }, Qt::QueuedConnection);
    qCDebug(UserDataManergerLog) << "connecting to the account server";
    emit connectToHostByNmae(host, port);
}

void UserDataManerger::_readRememberedLogin()
{
    QSettings settings;
    settings.beginGroup(settingsGroupName());
    // An older settings file may hold the password in clear: it moves to the store.
    VntCredentialStore store;
    // This must come before the store is read below, so that a password moved just now is found in
    // the same start. It also needs the group to be open, since the key is given without its
    // group.
    store.moveFromSettings(settings, QLatin1String(autoLoginPasswordKey), passwordStoreKey());

    // Undoes the encoding of _storeRememberedLogin: local 8-bit text in Base64, so "abc" is kept
    // as "YWJj". A missing value decodes to an empty account.
    const QString account = QString::fromLocal8Bit(QByteArray::fromBase64(settings.value(QLatin1String(autoLoginAccountKey)).toString().toLatin1()));
    _autoLogin = settings.value(QLatin1String(autoLoginChoiceKey), false).toBool();
    settings.endGroup();

    const QString password = store.value(passwordStoreKey());
    // The choice to remember is not saved on its own: a non-empty stored account stands for it.
    if (!account.isEmpty()) {
        _remerberAccount = true;
        _loginUser->setAccount(account);
        _loginUser->setKey(password);
    }
    emit settingChanged();
}

// Called after a successful login, so what gets remembered are credentials from a login the server
// accepted.
void UserDataManerger::_storeRememberedLogin()
{
    QSettings settings;
    settings.beginGroup(settingsGroupName());
    VntCredentialStore store;
    if (_remerberAccount) {
        settings.setValue(QLatin1String(autoLoginAccountKey), QString::fromLatin1(_loginUser->account().toLocal8Bit().toBase64()));
        // A store that refuses the password costs only the remembering; the login itself stands.
        if (!store.setValue(passwordStoreKey(), _loginUser->key())) {
            qCWarning(UserDataManergerLog) << "The password could not be remembered";
        }
    } else {
        // The empty account is what makes the next start come up with remembering switched off.
        settings.setValue(QLatin1String(autoLoginAccountKey), QString());
        store.remove(passwordStoreKey());
    }
    settings.remove(QLatin1String(autoLoginPasswordKey));
    settings.endGroup();
}

// Records the state and announces it even if it is unchanged. It sends nothing to the server;
// loginOrLogoutNow does that.
void UserDataManerger::setIsLogin(bool value)
{
    _isLogin = value;
    emit isLoginChanged();
}

// Saved at once, unlike the choice to remember the account, which reaches the disk with the next
// successful login.
void UserDataManerger::setAutoLogin(bool value)
{
    _autoLogin = value;
    QSettings settings;
    settings.beginGroup(settingsGroupName());
    settings.setValue(QLatin1String(autoLoginChoiceKey), value);
    settings.endGroup();
    emit settingChanged();
}

// Held in memory until _storeRememberedLogin acts on it. It also decides whether
// loginStatusChanged puts the account and password back after a failed login or a logout.
void UserDataManerger::setRemerberAccount(bool value)
{
    _remerberAccount = value;
    emit settingChanged();
}

void UserDataManerger::setVerificationCode(const QString& value)
{
    _verificationCode = value;
    emit verificationCodeChanged();
}

void UserDataManerger::setLoginPage(QQuickItem* page)
{
    if (_loginPage != page) {
        _loginPage = page;
        emit loginPageChanged();
    }
}

// Accepts 11 to 15 characters, all of them ASCII digits; a leading "+", spaces or dashes fail. The
// explicit range also keeps out digits of other scripts, which QChar::isDigit would let through.
bool UserDataManerger::_phoneNumberValid(const QString& phone)
{
    if (phone.size() < 11 || phone.size() > 15) {
        return false;
    }
    for (const QChar c : phone) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

bool UserDataManerger::_sameCode(const QString& typed, const QString& sent)
{
    const QByteArray a = typed.toUtf8();
    const QByteArray b = sent.toUtf8();
    // Two empty strings have equal sizes and would pass the loop below as a match, hence the
    // separate test for an empty sent code.
    if (a.size() != b.size() || b.isEmpty()) {
        return false;
    }
    // Every byte is compared whatever the earlier ones gave.
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); i++) {
        // XOR gives zero only for equal bytes, and OR keeps any bit once set. For "1234" against
        // "1334" the second byte gives 1, and the later equal bytes cannot clear it.
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    }
    return difference == 0;
}

// These four fields form one state and are cleared together. An empty _sentCode means that no code
// is pending, which is what userRegister tests first.
void UserDataManerger::_dropPendingCode()
{
    _sentCode.clear();
    _sentPhone.clear();
    _sentAtMs = 0;
    _wrongTries = 0;
}

// Every check comes before the pending code is touched, so a refused request leaves an earlier
// code usable.
void UserDataManerger::sendVerifyCode()
{
    const QString phone = _registerUser->phoneNumber();
    if (!_phoneNumberValid(phone)) {
        emit showErrorMsg(tr("Error: phone number is not correct"));
        return;
    }
    if (_registerUser->nameUser().isEmpty()) {
        emit showErrorMsg(tr("Error: user name is not correct"));
        return;
    }

    QString base;
    QString account;
    QString apiPassword;
    if (_settings) {
        base        = _settings->smsGatewayUrl()->rawValue().toString().trimmed();
        account     = _settings->smsGatewayAccount()->rawValue().toString();
        apiPassword = _settings->smsGatewayPassword()->rawValue().toString();
    }
    // smsPath begins with a slash, so all trailing ones are cut from the base to avoid a doubled
    // separator.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    QUrl url(base + QLatin1String(smsPath), QUrl::StrictMode);
    // The query carries the request's signature: https only.
    if (base.isEmpty() || account.isEmpty() || apiPassword.isEmpty() || !url.isValid()
            || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qCWarning(UserDataManergerLog) << "SMS gateway is not set up (an https address, account and API password are needed)";
        emit showErrorMsg(tr("Error: Verify code send failed! Network Reply failed"));
        emit resetVerfiyCodeSend();
        return;
    }

    // The upper bound is exclusive, so the code runs from 1000 to 9999 and always has four digits.
    // system() draws from the operating system's generator, not from a seeded sequence.
    const QString code     = QString::number(QRandomGenerator::system()->bounded(1000, 10000));
    const QString timeText = QString::number(QDateTime::currentSecsSinceEpoch());
    const QString smsText  = QString::fromUtf8("您的验证码是：%1。请不要把验证码泄露给其他人。").arg(code);
    // The hash covers the raw values in this fixed order, before any percent-encoding. The API
    // password enters only the hash: the query's "password" field carries the signature instead.
    // The time and the text must be the same strings that are added to the query below.
    const QString signature = QString::fromLatin1(
        QCryptographicHash::hash((account + apiPassword + phone + smsText + timeText).toUtf8(), QCryptographicHash::Md5).toHex());

    QUrlQuery query;
    const auto add = [&query](const char* key, const QString& value) {
        // QUrlQuery expects values that are already encoded and leaves a "+" as it is, which form
        // decoding reads as a space. Encoded first, it travels as "%2B".
        query.addQueryItem(QLatin1String(key), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("method",   QStringLiteral("Submit"));
    add("format",   QStringLiteral("xml"));
    add("time",     timeText);
    add("account",  account);
    add("password", signature);
    add("mobile",   phone);
    add("content",  smsText);
    url.setQuery(query);

    QNetworkRequest request(url);
    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    if (_smsReply) {
        // One code at a time: the newer request replaces the older one.
        QNetworkReply* old = _smsReply;
        _smsReply = nullptr;
        // abort() emits finished at once. Still connected, the old reply would reach
        // _requestFinished as an error, drop the pending code and show a failure for a request
        // that was merely replaced.
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    QNetworkReply* reply = _network->get(request);
    if (!reply) {
        qCWarning(UserDataManergerLog) << "QNetworkManager::Get did not return QNetworkReply";
        emit showErrorMsg(tr("Error: Verify code send failed! Network Reply failed"));
        return;
    }
    _smsReply = reply;
    connect(reply, &QNetworkReply::finished, this, &UserDataManerger::_requestFinished);

    // The code counts as pending from the request on, before the gateway has answered;
    // _requestFinished withdraws it on a failure. Its lifetime therefore also starts here and not
    // when the SMS arrives.
    _sentCode   = code;
    _sentPhone  = phone;
    _sentAtMs   = _clock();
    _wrongTries = 0;
    qCDebug(UserDataManergerLog) << "verification code request sent";
}

void UserDataManerger::_requestFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    // Forgets the reply before its deletion, so that the next sendVerifyCode does not abort an
    // object that is gone.
    if (reply == _smsReply) {
        _smsReply = nullptr;
    }
    // The deletion waits for the event loop, so the reply can still be read in the rest of this
    // method.
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        // Only the error code: the reply's own error text repeats the request URL and its signature.
        const QString message = tr("Error: Verify code send failed! please check network connection");
        qCWarning(UserDataManergerLog) << "Error: Verify code send failed! please check network connection, error" << reply->error();
        _dropPendingCode();
        emit showErrorMsg(message);
        emit resetVerfiyCodeSend();
        return;
    }

    const QString body = QString::fromUtf8(reply->readAll());
    qCDebug(UserDataManergerLog) << "responseBytes: " << body.size();
    // The answer is searched as plain text and not parsed as XML, so only this exact spelling
    // counts as success. The code then stays pending for userRegister.
    if (body.contains(QLatin1String("<code>2</code>"))) {
        emit showSuccesMsg(tr("Verify code send success!"));
        return;
    }
    const int start = body.indexOf(QLatin1String("<msg>")) + 5;
    const int end = body.indexOf(QLatin1String("</msg>"), start);
    const QString reason = end < 0 ? body.mid(start) : body.mid(start, end - start);
    _dropPendingCode();
    emit showErrorMsg(tr("Error: Verify code send failed!") + reason);
    emit resetVerfiyCodeSend();
}

void UserDataManerger::_requestError(QNetworkReply::NetworkError code)
{
    if (code == QNetworkReply::NoError) {
        return;
    }
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const QString body = reply ? QString::fromUtf8(reply->readAll()) : QString();
    emit showErrorMsg(tr("Request Error: Verify code send failed! %1").arg(body));
    qCWarning(UserDataManergerLog) << "Request Error: Verify code send failed!" << code;
}

void UserDataManerger::_sslErrors(QList<QSslError> errors)
{
    for (const QSslError& error : errors) {
        emit showErrorMsg(tr("SSL Error: Verify code send failed! %1").arg(error.errorString()));
        qCWarning(UserDataManergerLog) << "SSL Error: Verify code send failed!" << error.errorString();
        if (!error.certificate().isNull()) {
            qCWarning(UserDataManergerLog) << "SSL Certificate problem: " << error.certificate().toText();
        }
    }
}

// Checks the typed code in two stages: a missing or expired code ends the attempt without counting
// it, while a mismatch uses up one of the allowed tries.
void UserDataManerger::userRegister()
{
    // The limit is 300000 ms: at an age of 299999 ms the code still holds, at 300000 ms it has
    // expired.
    const bool expired = !_sentCode.isEmpty() && _clock() - _sentAtMs >= codeLifetimeMs;
    if (_sentCode.isEmpty() || expired) {
        _dropPendingCode();
        emit showErrorMsg(tr("Error: verification code is not correct"));
        emit resetVerfiyCodeSend();
        return;
    }
    // The code is tied to the number it was sent to, so changing the number afterwards counts as a
    // wrong try even if the code is right.
    if (_registerUser->phoneNumber() != _sentPhone || !_sameCode(_verificationCode, _sentCode)) {
        _wrongTries++;
        emit showErrorMsg(tr("Error: verification code is not correct"));
        // The third mismatch drops the code, after which even the right one fails until
        // sendVerifyCode issues another.
        if (_wrongTries >= codeAllowedTries) {
            _dropPendingCode();
            emit resetVerfiyCodeSend();
        }
        return;
    }
    qCDebug(UserDataManergerLog) << "verification success";
    // A code works once: a second call finds nothing pending.
    _dropPendingCode();
    _verificationCode.clear();
    emit resetVerfiyCodeSend();
}

// One action for both directions, chosen by _isLogin. A logout leaves _loginPending unset, which
// is how loginStatusChanged tells its answer from a failed login.
void UserDataManerger::loginOrLogoutNow()
{
    if (_isLogin) {
        emit loginOut();
        return;
    }
    const QString account = _loginUser->account();
    const QString password = _loginUser->key();
    if (account.isEmpty() || password.isEmpty()) {
        emit showErrorMsg(tr("Error: account or password can not be empty!"));
        return;
    }
    if (!_socketIsConnected) {
        // Nothing would answer: say so instead of leaving the page waiting.
        emit showErrorMsg(tr("Error: login fail!"));
        return;
    }
    _loginPending = true;
    emit loginNow(account, password);
}

void UserDataManerger::connectedStatusChangedslots(bool res)
{
    _socketIsConnected = res;
    emit connectedStatusChanged();
    if (!res) {
        // A lost connection is reported again by every failed heartbeat, at
        // the retry interval: restarting the timer on each report would put
        // the reconnect off for as long as the reports keep coming.
        if (!_retryTimer.isActive()) {
            _retryTimer.setSingleShot(true);
            _retryTimer.setInterval(retryIntervalMs);
            _retryTimer.start();
        }
        return;
    }
    if (!_autoLoginTried) {
        // Set on the first connection even if no login follows, so a later reconnect does not log
        // in by itself, for instance after the user has logged out.
        _autoLoginTried = true;
        if (_autoLogin && !_isLogin && !_loginUser->account().isEmpty() && !_loginUser->key().isEmpty()) {
            qCDebug(UserDataManergerLog) << "auto login";
            _loginPending = true;
            emit loginNow(_loginUser->account(), _loginUser->key());
        }
    }
}

// Handles the answers to both login and logout. The pending flag is copied and cleared first, so
// each login request accounts for one answer at most.
void UserDataManerger::loginStatusChanged(QString msg, bool res)
{
    const bool loginAnswered = _loginPending;
    _loginPending = false;
    setIsLogin(res);
    if (!res && loginAnswered) {
        // A login that failed, or timed out, says so; a logout's answer is no failure.
        emit showErrorMsg(msg);
    }
    if (res) {
        _storeRememberedLogin();
        emit showSuccesMsg(tr("login success"));
        return;
    }
    // Copied before the reset so that a remembered login can be put back, leaving the form ready
    // for another attempt.
    const QString account = _loginUser->account();
    const QString password = _loginUser->key();
    _loginUser->resetUserDataAll();
    if (_remerberAccount) {
        _loginUser->setAccount(account);
        _loginUser->setKey(password);
    }
}

void UserDataManerger::userDataChanged(QString changedObj)
{
    // Ignores a profile that belongs to another account than the one now in the login form, so its
    // name is not shown under the wrong account.
    if (!_worker || _worker->profileAccount() != _loginUser->account()) {
        return;
    }
    if (changedObj.contains(QLatin1String("name"))) {
        _loginUser->setNameUser(_worker->profileNameUser());
    }
    // Emitted for any accepted change, including one that copied no name.
    emit _loginUser->userInfoChanged();
}
