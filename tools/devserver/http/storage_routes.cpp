// The object storage side of pre-signed uploads. It answers the way S3 does
// (XML error documents), since that is what the agent meets in production.
#include "http_exchange.hpp"

#include "state/crypto.hpp"
#include "http/http_util.hpp"
#include "state/object_storage.hpp"
#include "state/presign.hpp"
#include "http/routes.hpp"
#include "server_clock.hpp"
#include "server_log.hpp"

namespace quorvel::devserver {
namespace {

bool safe_key(const std::string& key) {
  return !key.empty() && key.front() != '/' && key.find("..") == std::string::npos &&
         key.find('\\') == std::string::npos;
}

void put_object(Context& ctx, const Request& req, Response& res) {
  const std::string key = req.match(1);
  if (!safe_key(key)) {
    return send_storage_error(res, 400, "InvalidURI", "The object key is not valid.");
  }

  UploadGrant grant;
  switch (ctx.presigner.verify(key, req.params(), now_ms() / 1000, grant)) {
    case GrantCheck::Missing:
      return send_storage_error(res, 403, "AccessDenied",
                           "Query-string authentication requires the expiry, size, screenshot "
                           "and signature parameters.");
    case GrantCheck::BadSignature:
      return send_storage_error(res, 403, "SignatureDoesNotMatch",
                           "The request signature we calculated does not match the signature "
                           "you provided.");
    case GrantCheck::Expired:
      return send_storage_error(res, 403, "AccessDenied", "Request has expired");
    case GrantCheck::Valid:
      break;
  }
  // The content type and the screenshot header are part of what was signed.
  if (req.header("Content-Type") != grant.content_type) {
    return send_storage_error(
        res, 403, "SignatureDoesNotMatch",
        "The Content-Type header does not match the signed upload (" + grant.content_type + ").");
  }
  if (req.header("x-amz-meta-screenshot-id") != grant.screenshot_id) {
    return send_storage_error(res, 403, "SignatureDoesNotMatch",
                         "The x-amz-meta-screenshot-id header does not match the signed upload.");
  }
  if (static_cast<std::int64_t>(req.body().size()) != grant.size_bytes) {
    return send_storage_error(res, 400, "IncompleteBody",
                         "The body has " + std::to_string(req.body().size()) +
                             " bytes; the upload was signed for " +
                             std::to_string(grant.size_bytes) + ".");
  }
  auto stored = ctx.objects.put(key, req.body(), grant.content_type, now_ms());
  if (!stored) {
    log::error(logger(), "storing object {} failed: {}", key, stored.error().message);
    return send_storage_error(res, 500, "InternalError", "We encountered an internal error.");
  }
  res.set_status(200);
  res.set_header("ETag", "\"" + sha256_hex(req.body()).substr(0, 32) + "\"");
}

}  // namespace

void add_storage_routes(Router& router, Context& ctx) {
  router.put(R"(/storage/(.+))", [&ctx](const auto& req, auto& res) { put_object(ctx, req, res); });
}

}  // namespace quorvel::devserver
