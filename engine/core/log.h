// The engine log: "Log.txt" in code page 932 with CR LF line ends, each line
// prefixed by the milliseconds since the log started and the indent tabs.
#pragma once
#include <cstdarg>
#include <string>

int StartLog();
int LogWrite(const char* text);                        // always -1
int LogFormat(const char* format, ...)                 // always -1; appends "\n"
    __attribute__((format(printf, 1, 2)));
int LogFormatV(const char* format, va_list args);
int LogWriteWide(const char16_t* text);
int LogIndentIn();
int LogIndentOut();

// Folder of "Log.txt" (CP932; empty: the engine fills in the current folder
// at start). The enable switch is the public SetLogOutputEnabled.
int SetLogFolder(const char* folder);
const char* GetLogFolder();
int GetLogIndent();
// Whether a line written now lands anywhere (the file or stderr).
bool LogIsWritten();

// The last line written (also while the log is off or not started yet),
// in UTF-8 without its time stamp, indent or line end: what
// GetLastFailureText answers. The end sequence holds it so that its own
// lines do not bury the reason a start failed.
std::string LastLogLineUtf8();
void HoldLastLogLine(int hold);   // 1 holds, 0 releases (nested)
void ForgetLastLogLine();

// A public call made before StartEngine (or after EndEngine) or while its
// subsystem is not running: logs so, naming the call, and returns -1.
int LogNotStarted(const char* call);
