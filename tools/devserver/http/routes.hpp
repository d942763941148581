#pragma once
// Each area of the API registers its own handlers.
#include "http/context.hpp"
#include "http/router.hpp"

namespace quorvel::devserver {

void add_auth_routes(Router& router, Context& ctx);         // login, register, refresh, logout, me
void add_device_link_routes(Router& router, Context& ctx);  // authorize, token polling
void add_approval_page(Router& router, Context& ctx);       // the browser page for user codes
void add_config_routes(Router& router, Context& ctx);       // policy and acknowledgement
void add_start_check_route(Router& router, Context& ctx);
void add_project_routes(Router& router, Context& ctx);
void add_telemetry_routes(Router& router, Context& ctx);  // presigned URLs, intervals
void add_storage_routes(Router& router, Context& ctx);    // the PUT behind upload URLs
void add_note_routes(Router& router, Context& ctx);
void add_heartbeat_route(Router& router, Context& ctx);
void add_update_routes(Router& router, Context& ctx);  // releases and their downloads
void add_admin_routes(Router& router, Context& ctx);   // only with --admin

}  // namespace quorvel::devserver
