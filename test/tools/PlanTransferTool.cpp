// PlanTransferTool: moves a plan between this station's plan managers and a
// real vehicle, for checking transfers against an autopilot by hand or script.
//
//   PlanTransferTool (--tcp HOST:PORT | --udp LOCALPORT[:HOST:PORT]) [--type mission|fence|rally]
//                    [--upload FILE] [--download] [--timeout SECONDS] [--sysid ID]
//
// FILE holds one item per line as the waypoint text line of the plan files:
// twelve tab-separated fields (sequence, current, frame, command, param1 to
// param7, autocontinue); a "Vnt WPL" header, blank lines and lines starting
// with "#" are skipped. Each item is sent as given: for a mission of a vehicle
// that does not keep home as item 0, the first line is the plan's home and is
// not sent. The download prints the vehicle's items in the same form.
// Every transfer ends with one line "upload: ok", "download: ok (N items)"
// or "<transfer>: failed: <code> <text>"; the exit status is 0 only when
// every transfer asked for succeeded.
//
// Whole plans go through the station's plan controllers instead:
//
//   PlanTransferTool (--tcp ... | --udp ...) [--plan FILE] [--save FILE] [--timeout SECONDS] [--sysid ID]
//
// --plan loads a plan file (.plan), a legacy mission file (.mission) or a
// waypoint text file (.waypoints, .txt) as the plan view does and uploads
// mission, geofence and rally points ("plan upload: ok", or "plan upload:
// failed: <code> <text>" with the first error of the vehicle's refusal);
// --save downloads the vehicle's plan and writes it as a plan file ("plan
// save: ok (N plan items, M mission items)": the items of the plan view, a
// waypoint with its speed and camera settings counting once, and the mission
// items the file holds, each setting one of its own). The station saves plans
// only as .plan files: --save with a name ending otherwise is refused before
// anything connects (a name without a suffix gets ".plan").
// A file that does not load prints "plan load: failed: <message>".

#include "GeoFenceManager.h"
#include "LinkManager.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "PlanManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPointManager.h"
#include "TCPLink.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntMapEngine.h"
#include "VntToolbox.h"

#include <QPointer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Processes events until done() or the time-out; false on time-out.
template<class Done>
bool waitFor(Done done, int timeoutMsecs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMsecs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool readItems(const QString& fileName, QList<MissionItem*>& items, QString& errorText)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errorText = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    QTextStream stream(&file);
    int lineNumber = 0;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        lineNumber++;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("Vnt WPL"))) {
            continue;
        }
        QString copy = line;
        QTextStream lineStream(&copy);
        auto* item = new MissionItem();
        if (!item->load(lineStream)) {
            delete item;
            errorText = QStringLiteral("%1:%2: not twelve tab-separated fields").arg(fileName).arg(lineNumber);
            return false;
        }
        items.append(item);
    }
    return true;
}

QString itemLine(const MissionItem* item)
{
    auto number = [](double value) { return QString::number(value, 'g', 12); };
    return QStringList {
        QString::number(item->sequenceNumber()), QString::number(item->isCurrentItem() ? 1 : 0),
        QString::number(item->frame()), QString::number(item->command()),
        number(item->param1()), number(item->param2()), number(item->param3()), number(item->param4()),
        number(item->param5()), number(item->param6()), number(item->param7()),
        QString::number(item->autoContinue() ? 1 : 0),
    }.join(QLatin1Char('\t'));
}

// Runs one transfer on manager; true on success. itemLines, when given, gets
// the manager's items as they stand the moment the transfer ends: a read
// started right after (the vehicle's own first plan request) clears them.
bool runTransfer(PlanManager* manager, const QString& name, const std::function<void()>& start, int timeoutMsecs,
                 QStringList* itemLines = nullptr)
{
    int     errorCode = -1;
    QString errorText;
    bool    finished  = false;
    const auto errorConnection = QObject::connect(manager, &PlanManager::error, [&](int code, const QString& text) {
        if (errorCode < 0) {
            errorCode = code;
            errorText = text;
        }
    });
    const auto keepItems = [&]() {
        if (itemLines) {
            itemLines->clear();
            for (const MissionItem* item : manager->missionItems()) {
                itemLines->append(itemLine(item));
            }
        }
    };
    const auto endConnection = QObject::connect(manager, &PlanManager::inProgressChanged, [&](bool inProgress) {
        if (!inProgress && !finished) {
            finished = true;
            keepItems();
        }
    });
    start();
    const bool ended = !manager->inProgress() || waitFor([&]() { return finished; }, timeoutMsecs);
    if (ended && !finished) {
        // No transfer ran: the items as they stand.
        keepItems();
    }
    QObject::disconnect(errorConnection);
    QObject::disconnect(endConnection);
    if (!ended) {
        out() << name << ": failed: no end within " << timeoutMsecs / 1000 << " s\n";
        return false;
    }
    if (errorCode >= 0) {
        out() << name << ": failed: " << errorCode << ' ' << errorText << '\n';
        return false;
    }
    return true;
}

