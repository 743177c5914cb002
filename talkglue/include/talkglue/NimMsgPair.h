#pragma once

#include <QString>
#include <utility>

// A message built for sending: first the runtime's message JSON, second its
// client message id. Two empty texts mean that nothing was built.
using NimMsgPair = std::pair<QString, QString>;
