// The event script runs in a real JavaScript engine here: whatever the event
// name holds, the page must receive exactly that name and payload.
#include "lib/event_script.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "util/json.hpp"

namespace quorvel::lib {
namespace {

// Runs `script` against a stand-in page that records its calls; returns the
// calls as JSON text ([[name, payload], ...]).
std::string run_in_page(const std::string& script, bool page_ready = true) {
  JSCContext* ctx = jsc_context_new();
  const char* page = page_ready
                         ? "var calls = []; var window = { __quorvelEmit: (n, p) => { calls.push([n, p]); } };"
                         : "var calls = []; var window = {};";
  g_object_unref(jsc_context_evaluate(ctx, page, -1));
  JSCValue* result = jsc_context_evaluate(ctx, script.c_str(), static_cast<gssize>(script.size()));
  g_object_unref(result);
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
    auto script = event_script(name, payload);
    ASSERT_TRUE(script) << name;
    const Json expected = Json::array({Json::array({name, Json::parse(payload)})});
    EXPECT_EQ(Json::parse(run_in_page(*script)), expected) << *script;
  }
}

TEST(EventScriptTest, PageWithoutListenerIsLeftAlone) {
  auto script = event_script("quorvel://tick", "{}");
  ASSERT_TRUE(script);
  EXPECT_EQ(run_in_page(*script, /*page_ready=*/false), "[]");
}

TEST(EventScriptTest, PayloadThatIsNotOneJsonValueIsRefused) {
  for (const char* payload : {"", "{", "1); alert(1", "{} , alert(1)", "undefined", "{'a':1}"}) {
    EXPECT_FALSE(event_script("quorvel://tick", payload)) << payload;
  }
}

}  // namespace
}  // namespace quorvel::lib
