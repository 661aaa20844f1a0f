#include "app/run.h"
#include "shell/quit_signals.h"

namespace {

void block_before_any_thread(int, char**, char**) { dravik::block_quit_signals(); }

// The pre-initialisers run before those of the shared libraries, one of which (WebKit's
// allocator) already starts a thread: every thread must be born with the quit signals blocked,
// or a signal to the process could end it through that thread.
[[gnu::used, gnu::section(".preinit_array")]] void (*const block_at_load)(int, char**, char**) =
    block_before_any_thread;

}  // namespace

int main(int argc, char** argv) { dravik::run(argc, argv); }