// Waits until no transfer of the plan has run for a second; false on time-out.
bool waitForPlanIdle(PlanMasterController* master, int timeoutMsecs)
{
    QElapsedTimer quiet;
    quiet.start();
    return waitFor([&]() {
        if (master->syncInProgress() || master->sendChainInProgress()) {
            quiet.restart();
        }
        return quiet.elapsed() > 1000;
    }, timeoutMsecs);
}

// Loads planFile into a plan for the vehicle and uploads it; true on success.
bool uploadPlan(Vehicle* vehicle, const QString& planFile, int timeoutMsecs)
{
    // The first error any part of the upload reports (mission, fence, rally).
    int     errorCode = -1;
    QString errorText;
    QList<QMetaObject::Connection> errorConnections;
    for (PlanManager* manager : { static_cast<PlanManager*>(vehicle->missionManager()),
                                  static_cast<PlanManager*>(vehicle->geoFenceManager()),
                                  static_cast<PlanManager*>(vehicle->rallyPointManager()) }) {
        errorConnections.append(QObject::connect(manager, &PlanManager::error, [&](int code, const QString& text) {
            if (errorCode < 0) {
                errorCode = code;
                errorText = text;
            }
        }));
    }
    const auto disconnectErrors = qScopeGuard([&]() {
        for (const QMetaObject::Connection& connection : qAsConst(errorConnections)) {
            QObject::disconnect(connection);
        }
    });

    PlanMasterController master;
    master.setFlyView(false);
    master.start();
    if (master.offline()) {
        out() << "plan upload: failed: no vehicle\n";
        return false;
    }
    waitForPlanIdle(&master, timeoutMsecs);
    QString errorMessage;
    if (!master.loadFile(planFile, errorMessage)) {
        out() << "plan load: failed: " << errorMessage << '\n';
        return false;
    }
    master.sendToVehicle();
    // Errors before the upload (the connect sequence's own reads) are not its.
    errorCode = -1;
    if (!waitForPlanIdle(&master, timeoutMsecs)) {
        out() << "plan upload: failed: no end within " << timeoutMsecs / 1000 << " s\n";
        return false;
    }
    if (errorCode >= 0) {
        out() << "plan upload: failed: " << errorCode << ' ' << errorText << '\n';
        return false;
    }
    // The plan stays dirty when any step of the upload failed.
    if (master.dirty()) {
        out() << "plan upload: failed: the vehicle did not take the whole plan\n";
        return false;
    }
    out() << "plan upload: ok\n";
    return true;
}

