/*
 * Runs the built game on a script and reads back what it produced. RunGame writes the script into
 * a fresh scratch folder, starts the game with environment variables that point it at that script,
 * the frame folder and the audio capture, and stores its exit code. GameRun then reads the PNG
 * dumps and the WAV capture back from that folder. Script, ScriptToPlay and Player build the
 * script as "frame event" lines, and Player keeps its cursor state so that each tap lands on the
 * frame the game accepts it. GlDeviceAvailable tests, inside the test process, whether a GL device
 * can be created.
 */
#include "harness.h"

#include <png.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <process.h>
#else
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/graphics/shader_archive.h"
#include "game.h"
#include "platform/backend.h"
#include "platform/gpu.h"
#include "platform/headless/headless.h"
#include "qvlib.h"

// Uses libpng's simplified API. Any failure returns false, and callers see a Frame whose width is
// 0 (ok() is false).
bool ReadPng(const std::string& path, Frame* frame) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  frame->width = int(image.width);
  frame->height = int(image.height);
  // The size is taken after the format is set to RGB, so the buffer holds width * height * 3
  // bytes, the layout Frame::at indexes.
  frame->rgb.resize(PNG_IMAGE_SIZE(image));
  // Height is already set at this point, so width is cleared to keep ok() false.
  if (!png_image_finish_read(&image, nullptr, frame->rgb.data(), 0, nullptr)) {
    frame->width = 0;
    return false;
  }
  return true;
}

// Inclusive per channel: with tol 8, channels 200 and 208 still match.
bool Near(Rgb a, Rgb b, int tol) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// If popen fails, the result is empty.
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A missing or broken dump gives a default Frame, so callers check ok() before reading pixels.
Frame GameRun::Dump(const std::string& name) const {
  Frame f;
  ReadPng(dir + "/" + name + ".png", &f);
  return f;
}

bool GameRun::HasFrame(const std::string& name) const {
  struct stat st;
  return stat((dir + "/" + name + ".png").c_str(), &st) == 0;
}

std::vector<int16_t> GameRun::Audio() const {
  std::ifstream in(dir + "/audio.wav", std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Returns an empty vector when there is no file or no "data" chunk.
  std::vector<int16_t> samples;
  // Walk the RIFF chunks to "data".
  size_t pos = 12;
  // The first 12 bytes are the RIFF header. Each chunk has an 8-byte header (id, then size), and
  // odd-sized chunks carry one pad byte.
  while (pos + 8 <= data.size()) {
    uint32_t size;
    std::memcpy(&size, &data[pos + 4], 4);
    if (data.compare(pos, 4, "data") == 0) {
      // The sample count is capped by the bytes actually present. For example, a declared size of
      // 10 with only 7 bytes left gives 3 samples.
      const size_t n = std::min<size_t>(size, data.size() - pos - 8) / 2;
      samples.resize(n);
      std::memcpy(samples.data(), &data[pos + 8], n * 2);
      break;
    }
    pos += 8 + size + (size & 1);
  }
  return samples;
}

GameRun RunGame(const std::string& name, const std::string& script, RunOptions options) {
  GameRun run;
  run.scratch = std::make_shared<qvtest::ScratchFolder>("quadrix_e2e_" + name);
  // If the scratch folder fails, dir stays empty and exitCode stays -1.
  if (!run.scratch->ok()) return run;
  run.dir = run.scratch->str();
  const std::string scriptPath = run.dir + "/input.script";
  std::ofstream(scriptPath) << script;

  // What the game's environment differs in; an empty value removes the variable.
  const std::vector<std::pair<const char*, std::string>> env = {
      {"QV_PLATFORM", "headless"},
      {"QV_INPUT_SCRIPT", scriptPath},
      {"QV_FRAME_DIR", run.dir},
      {"QV_MAX_FRAMES", std::to_string(options.maxFrames)},
      {"QV_GL", options.gpu ? "1" : ""},
      {"LIBGL_ALWAYS_SOFTWARE", options.gpu ? "1" : ""},
      {"QV_FRAME_EVERY", options.frameEvery > 0 ? std::to_string(options.frameEvery) : ""},
      {"QV_AUDIO_CAPTURE", options.audio ? run.dir + "/audio.wav" : ""},
      {"QV_LOG", ""},
      {"QV_MAX_SECONDS", ""},
  };
  // The working directory decides where the game finds media/.
  const std::string cwd = options.cwd.empty() ? QV_SOURCE_DIR : options.cwd;
#ifdef _WIN32
  // No fork here: the game inherits this process's environment and folder,
  // which are set for the start and put back after it.
  std::vector<std::pair<const char*, std::string>> saved;
  // Each old value is saved so it can be restored. An empty value passed to _putenv_s removes the
  // variable.
  for (const auto& [name, value] : env) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? old : "");
    _putenv_s(name, value.c_str());
  }
  char oldCwd[4096];
  const bool haveCwd = _getcwd(oldCwd, sizeof oldCwd) != nullptr;
  if (_chdir(cwd.c_str()) == 0) {
    const intptr_t code = _spawnl(_P_WAIT, QV_GAME_BIN, QV_GAME_BIN, static_cast<char*>(nullptr));
    // Exit codes the harness makes up itself: 120 means a folder change failed, 121 means the
    // start failed, 122 means the screen mode was refused, and 128 plus a signal number means the
    // child was killed.
    run.exitCode = code < 0 ? 121 : int(code);
  } else {
    run.exitCode = 120;
  }
  if (haveCwd && _chdir(oldCwd) != 0) run.exitCode = 120;
  for (const auto& [name, value] : saved) _putenv_s(name, value.c_str());
