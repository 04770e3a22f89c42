// The in-memory input method (ime_store.cpp) as an IME table, for backends
// whose system offers none the engine can read.
#pragma once
#include "platform/services.h"

extern const PlatImeService kImeStoreService;