// Downloads the vehicle's plan and saves it as a plan file; true on success.
bool savePlan(const QString& planFile, int timeoutMsecs)
{
    PlanMasterController master;
    master.setFlyView(false);
    master.start();
    if (master.offline()) {
        out() << "plan save: failed: no vehicle\n";
        return false;
    }
    waitForPlanIdle(&master, timeoutMsecs);
    bool missionRead = false;
    QObject::connect(master.missionController(), &MissionController::newItemsFromVehicle, [&]() { missionRead = true; });
    master.loadFromVehicle();
    if (!waitFor([&]() { return missionRead; }, timeoutMsecs) || !waitForPlanIdle(&master, timeoutMsecs)) {
        out() << "plan save: failed: the download did not end within " << timeoutMsecs / 1000 << " s\n";
        return false;
    }
    QString errorMessage;
    if (!master.saveFile(planFile, errorMessage)) {
        out() << "plan save: failed: " << errorMessage << '\n';
        return false;
    }
    // The mission items as the file holds them, read back from it.
    QFile saved(master.currentPlanFile());
    const QJsonObject plan = saved.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(saved.readAll()).object() : QJsonObject();
    const int missionItems = plan.value(QStringLiteral("mission")).toObject().value(QStringLiteral("items")).toArray().count();
    // The plan view's first item is the mission start (home and settings), not an item of the plan.
    out() << "plan save: ok (" << master.missionController()->visualItems()->count() - 1 << " plan items, "
          << missionItems << " mission items)\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QStringList arguments;
    for (int i = 0; i < argc; i++) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Uploads and downloads a mission, geofence or rally list."));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("tcp"), QStringLiteral("Connect to the vehicle at HOST:PORT."), QStringLiteral("HOST:PORT") });
    parser.addOption({ QStringLiteral("udp"), QStringLiteral("Listen on LOCALPORT (optionally also sending to HOST:PORT)."),
                       QStringLiteral("LOCALPORT[:HOST:PORT]") });
    parser.addOption({ QStringLiteral("type"), QStringLiteral("mission (default), fence or rally."), QStringLiteral("TYPE"),
                       QStringLiteral("mission") });
    parser.addOption({ QStringLiteral("upload"), QStringLiteral("Upload the items of FILE."), QStringLiteral("FILE") });
    parser.addOption({ QStringLiteral("download"), QStringLiteral("Download and print the vehicle's items.") });
    parser.addOption({ QStringLiteral("plan"), QStringLiteral("Load a .plan, .mission or .waypoints FILE and upload the plan."),
                       QStringLiteral("FILE") });
    parser.addOption({ QStringLiteral("save"), QStringLiteral("Download the vehicle's plan and save it as a .plan FILE (no other suffix)."),
                       QStringLiteral("FILE") });
    parser.addOption({ QStringLiteral("timeout"), QStringLiteral("Seconds to wait for the vehicle and for each transfer (default 60)."),
                       QStringLiteral("SECONDS"), QStringLiteral("60") });
    parser.addOption({ QStringLiteral("sysid"), QStringLiteral("System id of the vehicle (default: the first heard)."),
                       QStringLiteral("ID"), QStringLiteral("0") });
    parser.process(arguments);

    const QString type = parser.value(QStringLiteral("type"));
    if (type != QLatin1String("mission") && type != QLatin1String("fence") && type != QLatin1String("rally")) {
        err() << "unknown --type " << type << '\n';
        return 2;
    }
    if (parser.isSet(QStringLiteral("tcp")) == parser.isSet(QStringLiteral("udp"))) {
        err() << "give exactly one of --tcp and --udp\n";
        return 2;
    }
    const bool planMode = parser.isSet(QStringLiteral("plan")) || parser.isSet(QStringLiteral("save"));
    if (planMode && (parser.isSet(QStringLiteral("upload")) || parser.isSet(QStringLiteral("download")))) {
        err() << "give either --plan/--save or --upload/--download\n";
        return 2;
    }
    if (!planMode && !parser.isSet(QStringLiteral("upload")) && !parser.isSet(QStringLiteral("download"))) {
        err() << "nothing to do: give --upload FILE and/or --download, or --plan FILE and/or --save FILE\n";
        return 2;
    }
    if (parser.isSet(QStringLiteral("save"))) {
        // Whatever the name, the station writes a plan file: a name that says
        // otherwise would hold JSON that no reader of that format loads.
        // A name without a suffix is saved with ".plan" added.
        const QFileInfo saveName(parser.value(QStringLiteral("save")));
        if (saveName.fileName().contains(QLatin1Char('.'))
                && saveName.suffix().compare(QLatin1String("plan"), Qt::CaseInsensitive) != 0) {
            err() << "--save writes a plan file (.plan) only, not \"" << parser.value(QStringLiteral("save"))
                  << "\": give a name ending in .plan\n";
            return 2;
        }
    }
    const int timeoutMsecs = qMax(1, parser.value(QStringLiteral("timeout")).toInt()) * 1000;
    const int systemId     = parser.value(QStringLiteral("sysid")).toInt();

    QList<MissionItem*> items;
    if (parser.isSet(QStringLiteral("upload"))) {
        QString errorText;
        if (!readItems(parser.value(QStringLiteral("upload")), items, errorText)) {
            err() << errorText << '\n';
            return 2;
        }
    }

    // The station's own services, without its window.
    VntApplication::setRunningUnitTests(true);
    char* appArgv[] = { argv[0], nullptr };
    int   appArgc   = 1;
    auto* app = new VntApplication(appArgc, appArgv);
    VntToolbox* toolbox = app->toolbox();

    LinkConfiguration* config = nullptr;
    if (parser.isSet(QStringLiteral("tcp"))) {
        const QStringList hostPort = parser.value(QStringLiteral("tcp")).split(QLatin1Char(':'));
        auto* tcp = new TCPConfiguration(QStringLiteral("vehicle"));
        tcp->setHost(hostPort.value(0));
        tcp->setPort(static_cast<quint16>(hostPort.value(1).toUInt()));
        config = tcp;
    } else {
        const QStringList parts = parser.value(QStringLiteral("udp")).split(QLatin1Char(':'));
        auto* udp = new UDPConfiguration(QStringLiteral("vehicle"));
        udp->setLocalPort(static_cast<quint16>(parts.value(0).toUInt()));
        if (parts.count() >= 3) {
            udp->addHost(parts.value(1), static_cast<quint16>(parts.value(2).toUInt()));
        }
        config = udp;
    }
    LinkManager* linkManager = toolbox->linkManager();
    MultiVehicleManager* vehicles = toolbox->multiVehicleManager();
    bool ok = linkManager->createConnectedLink(linkManager->_registerConfiguration(config));

    Vehicle* vehicle = nullptr;
    if (!ok) {
        out() << "connect: failed: the link did not open\n";
    } else {
        ok = waitFor([&]() {
            vehicle = systemId > 0 ? vehicles->getVehicleById(systemId) : vehicles->activeVehicle();
            return vehicle != nullptr;
        }, timeoutMsecs);
        if (!ok) {
            out() << "connect: failed: no vehicle heard within " << timeoutMsecs / 1000 << " s\n";
        }
    }
    if (ok) {
        // The capabilities decide between MISSION_ITEM and MISSION_ITEM_INT.
        if (!waitFor([&]() { return vehicle->capabilitiesKnown(); }, qMin(timeoutMsecs, 15000))) {
            err() << "note: the vehicle did not report its capabilities; using MISSION_ITEM\n";
        }
    }
    if (ok && planMode) {
        // The plan controllers work with the active vehicle.
        if (vehicles->activeVehicle() != vehicle) {
            vehicles->setActiveVehicle(vehicle);
            waitFor([&]() { return vehicles->activeVehicle() == vehicle; }, 5000);
        }
        if (parser.isSet(QStringLiteral("plan"))) {
            ok = uploadPlan(vehicle, parser.value(QStringLiteral("plan")), timeoutMsecs);
        }
        if (ok && parser.isSet(QStringLiteral("save"))) {
            ok = savePlan(parser.value(QStringLiteral("save")), timeoutMsecs);
        }
    } else if (ok) {
        PlanManager* manager = vehicle->missionManager();
        if (type == QLatin1String("fence")) {
            manager = vehicle->geoFenceManager();
        } else if (type == QLatin1String("rally")) {
            manager = vehicle->rallyPointManager();
        }
        // Another transfer (the connect sequence's) may still run: wait for it.
        waitFor([&]() { return !manager->inProgress(); }, timeoutMsecs);

        if (parser.isSet(QStringLiteral("upload"))) {
            const QList<MissionItem*> toSend = items;
            items.clear();
            // The manager takes the items it sends and deletes them when the
            // transfer ends, failed or not: watch them rather than keep pointers.
            QList<QPointer<MissionItem>> watched;
            for (MissionItem* item : toSend) {
                watched.append(item);
            }
            ok = runTransfer(manager, QStringLiteral("upload"), [&]() { manager->writeMissionItems(toSend); }, timeoutMsecs);
            // Items left out (a PX4-type home) stay ours.
            for (const QPointer<MissionItem>& item : qAsConst(watched)) {
                if (item && !item->parent()) {
                    delete item.data();
                }
            }
            if (ok) {
                out() << "upload: ok\n";
            }
        }
        if (ok && parser.isSet(QStringLiteral("download"))) {
            QStringList lines;
            ok = runTransfer(manager, QStringLiteral("download"), [&]() { manager->loadFromVehicle(); }, timeoutMsecs, &lines);
            if (ok) {
                for (const QString& line : qAsConst(lines)) {
                    out() << line << '\n';
                }
                out() << "download: ok (" << lines.count() << " items)\n";
            }
        }
    }
    out().flush();
    qDeleteAll(items);

    linkManager->disconnectAll();
    waitFor([&]() { return vehicles->vehicles()->count() == 0; }, 3000);
    app->_shutdownServices();
    delete app;
    destroyVntMapEngine();
    return ok ? 0 : 1;
}
