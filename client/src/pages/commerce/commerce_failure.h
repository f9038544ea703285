#pragma once

#include <QString>

#include <exception>

namespace korvel::commerce {

// The text a failed commerce request shows: the error's message without the "Exception: " some messages begin
// with. A failure that is no std::exception shows nothing and is logged as happening in `doing`.
QString failureText(const std::exception_ptr& failure, const char* doing);

} // namespace korvel::commerce
