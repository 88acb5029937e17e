// The platform a loaded library runs on. Each shared library links exactly one definition.
#pragma once

#include <memory>

#include "host.h"
#include "platform.h"

namespace pyxora {

// Builds the platform around the process-wide message hub and notice relay.
Platform MakeProcessPlatform(const std::shared_ptr<MessageHub>& hub, const std::shared_ptr<NoticeRelay>& relay);

}  // namespace pyxora
