#pragma once

// A benchmark that runs the whole program against the stand-in: the
// stand-in started as a process of its own (the program `variable` names,
// else the one of this build), ended with the benchmark however it ends and
// run on the cores the benchmark is not pinned to, as a server elsewhere
// would (her core is the program's alone); the program's settings for it;
// and waits in the event loop.

#include <QByteArray>
#include <QEventLoop>
#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

#include <csignal>
#include <functional>
#include <iostream>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "config/settings.h"

namespace bench {

// Started in `proceso` with the demo password `clave` and `argumentos`
// after its port; its address, or empty when it did not start.
inline QString arrancarStandIn(QProcess& proceso, const char* variable, const char* clave,
                               const QStringList& argumentos) {
    QTcpServer libre;
    libre.listen(QHostAddress::LocalHost, 0);
    const quint16 puerto = libre.serverPort();
    libre.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VALDORA_DEMO_PASSWORD"), QString::fromLatin1(clave));
    proceso.setProcessEnvironment(env);
    const QString dado = qEnvironmentVariable(variable);
    proceso.setProgram(!dado.isEmpty() ? dado
                                       : QCoreApplication::applicationDirPath() + QStringLiteral("/../devserver"));
    proceso.setArguments(QStringList{QStringLiteral("--port"), QString::number(puerto)} + argumentos);
    proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cpu_set_t otros;
    CPU_ZERO(&otros);
    cpu_set_t propios;
    if (sched_getaffinity(0, sizeof propios, &propios) == 0)
        for (int cpu = 0; cpu < int(sysconf(_SC_NPROCESSORS_ONLN)) && cpu < CPU_SETSIZE; ++cpu)
            if (!CPU_ISSET(cpu, &propios)) CPU_SET(cpu, &otros);
    proceso.setChildProcessModifier([otros] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (CPU_COUNT(&otros) > 0) sched_setaffinity(0, sizeof otros, &otros);
    });
    proceso.start();
    QByteArray dicho;
    while (!dicho.contains("listening on") && proceso.waitForReadyRead(600000))
        dicho += proceso.readAllStandardOutput();
    if (!dicho.contains("listening on")) {
        std::cerr << "the stand-in did not start: " << dicho.toStdString() << "\n";
        return {};
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(puerto);
}

// Every service of the program at the stand-in of `url`.
inline Settings ajustesPara(const QString& url) {
    Settings s = Settings::defaults();
    s.backendUrl = url;
    s.gatewayBaseUrl = url + QStringLiteral("/gateway");
    s.webhookBaseUrl = url + QStringLiteral("/webhook");
    s.middlewareUrl = url;
    s.cloudinaryApiBase = url;
    s.cloudinaryDeliveryBase = url + QStringLiteral("/res");
    return s;
}

// Waits in the event loop until `listo` or `ms` pass, asleep between polls
// (a busy poll would count as the program's time). The deadline is a timer
// of its own, not QTimer::singleShot: that one stays alive until its time
// is up, memory a tour of the screens would count as kept.
inline bool esperar(const std::function<bool()>& listo, int ms) {
    if (listo()) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (listo()) loop.quit();
    });
    QTimer plazo;
    plazo.setSingleShot(true);
    QObject::connect(&plazo, &QTimer::timeout, &loop, &QEventLoop::quit);
    plazo.start(ms);
    poll.start();
    loop.exec();
    return listo();
}

}  // namespace bench
