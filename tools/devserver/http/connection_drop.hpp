#pragma once
namespace httplib {
struct Request;
}

namespace quorvel::devserver {

// Closes the connection `req` came in on without answering it, as a crashed
// server or a broken network would. Returns false when the socket was not found.
bool drop_connection(const httplib::Request& req);

}  // namespace quorvel::devserver
