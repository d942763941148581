#include "server.hpp"

#include <httplib.h>

#include <chrono>
#include <thread>

#include "http/context.hpp"
#include "state/faults.hpp"
#include "state/object_storage.hpp"
#include "state/presign.hpp"
#include "state/request_journal.hpp"
#include "http/router.hpp"
#include "http/routes.hpp"
#include "state/scenario.hpp"
#include "state/seed.hpp"
#include "server_log.hpp"
#include "state/store.hpp"
#include "http/tls.hpp"

namespace quorvel::devserver {
namespace {

constexpr const char* kHost = "127.0.0.1";
// Screenshots are at most 20 MiB; anything much larger is not ours.
constexpr std::size_t kMaxBody = 32 * 1024 * 1024;

Result<std::unique_ptr<httplib::Server>, std::string> make_listener(const Options& options) {
  if (!options.tls) return std::make_unique<httplib::Server>();
  auto identity = make_self_signed_identity();
  if (!identity) return Err{identity.error()};
  const auto pem = options.data_dir / "tls-cert.pem";
  if (auto written = write_certificate_pem(*identity, pem); !written) return Err{written.error()};
  // The server takes its own references to the certificate and the key.
  auto server = std::make_unique<httplib::SSLServer>(identity->cert.get(), identity->key.get());
  if (!server->is_valid())
    return Err{std::string("cannot set up TLS with the generated certificate")};
  log::info(logger(), "TLS certificate for 127.0.0.1 and localhost written to {}", pem.string());
  return std::unique_ptr<httplib::Server>(std::move(server));
}

void register_routes(Router& router, Context& ctx, bool admin) {
  add_auth_routes(router, ctx);
  add_device_link_routes(router, ctx);
  add_approval_page(router, ctx);
  add_config_routes(router, ctx);
  add_start_check_route(router, ctx);
  add_project_routes(router, ctx);
  add_telemetry_routes(router, ctx);
  add_storage_routes(router, ctx);
  add_note_routes(router, ctx);
  add_heartbeat_route(router, ctx);
  add_update_routes(router, ctx);
  if (admin) add_admin_routes(router, ctx);
  router.add_fallback();
}

}  // namespace

DevServer::~DevServer() = default;

Result<std::unique_ptr<DevServer>, std::string> DevServer::create(const Options& options) {
  std::unique_ptr<DevServer> s(new DevServer());
  auto store = Store::open(options.data_dir);
  if (!store)
    return Err{"cannot open the database in " + options.data_dir.string() + ": " +
               store.error().message};
  s->store_ = std::move(store).value();
  if (options.seed) {
    auto seeded = s->store_->with([&](db::Connection& conn) {
      return seed_demo(conn, options.demo_email, options.demo_password);
    });
    if (!seeded) return Err{"cannot seed the demo data: " + seeded.error().message};
    log::info(logger(), "demo data ready; sign in as {} with password {}", options.demo_email,
                  options.demo_password);
  }

  auto listener = make_listener(options);
  if (!listener) return Err{listener.error()};
  s->http_ = std::move(listener).value();
  s->http_->set_payload_max_length(kMaxBody);
  s->http_->set_keep_alive_timeout(2);
  // httplib writes the headers and the body of an answer apart: with Nagle's
  // algorithm the body then waits for the client's delayed ACK, 40 ms on
  // every answer after the first on a kept connection.
  s->http_->set_tcp_nodelay(true);
  s->http_->set_read_timeout(10);
  s->http_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // The path only: upload URLs carry their signature in the query.
    log::info(logger(), "{} {} -> {}", req.method, req.path, res.status);
  });

  int port = options.port;
  if (port == 0) {
    port = s->http_->bind_to_any_port(kHost);
  } else if (!s->http_->bind_to_port(kHost, port)) {
    port = -1;
  }
  if (port <= 0)
    return Err{"cannot listen on " + std::string(kHost) + ":" + std::to_string(options.port)};
  s->url_ =
      std::string(options.tls ? "https" : "http") + "://" + kHost + ":" + std::to_string(port);

  s->scenario_ = std::make_unique<ScenarioHolder>();
  s->faults_ = std::make_unique<Faults>();
  s->journal_ = std::make_unique<RequestJournal>();
  s->presigner_ = std::make_unique<Presigner>();
  s->objects_ = std::make_unique<ObjectStorage>(*s->store_);
  s->ctx_ = std::make_unique<Context>(Context{*s->store_, *s->scenario_, *s->faults_, *s->journal_,
                                              *s->presigner_, *s->objects_, s->url_});
  s->router_ = std::make_unique<Router>(*s->http_, *s->faults_, *s->journal_);
  register_routes(*s->router_, *s->ctx_, options.admin);
  return s;
}

bool DevServer::run() {
  {
    std::lock_guard lock(run_mutex_);
    if (stop_requested_) return true;
    run_started_ = true;
  }
  const bool served = http_->listen_after_bind();
  run_returned_ = true;
  return served;
}

void DevServer::stop() {
  // Delayed answers end early so the workers can be joined quickly.
  faults_->stop();
  {
    std::lock_guard lock(run_mutex_);
    stop_requested_ = true;
    if (!run_started_) return;  // run() sees the request and never listens
  }
  // httplib ignores stop() until its accept loop is running, and run() may be
  // just short of it: wait for the loop to start (or to have ended) first.
  while (!http_->is_running() && !run_returned_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  http_->stop();
}

}  // namespace quorvel::devserver
