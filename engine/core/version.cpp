// The engine's version text, reported in the log's start sequence.
#include "qvlib.h"

extern "C" const char* GetQvLibVersion(void) { return "QvLib 0.2.0"; }
