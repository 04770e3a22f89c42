// The game as a user sees it on an X desktop (a private Xvfb, SDL's dummy
// sound), on the software renderer and on the GPU device (Mesa's llvmpipe):
// milliseconds from exec to the first presented frame, the share of one
// core the game takes while idling on the title at 60 frames per second,
// and how many of its threads carry a name, with the start's steps from the
// engine's own marks (QV_START_TRACE), which tell where the time goes even
// when the machine is busy. Then the presentation alone:
// CPU per presented 640 x 480 frame, the GL device's blit and swap against
// the streaming texture, in this process and in the X server. Three runs
// each; medians and the GL / software ratios with the load average.
//   bench_desktop [game-executable]   (default: the game built here)
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "qvlib.h"

namespace {

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir) {
  std::fflush(stdout);   // a child must not print our buffered lines again
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// A private X server on a free display. It does not reset when its last
// client leaves, as a desktop's server stays up with the desktop's own
// clients: otherwise each run's start would wait for the server to reset
// after the run before it was ended.
struct Xvfb {
  pid_t pid = -1;
  std::string display;
  bool Start() {
    for (int n = 200 + getpid() % 50; n < 300; ++n) {
      if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
      display = ":" + std::to_string(n);
      pid = Spawn({"/usr/bin/Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, "");
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      for (int i = 0; i < 200; ++i) {
        struct stat st;
        if (stat(socket.c_str(), &st) == 0) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        SleepMs(25);
      }
      Stop();
    }
    return false;
  }
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
};

// utime + stime of a process, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) {
      stime = std::atoll(field.c_str());
      break;
    }
  }
  return utime + stime;
}

double Median(std::vector<double> v);

// The engine's start marks (QV_START_TRACE): each step's milliseconds since
// the mark before it, the first since the spawn. Steps keep their order.
using PhaseTimes = std::vector<std::pair<std::string, double>>;
PhaseTimes ReadStartTrace(const std::string& path, int64_t spawnNs) {
  PhaseTimes steps;
  std::ifstream f(path);
  std::string name;
  long long ns = 0;
  int64_t previous = spawnNs;
  while (f >> name >> ns) {
    bool seen = false;
    for (const auto& s : steps) seen = seen || s.first == name;
    if (seen) continue;   // a second start's marks
    steps.emplace_back(name, (ns - previous) / 1e6);
    previous = ns;
  }
  return steps;
}

// Per step, the median over the runs.
void PrintPhaseMedians(const char* renderer, const std::vector<PhaseTimes>& runs) {
  if (runs.empty()) return;
  std::printf("%s start steps, median ms since the step before:", renderer);
  for (const auto& step : runs.front()) {
    std::vector<double> v;
    for (const PhaseTimes& run : runs)
      for (const auto& s : run)
        if (s.first == step.first) v.push_back(s.second);
    std::printf(" %s %.1f", step.first.c_str(), Median(v));
  }
  std::printf("\n");
}

