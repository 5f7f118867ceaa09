#pragma once

// Points the cloud client at a LocalCloudServer on 127.0.0.1 with known
// credentials, and restores everything afterwards. The server runs on its own
// thread: the blocking calls under test wait without running this thread's
// event loop.

#include "camera/cloud/cloud_credentials.h"
#include "camera/cloud/cloud_endpoint.h"
#include "support/local_cloud_server.h"
#include "utils/client_config.h"
#include "utils/deployment.h"

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QThread>

#include <memory>

class CloudNetworkTest : public ::testing::Test {
protected:
    static QByteArray secret() { return QByteArray::fromHex("00112233445566778899aabbccddeeff0f1e2d3c4b5a6978"); }

    void SetUp() override {
        previousCookieDomain_ = Deployment::instance().cookieDomain;
        Deployment::instance().cookieDomain = QStringLiteral(".127.0.0.1");
        serverThread_.setObjectName(QStringLiteral("local-cloud"));
        serverThread_.start();
        serverHome_.moveToThread(&serverThread_);
        bool started = false;
        QMetaObject::invokeMethod(
            &serverHome_,
            [this, &started] {
                server_ = std::make_unique<LocalCloudServer>(secret());
                started = server_->start();
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(started);
        CloudEndpoint::setApiBaseUrlForTest(server_->baseUrl());
        CloudCredentials::set(QStringLiteral("user-17"), QStringLiteral("svc-token-17"),
                              QString::fromLatin1(secret().toBase64()));
        ClientConfig::instance().resetForTest();
    }

    void TearDown() override {
        QMetaObject::invokeMethod(
            &serverHome_, [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
        serverThread_.quit();
        serverThread_.wait();
        CloudEndpoint::setApiBaseUrlForTest(QString());
        CloudCredentials::clear();
        Deployment::instance().cookieDomain = previousCookieDomain_;
        ClientConfig::instance().resetForTest();
    }

    // A base address on which nothing listens.
    static QString refusedBaseUrl() {
        return QStringLiteral("http://127.0.0.1:%1/app").arg(LocalCloudServer::closedPort());
    }

    QThread serverThread_;
    QObject serverHome_;  // lives on serverThread_
    std::unique_ptr<LocalCloudServer> server_;
    QString previousCookieDomain_;
};
