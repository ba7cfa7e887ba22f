#pragma once

#include "router.hpp"

namespace orvane::backend {

// The small pages the verification and reset mails link to: each shows a form that posts back
// to the same path, so the confirmation happens on a deliberate press, never on a link preview.
void add_auth_pages(Router& router);

}  // namespace orvane::backend
