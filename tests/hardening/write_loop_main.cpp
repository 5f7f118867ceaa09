// Helper of kill_during_write_test: keeps rewriting the settings store
// ("Config/app_info" under the directory given) and the configuration file
// ("config.dll" in the working directory) until it is killed. Round n
// writes a record {"seq": n, "payload": payloadFor(n)} to the store and
// language n, region "m<n>" to the configuration file, then prints n once
// both are written. It starts after the round found in the store.
#include "utils/app_info_store.h"
#include "utils/client_config.h"
#include "write_loop_payload.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ulo_write_loop DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    AppInfoStore& store = AppInfoStore::instance();
    store.load(dir, dir);
    ClientConfig& config = ClientConfig::instance();
    qint64 n =
        store.value(QStringLiteral("loop"), QStringLiteral("record")).toObject().value(QLatin1String("seq")).toInt();
    for (;;) {
        ++n;
        QJsonObject record;
        record.insert(QStringLiteral("seq"), n);
        record.insert(QStringLiteral("payload"), writeLoopPayload(n));
        if (!store.setValue(QStringLiteral("loop"), QStringLiteral("record"), record)) return 3;
        config.settings().language = qint32(n);
        config.settings().machineCode = QStringLiteral("m%1").arg(n);
        if (!config.saveConfig()) return 4;
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}
