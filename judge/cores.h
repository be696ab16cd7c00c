// Claims on cores, shared by every judge on the machine: a core is held by
// whoever holds a named token for it, and judges of any user see the same
// tokens. On Linux the token is an abstract unix socket bound to the name
// "judge-core-N": no file, and the kernel frees it when its holder ends.
#pragma once

#include <string>
#include <vector>

// The token name of core `core` under `prefix` ("judge-core-" for judge).
std::string core_token(const std::string& prefix, int core);

// Takes the first of `cores` whose token under `prefix` nobody holds: sets
// `core` to it and returns the held token, or returns -1 (`core` -1) when
// every one is held. The token is released by release_core.
int claim_one_of(const std::vector<int>& cores, const std::string& prefix, int& core);
