// Shared helpers of the core tests: a scratch folder per test, the log as
// UTF-8 text, and the headless backend pinned for the whole binary.
#pragma once
#include <string>

std::string MakeScratchDir(const char* tag);   // fresh, empty
std::string ReadFileBytes(const std::string& path);
std::string Cp932ToUtf8(const std::string& cp932);
std::string Utf8ToCp932(const std::string& utf8);
// Puts the log into dir and loads the timer module so that writes land.
void UseLogFolder(const std::string& dir);
// The scheduling level of the calling thread in the system's own terms, and
// the level the worker pool's lowest priority (0) gives a thread.
int CurrentThreadLevel();
int LowestThreadLevel();