// Threads, and those still carrying the process's own name.
void CountThreads(pid_t pid, const std::string& processName, int* total, int* unnamed, std::string* names) {
  *total = *unnamed = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(task.path() / "comm");
    std::string comm;
    std::getline(f, comm);
    ++*total;
    if (task.path().filename() == std::to_string(pid)) continue;   // the main thread is the process
    if (comm == processName) ++*unnamed;
    *names += comm + " ";
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

constexpr int kPresentFrames = 600;

// The child of the presentation run: a 640 x 480 window on the renderer
// QV_RENDERER names, one picture drawn, then only presentations, without
// waiting for the blank. Prints the process CPU per presented frame (µs).
int PresentChild() {
  unsetenv("LD_PRELOAD");
  PlatSetBackend(PLATFORM_SDL);
  SetLogOutputEnabled(0);
  ChangeWindowMode(1);
  SetWaitVSync(0);
  if (StartEngine() != 0) return 1;
  SelectDrawScreen(TARGET_BACK);
  ClearScreen(nullptr);
  DrawRect(20, 20, 620, 460, MakeColor(40, 120, 200), 1);
  for (int i = 0; i < 60; ++i) {   // the window is up and the driver warm
    PumpMessages();
    FlipScreen();
  }
  timespec a, b;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  for (int i = 0; i < kPresentFrames; ++i) {
    PumpMessages();
    FlipScreen();
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  const double us = ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / 1e3 / kPresentFrames;
  std::printf("%.1f\n", us);
  std::fflush(stdout);
  EndEngine();
  return 0;
}

// One presentation run: the child's CPU per frame, and the X server's.
bool MeasurePresent(const char* renderer, pid_t xserver, const std::string& scratch, double* ownUs,
                    double* serverUs) {
  const std::string out = scratch + "/present_" + renderer + ".txt";
  setenv("QV_RENDERER", renderer, 1);
  const long long x0 = CpuTicks(xserver);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(scratch.c_str()) != 0 || !freopen(out.c_str(), "w", stdout)) _exit(126);
    execl("/proc/self/exe", "bench_desktop", "--present-child", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  const long long x1 = CpuTicks(xserver);
  unsetenv("QV_RENDERER");
  std::ifstream f(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(f >> *ownUs)) return false;
  // The X server's ticks span the child's start too: an upper bound.
  *serverUs = 1e6 * (x1 - x0) / sysconf(_SC_CLK_TCK) / (kPresentFrames + 60);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--present-child") return PresentChild();
  std::string game = argc > 1 ? argv[1] : QV_GAME;
  if (access("/usr/bin/Xvfb", X_OK) != 0) {
    std::fprintf(stderr, "bench_desktop: needs Xvfb\n");
    return 1;
  }
  Xvfb x;
  if (!x.Start()) {
    std::fprintf(stderr, "bench_desktop: Xvfb did not start\n");
    return 1;
  }
  const std::string scratch = std::filesystem::temp_directory_path().string() + "/qv_desktop_bench_" +
                              std::to_string(getpid());
  std::filesystem::create_directories(scratch);
  setenv("DISPLAY", x.display.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
  setenv("QV_PLATFORM", "sdl", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  const std::string probe = scratch + "/first_present";
  setenv("QV_PROBE_FILE", probe.c_str(), 1);
  const std::string trace = scratch + "/start_trace";
  setenv("QV_START_TRACE", trace.c_str(), 1);
  const long hz = sysconf(_SC_CLK_TCK);
  const std::string processName = std::filesystem::path(game).filename().string().substr(0, 15);

  // One start that is not measured: the server finishes its own start, and
  // the game's files are in the page cache as on a desktop used before.
  {
    setenv("LD_PRELOAD", QV_PROBE, 1);
    std::filesystem::remove(probe);
    pid_t pid = Spawn({game}, QV_SOURCE_DIR);
    for (int i = 0; i < 1000; ++i) {   // up to 10 s
      std::ifstream f(probe);
      long long ns = 0;
      if (f >> ns) break;
      SleepMs(10);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }

  const char* renderers[] = {"software", "gl"};
  double titleMedian[2] = {0, 0}, frameMedian[2] = {0, 0};
  for (int r = 0; r < 2; ++r) {
    setenv("QV_RENDERER", renderers[r], 1);
    setenv("LD_PRELOAD", QV_PROBE, 1);
    std::vector<double> firstFrameMs, titleCpu;
    std::vector<PhaseTimes> phases;
    for (int run = 0; run < 3; ++run) {
      std::filesystem::remove(probe);
      std::filesystem::remove(trace);
      const int64_t start = NowNs();
      pid_t pid = Spawn({game}, QV_SOURCE_DIR);
      int64_t presented = 0;
      for (int i = 0; i < 1000 && !presented; ++i) {   // up to 10 s
        std::ifstream f(probe);
        long long ns = 0;
        if (f >> ns) presented = ns;
        else SleepMs(2);
      }
      // The title starts after the 4.7 s credit; measure 5 s of it.
      const int64_t titleAt = start + 6500000000LL;
      while (NowNs() < titleAt) SleepMs(50);
      long long before = CpuTicks(pid);
      const int64_t t0 = NowNs();
      SleepMs(5000);
      long long after = CpuTicks(pid);
      const double seconds = (NowNs() - t0) / 1e9;
      int threads = 0, unnamed = 0;
      std::string names;
      CountThreads(pid, processName, &threads, &unnamed, &names);
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      const double ms = presented ? (presented - start) / 1e6 : -1;
      const double cpu = 100.0 * (after - before) / hz / seconds;
      firstFrameMs.push_back(ms);
      titleCpu.push_back(cpu);
      std::printf("%s run %d: first frame %.0f ms, title CPU %.1f %% of a core, %d threads (%d unnamed): %s\n",
                  renderers[r], run + 1, ms, cpu, threads, unnamed, names.c_str());
      phases.push_back(ReadStartTrace(trace, start));
      std::printf("%s run %d steps (ms):", renderers[r], run + 1);
      for (const auto& step : phases.back()) std::printf(" %s %.1f", step.first.c_str(), step.second);
      std::printf("\n");
    }
    PrintPhaseMedians(renderers[r], phases);
    frameMedian[r] = Median(firstFrameMs);
    titleMedian[r] = Median(titleCpu);
    std::printf("%s median: first frame %.0f ms, title CPU %.1f %% of a core\n", renderers[r],
                frameMedian[r], titleMedian[r]);
  }
  unsetenv("LD_PRELOAD");
  unsetenv("QV_RENDERER");
  unsetenv("QV_START_TRACE");

  double ownMedian[2] = {0, 0}, serverMedian[2] = {0, 0};
  for (int r = 0; r < 2; ++r) {
    std::vector<double> own, server;
    for (int run = 0; run < 3; ++run) {
      double o = 0, s = 0;
      if (!MeasurePresent(renderers[r], x.pid, scratch, &o, &s)) {
        std::printf("%s presentation run %d failed\n", renderers[r], run + 1);
        continue;
      }
      own.push_back(o);
      server.push_back(s);
      std::printf("%s presentation run %d: %.1f us CPU per 640x480 frame, X server %.1f us\n",
                  renderers[r], run + 1, o, s);
    }
    if (own.empty()) continue;
    ownMedian[r] = Median(own);
    serverMedian[r] = Median(server);
  }
  x.Stop();
  std::filesystem::remove_all(scratch);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("presentation per 640x480 frame: software %.1f us (X server %.1f), gl %.1f us (X server %.1f), "
              "gl / software %.2f\n",
              ownMedian[0], serverMedian[0], ownMedian[1], serverMedian[1],
              ownMedian[0] > 0 ? ownMedian[1] / ownMedian[0] : 0.0);
  std::printf("title CPU: software %.1f %%, gl %.1f %% of a core, gl / software %.2f; first frame software "
              "%.0f ms, gl %.0f ms (load average %.2f %.2f %.2f)\n",
              titleMedian[0], titleMedian[1], titleMedian[0] > 0 ? titleMedian[1] / titleMedian[0] : 0.0,
              frameMedian[0], frameMedian[1], load[0], load[1], load[2]);
  return 0;
}
