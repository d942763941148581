#include "lib/command_bridge.hpp"

#include <string>

#include "lib/command_message.hpp"
#include "util/log.hpp"

namespace quorvel::lib {
namespace {

// A reply waiting for its envelope; owns a reference to the reply and to the
// JavaScript context its value is made in.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string envelope;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

void return_envelope(const PendingReply& pending) {
  JSCValue* value = jsc_value_new_from_json(pending.context, pending.envelope.c_str());
  if (value == nullptr) {
    webkit_script_message_reply_return_error_message(pending.reply, "the command reply could not be read");
    return;
  }
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
}

gboolean return_on_main(gpointer data) {
  try {
    return_envelope(*static_cast<PendingReply*>(data));
  } catch (const std::exception& e) {
    log::error(log::shell(), "command reply failed: {}", e.what());
  }
  return G_SOURCE_REMOVE;
}

void free_pending(gpointer data) { delete static_cast<PendingReply*>(data); }

std::string shell_error(std::string text) { return commands::Reply::shell(std::move(text)).envelope().dump(); }

// The message's JSON text; empty when the value cannot be serialised.
std::string message_text(JSCValue* value) {
  char* json = jsc_value_to_json(value, 0);
  if (json == nullptr) return {};
  std::string text(json);
  g_free(json);
  return text;
}

}  // namespace

CommandBridge::CommandBridge(std::shared_ptr<const commands::CommandRegistry> registry, runtime::TaskGroup& tasks,
                             std::shared_ptr<EngineSlot> engine)
    : registry_(std::move(registry)),
      tasks_(tasks),
      engine_(std::move(engine)) {}

bool CommandBridge::attach(WebKitUserContentManager* manager) {
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kCommandHandlerName,
                                                                               nullptr)) {
    return false;
  }
  // Appended, not added: GCC 12 misreads operator+ here (-Warray-bounds).
  std::string signal = "script-message-with-reply-received::";
  signal.append(kCommandHandlerName);
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
  return true;
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer self) {
  try {
    static_cast<CommandBridge*>(self)->handle(value, reply);
  } catch (const std::exception& e) {
    log::error(log::shell(), "command request failed: {}", e.what());
    webkit_script_message_reply_return_error_message(reply, e.what());
  }
  return TRUE;
}

void CommandBridge::handle(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto pending = std::make_unique<PendingReply>(reply, jsc_value_get_context(value));
  auto call = read_command_message(message_text(value));
  if (!call) {
    pending->envelope = shell_error(call.error());
    return_envelope(*pending);
    return;
  }

  PendingReply* raw = pending.get();
  auto task = [registry = registry_, engine = engine_, call = std::move(call).value(), raw] {
    try {
      raw->envelope = registry->dispatch(call.cmd, call.args, engine->get()).envelope().dump(
          -1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& e) {
      raw->envelope = shell_error(std::string("command ") + call.cmd + " failed: " + e.what());
    }
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, return_on_main, raw, free_pending);
  };
  if (tasks_.submit(std::move(task))) {
    pending.release();  // owned by the main-thread callback from here on
    return;
  }
  pending->envelope = shell_error("the agent is shutting down");
  return_envelope(*pending);
}

}  // namespace quorvel::lib
