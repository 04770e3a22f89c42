// Path helpers: lead-byte tests, absolute paths, splitting a path into folder
// and name. Every walk steps over whole double-byte characters because a
// second byte may equal '\' (0x5C).
#include <cstring>

#include "engine/core/engine.h"
#include "engine/file/charset.h"
#include "engine/file/path.h"
#include "engine/file/stream.h"
#include "platform/text.h"

namespace {

// Character traits for the two string kinds: how long the character at s is.
struct NarrowChars {
  using C = char;
  static int Width(const char* s) { return PathCharBytes(s); }
  static C Upper(C c) { return (c >= 'a' && c <= 'z') ? static_cast<C>(c - 'a' + 'A') : c; }
};
struct WideChars {
  using C = char16_t;
  static int Width(const char16_t* s) {
    return (s[0] >= 0xD800 && s[0] <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) ? 2 : 1;
  }
  static C Upper(C c) { return (c >= u'a' && c <= u'z') ? static_cast<C>(c - u'a' + u'A') : c; }
};

template <class C>
bool IsSep(C c) {
  return c == C('\\') || c == C('/');
}

// A bounded string under construction; overflow marks the whole result bad
// instead of truncating it into some other path.
template <class C>
struct PathBuilder {
  C buf[FILE_PATH_MAX];
  int len = 0;
  bool overflow = false;
  void Append(const C* s, int n) {
    if (len + n >= FILE_PATH_MAX) {
      overflow = true;
      return;
    }
    std::memcpy(buf + len, s, n * sizeof(C));
    len += n;
    buf[len] = 0;
  }
  void Put(C c) { Append(&c, 1); }
};

template <class T>
int Length(const typename T::C* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// ".." : cut back to the last separator (dropping it) unless a ':' comes
// after it, in which case stop just after the ':' so a drive stays.
template <class T>
void RemoveLastComponent(PathBuilder<typename T::C>& r) {
  using C = typename T::C;
  int lastSep = -1, lastColon = -1;
  for (int i = 0; i < r.len;) {
    if (IsSep(r.buf[i])) lastSep = i;
    if (r.buf[i] == C(':')) lastColon = i;
    i += T::Width(r.buf + i);
  }
  if (lastSep > lastColon) r.len = lastSep;
  else if (lastColon >= 0) r.len = lastColon + 1;
  r.buf[r.len] = 0;
}

template <class T>
int FullPath(const typename T::C* path, typename T::C* out, const typename T::C* base,
             bool upper) {
  using C = typename T::C;
  PathBuilder<C> r;
  int baseLen = Length<T>(base);
  if (!path) {
    r.Append(base, baseLen);
  } else {
    const C* p = path;
    if (IsSep(p[0]) && IsSep(p[1])) {
      r.Put(C('\\'));
      p += 2;
    } else if (IsSep(p[0])) {
      // The drive of the base; a base without one (a POSIX root) gives none.
      if (baseLen >= 2 && base[1] == C(':') && T::Width(base) == 1) r.Append(base, 2);
      p += 1;
    } else if (p[0] != 0 && T::Width(p) == 1 && p[1] == C(':')) {
      r.Append(p, 2);
      p += 2;
      if (IsSep(p[0])) ++p;
    } else {
      int n = baseLen;
      if (n > 0 && IsSep(base[n - 1])) {
        // Only a separator that is not the trail byte of a pair.
        int i = 0, lastStart = 0;
        while (i < n) {
          lastStart = i;
          i += T::Width(base + i);
        }
        if (lastStart == n - 1) --n;
      }
      r.Append(base, n);
    }
    while (*p) {
      const C* start = p;
      while (*p && !IsSep(*p)) p += T::Width(p);
      int n = static_cast<int>(p - start);
      if (*p) {   // followed by a separator
        ++p;
        if (n == 0 || (n == 1 && start[0] == C('.'))) continue;
        if (n == 2 && start[0] == C('.') && start[1] == C('.')) {
          RemoveLastComponent<T>(r);
          continue;
        }
      } else if (n == 0) {
        break;
      }
      r.Put(C('\\'));
      r.Append(start, n);
    }
  }
  if (r.overflow) {
    out[0] = 0;
    return -1;
  }
  for (int i = 0; i < r.len;) {
    int w = T::Width(r.buf + i);
    if (w == 1) {
      if (r.buf[i] == C('/')) r.buf[i] = C('\\');
      if (upper) r.buf[i] = T::Upper(r.buf[i]);
    }
    i += w;
  }
  std::memcpy(out, r.buf, (r.len + 1) * sizeof(C));
  return 0;
}

}  // namespace

int PathCharBytes(const char* s) { return PlatTextIsUtf8() ? 1 : CharBytes(s, 1); }

int ConvertFullPathEx(const char* path, char* out, const char* base, int upper) {
  char cwd[FILE_PATH_MAX];
  if (!base) {
    cwd[0] = 0;
    FileGetDir(cwd);
    cwd[FILE_PATH_MAX - 1] = 0;
    // No current directory (or one too long to hold): a relative path must
    // not turn into a rooted one.
    if (!cwd[0]) {
      if (out) out[0] = 0;
      return -1;
    }
    base = cwd;
  }
  return FullPath<NarrowChars>(path, out, base, upper != 0);
}

int ConvertFullPath(const char* path, char* out, const char* base) {
  return ConvertFullPathEx(path, out, base, 0);
}

int ConvertFullPathW(const char16_t* path, char16_t* out, const char16_t* base) {
  char16_t cwd[FILE_PATH_MAX];
  if (!base) {
    char narrow[FILE_PATH_MAX];
    narrow[0] = 0;
    FileGetDir(narrow);
    narrow[FILE_PATH_MAX - 1] = 0;
    if (!narrow[0] || MultiByteToWide(PlatTextEncoding(), narrow, cwd, FILE_PATH_MAX) <= 0) {
      if (out) out[0] = 0;
      return -1;
    }
    cwd[FILE_PATH_MAX - 1] = 0;
    base = cwd;
  }
  return FullPath<WideChars>(path, out, base, false);
}

int SplitPathName(const char* path, char* nameOut, char* dirOut) {
  if (nameOut) nameOut[0] = 0;
  if (dirOut) dirOut[0] = 0;
  if (!path) return -1;
  size_t len = std::strlen(path);
  if (len >= static_cast<size_t>(FILE_PATH_MAX)) return -1;
  int cut = -1;
  for (int i = 0; path[i];) {
    char c = path[i];
    if (c == '\\' || c == '/' || c == ':') cut = i;
    i += NarrowChars::Width(path + i);
  }
  if (nameOut) std::strcpy(nameOut, path + cut + 1);
  if (dirOut && cut > 0) {
    std::memcpy(dirOut, path, cut);
    dirOut[cut] = 0;
  }
  return 0;
}

int UpperCasePath(char* s, int charSet) {
  for (int i = 0; s[i];) {
    if (IsLeadByte(static_cast<unsigned char>(s[i]), charSet) && s[i + 1]) {
      i += 2;
      continue;
    }
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
    ++i;
  }
  return 0;
}