#else
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);   // never outlive a test killed on timeout
    if (chdir(cwd.c_str()) != 0) _exit(120);
    for (const auto& [name, value] : env) {
      if (value.empty())
        unsetenv(name);
      else
        setenv(name, value.c_str(), 1);
    }
    // No exec on this path. The forked child sets the requested mode first and then calls the
    // game's code directly.
    if (options.screenBits) {
      // What the game's entry point does, after the mode the run asks for.
      PlatSetBackend(PLATFORM_HEADLESS);
      HeadlessLoadScript(nullptr);
      if (SetScreenMode(640, 480, options.screenBits, 60) != 0) _exit(122);
      EnterDataFolder("quadrix", "media");
      _exit(RunQuadrix());
    }
    // execl returns only when it fails.
    execl(QV_GAME_BIN, QV_GAME_BIN, static_cast<char*>(nullptr));
    _exit(121);
  }
  int status = 0;
  // If fork or waitpid fails, exitCode keeps its -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
  return run;
}

void Script::Add(int frame, const std::string& what) {
  text += std::to_string(frame) + " " + what + "\n";
}

// For example, Tap(338, {"Z"}) writes "down Z" at 338 and "up Z" at 339, and returns 340.
int Script::Tap(int frame, std::initializer_list<const char*> keys) {
  for (const char* k : keys) Down(frame, k);
  for (const char* k : keys) Up(frame + 1, k);
  // The guard counts the release frame and accepts input on the next one.
  return frame + 2;
}

int ScriptToPlay(Script* s) {
  s->Down(kTitleStart, "Z");
  s->Up(kTitleStart + 20, "Z");   // released during the wipe, before play reads it
  return kPlayStart;
}

// Moves diagonally with both keys in one tap. From (6,6) to (3,5): LEFT+UP, then LEFT, then LEFT,
// then Z, for 4 taps and 8 frames.
void Player::Place(int x, int y) {
  while (cx != x || cy != y) {
    const char* h = x < cx ? "LEFT" : x > cx ? "RIGHT" : nullptr;
    const char* v = y < cy ? "UP" : y > cy ? "DOWN" : nullptr;
    if (h && v)
      frame = s->Tap(frame, {h, v});
    else
      frame = s->Tap(frame, {h ? h : v});
    cx += x < cx ? -1 : x > cx ? 1 : 0;
    cy += y < cy ? -1 : y > cy ? 1 : 0;
  }
  frame = s->Tap(frame, {"Z"});
  // The game re-centres the cursor after a placement, so the model here does the same.
  cx = cy = 6;
  lineCursor = 6;
}

void Player::SwitchMode() { frame = s->Tap(frame, {"X"}); }

void Player::Exchange(int a, int b, bool rows) {
  const char* less = rows ? "UP" : "LEFT";
  const char* more = rows ? "DOWN" : "RIGHT";
  for (int target : {a, b}) {
    while (lineCursor != target) {
      frame = s->Tap(frame, {target < lineCursor ? less : more});
      lineCursor += target < lineCursor ? -1 : 1;
    }
    frame = s->Tap(frame, {"Z"});
  }
  cx = cy = lineCursor = 6;
}

// Changes this process's environment and leaves LIBGL_ALWAYS_SOFTWARE set. Returns true only if
// selection returns 1 and a 16x16 windowed device is created; that device is released at once.
bool GlDeviceAvailable() {
  PlatSetBackend(PLATFORM_HEADLESS);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("QV_RENDERER", "gl", 1);
  const char* reason = nullptr;
  bool ok = false;
  if (PlatGpuSelect(&reason) == 1) {
    GpuPresentParams pp{};
    pp.backBufferWidth = pp.backBufferHeight = 16;
    pp.backBufferFormat = GPU_FMT_X8R8G8B8;
    pp.windowed = 1;
    pp.readShaderSource = ReadBuiltinShaderSource;
    const char* failed = "";
    ok = PlatGpu().createDevice(&pp, &failed) == 0;
    if (ok) PlatGpu().releaseDevice();
  }
  unsetenv("QV_RENDERER");
  return ok;
}
