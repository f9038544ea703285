#pragma once

// MessageError: a failure whose message is a text for the user. Panel operations and the downloader throw it;
// screens show its message as it stands.

#include "base/errors.h"

namespace korvel::panel {

class MessageError : public Error {
public:
    using Error::Error;
};

// The panel answered and refused in its own words (a check-in already made today): asking again changes nothing.
class RefusalError : public MessageError {
public:
    using MessageError::MessageError;
};

} // namespace korvel::panel
