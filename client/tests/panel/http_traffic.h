#pragma once

// Counts what an HTTP client sends and how each exchange ends. A count rises before the code that made the request
// resumes, so a test that has waited for a count sees what that code did next; a request is counted when it is
// made, not when a server gets it, so a test can tell at once that none was made.

#include "panel/http_client.h"

namespace korvel::panel::test {

class HttpTraffic : public HttpInterceptor {
public:
    explicit HttpTraffic(HttpClient& client) { client.addInterceptor(this); }

    int sent = 0;
    int answered = 0;
    int failed = 0;

    int ended() const { return answered + failed; }
    int running() const { return sent - ended(); }

    QCoro::Task<> onRequest(RequestOptions&) override
    {
        ++sent;
        co_return;
    }
    QCoro::Task<> onResponse(HttpResponse&) override
    {
        ++answered;
        co_return;
    }
    QCoro::Task<std::optional<HttpResponse>> onError(const HttpFailure&) override
    {
        ++failed;
        co_return std::nullopt;
    }
};

} // namespace korvel::panel::test
