// Start-up timing marks for the desktop benchmark: when QV_START_TRACE names
// a file, the first pass of each mark appends "<name> <monotonic ns>" to it
// (marks inside the frame loop note only the first frame). Without the
// variable a mark costs one test of a flag.
#pragma once

void NoteStartPhase(const char* name);
