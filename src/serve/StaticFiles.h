#pragma once
// The phone page: files compiled into the program under :/web, served at / with their
// content types. Nothing is read from disk and nothing is fetched from elsewhere.
#include <memory>

#include "serve/HttpFront.h"

namespace kelvo::serve {

// True when the request was a page request and has been answered (200, 404 or 405).
bool ServeStatic(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);

} // namespace kelvo::serve
