// The emit function runs in a real JavaScript engine here: whatever the event
// name holds, the page must receive exactly that name and payload.
#include "lib/event_script.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "util/json.hpp"

namespace quorvel::lib {
namespace {

// Calls the emit function, as the shell does, against a stand-in page that
// records its calls; returns the calls as JSON text ([[name, payload], ...]).
std::string run_in_page(const std::string& name, const std::string& payload, bool page_ready = true) {
  JSCContext* ctx = jsc_context_new();
  const char* page = page_ready
                         ? "var calls = []; var window = { __quorvelEmit: (n, p) => { calls.push([n, p]); } };"
                         : "var calls = []; var window = {};";
  g_object_unref(jsc_context_evaluate(ctx, page, -1));
  JSCValue* fn = jsc_context_evaluate(
      ctx, ("new Function('name', 'payload', " + Json(std::string(kEmitFunctionBody)).dump() + ")").c_str(), -1);
  JSCValue* result = jsc_value_function_call(fn, G_TYPE_STRING, name.c_str(), G_TYPE_STRING, payload.c_str(),
                                             G_TYPE_NONE);
  g_object_unref(result);
  g_object_unref(fn);
  std::string error;
  if (JSCException* e = jsc_context_get_exception(ctx)) error = jsc_exception_get_message(e);
  JSCValue* calls = jsc_context_evaluate(ctx, "JSON.stringify(calls)", -1);
  char* text = jsc_value_to_string(calls);
  std::string out = error.empty() ? std::string(text) : "exception: " + error;
  g_free(text);
  g_object_unref(calls);
  g_object_unref(ctx);
  return out;
}

TEST(EventScriptTest, PageReceivesNameAndPayloadUnchanged) {
  const std::string payload = R"({"signedIn":false,"note":"a \"quoted\" </script> line\nbreak","n":[1,2.5,null]})";
  for (const std::string name : {"quorvel://tick", "quorvel://limit-warning", R"(evil", alert(1), ")",
                                 "back\\slash'quote\nnewline\u2028sep", "</script><script>x()</script>"}) {
    ASSERT_TRUE(event_payload_ok(name, payload)) << name;
    const Json expected = Json::array({Json::array({name, Json::parse(payload)})});
    EXPECT_EQ(Json::parse(run_in_page(name, payload)), expected) << name;
  }
}

TEST(EventScriptTest, PageWithoutListenerIsLeftAlone) { EXPECT_EQ(run_in_page("quorvel://tick", "{}", false), "[]"); }

TEST(EventScriptTest, PayloadThatIsNotOneJsonValueOrNotUtf8IsRefused) {
  for (const char* payload : {"", "{", "1); alert(1", "{} , alert(1)", "undefined", "{'a':1}", "\"\xff\""}) {
    EXPECT_FALSE(event_payload_ok("quorvel://tick", payload)) << payload;
  }
  EXPECT_FALSE(event_payload_ok("quorvel://\xfftick", "{}"));
}

}  // namespace
}  // namespace quorvel::lib
