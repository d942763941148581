#pragma once
// The page's commands: each request arrives on the main thread, runs as a
// task of its own, and its envelope goes back to the page from the main thread.
#include <webkit2/webkit2.h>

#include <memory>

#include "commands/command_registry.hpp"
#include "lib/engine_slot.hpp"
#include "runtime/task_group.hpp"

namespace quorvel::lib {

inline constexpr const char* kCommandHandlerName = "quorvel";

class CommandBridge {
 public:
  // `tasks` must outlive every request, i.e. be shut down before the bridge goes.
  CommandBridge(std::shared_ptr<const commands::CommandRegistry> registry, runtime::TaskGroup& tasks,
                std::shared_ptr<EngineSlot> engine);

  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // Registers window.webkit.messageHandlers.quorvel on `manager`.
  bool attach(WebKitUserContentManager* manager);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(JSCValue* value, WebKitScriptMessageReply* reply);

  std::shared_ptr<const commands::CommandRegistry> registry_;
  runtime::TaskGroup& tasks_;
  std::shared_ptr<EngineSlot> engine_;
};

}  // namespace quorvel::lib
