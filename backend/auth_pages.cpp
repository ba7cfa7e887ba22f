/*
 * Serves the HTML pages behind the mailed links. A GET draws a form around the token from the path
 * and touches no account; the POST to the same path reads the form, sets the path's token over any
 * posted one and runs the same confirmation as the JSON routes. All answers are built by `page`,
 * which escapes the title but inserts the content as raw HTML, so whoever builds content must
 * escape outside text first.
 */
#include "auth_pages.hpp"

#include "account_links.hpp"
#include "query_string.hpp"

namespace orvane::backend {
using boost::asio::awaitable;

namespace {

// Both quote signs are replaced because the result also goes into attribute values. Working in one
// pass keeps the `&` of a fresh `&lt;` from being escaped again.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Response page(const RequestContext& ctx, unsigned status, std::string_view title,
              const std::string& content) {
  Response res{static_cast<http::status>(status), ctx.request.version()};
  res.set(http::field::content_type, "text/html; charset=utf-8");
  // The forms hold a usable token, so no cache may keep the page.
  res.set(http::field::cache_control, "no-store");
  // Only the inline style is let through: scripts don't run, forms post to this origin alone and
  // no site can frame the page.
  res.set("Content-Security-Policy",
          "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
          "frame-ancestors 'none'; base-uri 'none'");
  // The token is in the address; no other site may see it in a Referer.
  res.set("Referrer-Policy", "no-referrer");
  res.set("X-Content-Type-Options", "nosniff");
  res.keep_alive(ctx.request.keep_alive());
  res.body() =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width\"><title>" +
      html_escape(title) +
      "</title><style>body{font-family:sans-serif;max-width:28rem;margin:4rem auto;padding:0 "
      "1rem;background:#0b0f19;color:#e5e7eb}input,button{display:block;width:100%;margin:.5rem "
      "0;padding:.6rem;font-size:1rem;box-sizing:border-box}</style></head><body><h1>" +
      html_escape(title) + "</h1>" + content + "</body></html>";
  // Sets Content-Length from the body, so it has to follow the assignment of the body.
  res.prepare_payload();
  return res;
}

std::string hidden_token(const std::string& token) {
  return "<input type=\"hidden\" name=\"token\" value=\"" + html_escape(token) + "\">";
}

// A form body as the JSON object the confirmations read.
nlohmann::json form_fields(const RequestContext& ctx) {
  // A body that doesn't parse leaves an empty object, and the confirmation then answers as it does
  // for missing fields.
  nlohmann::json fields = nlohmann::json::object();
  if (auto parsed = parse_query(ctx.request.body())) {
    for (const auto& [key, value] : *parsed) fields[key] = value;
  }
  return fields;
}

// The order matters: a 429 and a bad token get wording fit for a page before the loop takes the
// first field message. An error without field entries, such as a 500, falls through to its general
// message.
std::string failure_text(const ApiError& error) {
  if (error.status == 429) return "Too many attempts. Wait a minute and try again.";
  if (error.data.contains("token")) return "This link is invalid or has expired.";
  for (const auto& [field, problem] : error.data.items()) {
    if (problem.contains("message")) return problem["message"].get<std::string>();
  }
  return error.message;
}

// The token isn't checked here: an expired link still draws the form, and the failure shows after
// the press.
awaitable<Response> verification_form(Backend&, RequestContext& ctx, const PathParams& params) {
  co_return page(ctx, 200, "Verify your email",
                 "<form method=\"post\">" + hidden_token(params[0]) +
                     "<button type=\"submit\">Verify my email address</button></form>");
}

awaitable<Response> verification_submit(Backend& backend, RequestContext& ctx,
                                        const PathParams& params) {
  auto fields = form_fields(ctx);
  // The path decides which token is used, whatever the hidden field carried.
  fields["token"] = params[0];
  auto done = co_await confirm_verification(backend, ctx.client_address, fields);
  if (!done) {
    co_return page(ctx, done.error().status, "Verification failed",
                   "<p>" + html_escape(failure_text(done.error())) + "</p>");
  }
  co_return page(ctx, 200, "Email verified",
                 "<p>Your email address is verified. You can sign in to Orvane TV now.</p>");
}

// An empty `problem` is the first showing. The form names no action, so the browser posts to the
// address it is on, token included. The minlength of 8 repeats kMinPassword by hand; the server's
// check_new_password has the last word.
std::string reset_form(const std::string& token, const std::string& problem) {
  return (problem.empty() ? "" : "<p>" + html_escape(problem) + "</p>") + "<form method=\"post\">" +
         hidden_token(token) +
         "<label>New password<input type=\"password\" name=\"password\" minlength=\"8\" "
         "autocomplete=\"new-password\" required></label><label>Confirm new password<input "
         "type=\"password\" name=\"passwordConfirm\" minlength=\"8\" autocomplete=\"new-password\" "
         "required></label><button type=\"submit\">Set new password</button></form>";
}

awaitable<Response> reset_form_page(Backend&, RequestContext& ctx, const PathParams& params) {
  co_return page(ctx, 200, "Choose a new password", reset_form(params[0], ""));
}

awaitable<Response> reset_submit(Backend& backend, RequestContext& ctx, const PathParams& params) {
  auto fields = form_fields(ctx);
  fields["token"] = params[0];
  auto done = co_await confirm_password_reset(backend, ctx.client_address, fields);
  // The form comes back with its token, so after a mismatch the user can correct the passwords
  // without asking for a new mail. The status of the error is kept: 400, 429 or 500.
  if (!done) {
    co_return page(ctx, done.error().status, "Choose a new password",
                   reset_form(params[0], failure_text(done.error())));
  }
  co_return page(ctx, 200, "Password changed",
                 "<p>Your password is changed and every device was signed out. Sign in to Orvane "
                 "TV with the new password.</p>");
}

}  // namespace

// GET and POST share each path because the forms post back to where they were shown. The handlers
// read `:token` as params[0], and send_account_link builds the same paths for its mails.
void add_auth_pages(Router& router) {
  using http::verb;
  router.add(verb::get, "/auth/confirm-verification/:token", verification_form);
  router.add(verb::post, "/auth/confirm-verification/:token", verification_submit);
  router.add(verb::get, "/auth/confirm-password-reset/:token", reset_form_page);
  router.add(verb::post, "/auth/confirm-password-reset/:token", reset_submit);
}

}  // namespace orvane::backend
