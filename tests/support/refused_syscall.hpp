#pragma once
// Runs code where the kernel itself refuses some system calls, as a file
// system without locks or a process out of threads would: a forked child
// under a seccomp filter that answers those calls with one errno.
#include <functional>
#include <initializer_list>
#include <string>

namespace quorvel::test {

// Forks; in the child, makes every call of `syscalls` fail with `error`, runs
// `body` and hands back the text it returns. "no seccomp" when the filter
// could not be installed, "child died" when the child ended without a report.
std::string in_child_refusing(std::initializer_list<long> syscalls, int error,
                              const std::function<std::string()>& body);

}  // namespace quorvel::test
