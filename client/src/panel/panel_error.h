#pragma once

// MessageError: a failure whose message is a text for the user. Panel operations and the downloader throw it;
// screens show its message as it stands.

#include "base/errors.h"

namespace korvel::panel {

class MessageError : public Error {
public:
    using Error::Error;
};

} // namespace korvel::panel
