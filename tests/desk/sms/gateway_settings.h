#pragma once
// Points a desk's SMS settings at a fake gateway on this machine: host, port (a deployment setting,
// written into `dir`) and an account.

#include "app/app_context.h"

#include <QString>

namespace smstest {

inline void aimAtFakeGateway(AppContext &ctx, const QString &dir, quint16 port)
{
    ctx.settings.SmsGatewayHost = QStringLiteral("127.0.0.1");
    ctx.settings.WriteDeploySetting(dir, QStringLiteral("SmsGatewayPort"), QString::number(port));
    ctx.settings.SmsSerialNumber = QStringLiteral("user1");
    ctx.settings.SmsPassword = QStringLiteral("pw");
}

}  // namespace smstest
