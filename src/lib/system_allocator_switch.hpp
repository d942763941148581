#pragma once
// WebKit reads its allocator's switch from the environment the first time it
// allocates, and that happens in its libraries' own initialisers, before main
// runs. This small shared library sets the switch from its initialiser: the
// dynamic loader runs it before JavaScriptCore's and WebKit's, because the
// app names it after WebKit among its libraries. Nothing else goes here: it
// runs before the app's own code and before much of what it links is set up.
namespace quorvel::lib {
inline constexpr const char* kSystemAllocatorVariable = "Malloc";
}

extern "C" {

// Whether the switch was set by this process; false where the user set it.
__attribute__((visibility("default"))) bool quorvel_system_allocator_switch_is_ours();

}
