// The page behind `verificationUri`: the employee signs in with e-mail and
// password and confirms or declines the code the agent shows. Plain HTML form,
// no script, so any browser (and any test client) can use it.
#include "http_exchange.hpp"

#include "state/accounts.hpp"
#include "state/device_codes.hpp"
#include "http/routes.hpp"
#include "state/scenario.hpp"
#include "server_clock.hpp"
#include "server_log.hpp"
#include "state/store.hpp"

namespace quorvel::devserver {
namespace {

std::string escape_html(const std::string& text) {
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
        out.push_back(c);
    }
  }
  return out;
}

std::string page(const std::string& heading, const std::string& message_html,
                 const std::string& form_html) {
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\">"
         "<title>Quorvel sign-in</title><style>"
         "body{font-family:sans-serif;background:#f3f4f6;margin:0}"
         "main{max-width:26rem;margin:4rem auto;background:#fff;padding:2rem;border-radius:8px}"
         "label{display:block;margin:.8rem 0}input{display:block;width:100%;padding:.4rem;"
         "box-sizing:border-box}button{margin-right:.6rem;padding:.5rem 1.2rem}"
         ".code{font-family:monospace;letter-spacing:.15em}"
         "</style></head><body><main><h1>" +
         escape_html(heading) + "</h1>" + message_html + form_html + "</main></body></html>\n";
}

std::string form(const std::string& user_code, const std::string& email) {
  return "<form method=\"post\" action=\"/device\">"
         "<label>Code <input class=\"code\" name=\"user_code\" value=\"" +
         escape_html(user_code) +
         "\" required autocomplete=\"off\"></label>"
         "<label>E-mail <input type=\"email\" name=\"email\" value=\"" +
         escape_html(email) +
         "\" required autocomplete=\"username\"></label>"
         "<label>Password <input type=\"password\" name=\"password\" required "
         "autocomplete=\"current-password\"></label>"
         "<button type=\"submit\" name=\"decision\" value=\"approve\">Approve</button>"
         "<button type=\"submit\" name=\"decision\" value=\"decline\">Decline</button>"
         "</form>";
}

void answer(Response& res, int status, const std::string& html) {
  res.set_status(status);
  res.set_header("Cache-Control", "no-store");
  res.set_content(html, "text/html; charset=utf-8");
}

void show(const Request& req, Response& res) {
  const std::string code = req.param("user_code");
  answer(res, 200,
         page("Sign in to Quorvel",
              "<p>Check that the code below is the one the Quorvel app shows, then sign in to "
              "approve it.</p>",
              form(code, "")));
}

void decide(Context& ctx, const Request& req, Response& res) {
  const std::string code = req.param("user_code");
  const std::string email = req.param("email");
  const std::string password = req.param("password");
  const std::string choice = req.param("decision");
  if (choice != "approve" && choice != "decline") {
    return answer(
        res, 400,
        page("Sign in to Quorvel", "<p>Choose Approve or Decline.</p>", form(code, email)));
  }
  const bool suspended = ctx.scenario.get().suspended;
  struct Outcome {
    std::optional<User> user;
    DecisionResult result = DecisionResult::Unknown;
  };
  auto outcome = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<Outcome> {
    auto user = check_credentials(conn, email, password);
    if (!user) return Err{std::move(user).error()};
    Outcome o{*user, DecisionResult::Unknown};
    if (!o.user || suspended) return o;
    auto result = decide_user_code(
        conn, code, choice == "approve" ? Decision::Approve : Decision::Deny, o.user->id, now_ms());
    if (!result) return Err{std::move(result).error()};
    o.result = *result;
    return o;
  });
  if (!outcome) {
    log::error(logger(), "approval page failed: {}", outcome.error().message);
    return answer(res, 500, page("Something went wrong", "<p>Try again in a moment.</p>", ""));
  }
  if (!outcome->user) {
    return answer(res, 401,
                  page("Sign in to Quorvel",
                       "<p role=\"alert\">The e-mail address or the password is not correct.</p>",
                       form(code, email)));
  }
  if (suspended) {
    return answer(res, 403,
                  page("Account suspended",
                       "<p>This account is suspended. Ask your organisation's admin.</p>", ""));
  }
  switch (outcome->result) {
    case DecisionResult::Done:
      log::info(logger(), "user code {} {} by {}", code, choice == "approve" ? "approved" : "declined",
                    outcome->user->email);
      if (choice == "approve") {
        return answer(res, 200,
                      page("You are signed in",
                           "<p>Quorvel is now signed in as " + escape_html(outcome->user->email) +
                               ". You can close this page.</p>",
                           ""));
      }
      return answer(res, 200,
                    page("Sign-in declined",
                         "<p>The sign-in was declined. Quorvel stays signed out.</p>", ""));
    case DecisionResult::Unknown:
      return answer(res, 404,
                    page("Unknown code",
                         "<p role=\"alert\">This code is not known. Check it and try again.</p>",
                         form(code, email)));
    case DecisionResult::Expired:
      return answer(res, 410,
                    page("Code expired",
                         "<p>This code has expired. Start the sign-in again in Quorvel.</p>", ""));
    case DecisionResult::AlreadyDecided:
      return answer(res, 409,
                    page("Code already used",
                         "<p>This code has already been confirmed or "
                         "declined.</p>",
                         ""));
  }
}

}  // namespace

void add_approval_page(Router& router, Context& ctx) {
  router.get("/device", [](const auto& req, auto& res) { show(req, res); });
  router.post("/device", [&ctx](const auto& req, auto& res) { decide(ctx, req, res); });
}

}  // namespace quorvel::devserver
