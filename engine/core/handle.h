// Handle manager: the one allocator of typed int handles.
// Value: bit 31 clear, bits 26-30 type, bits 16-25 check value, bits 0-15 slot.
#pragma once
#include <cstdint>

enum HandleType {
  HTYPE_GRAPHIC = 1,
  HTYPE_SOFT_IMAGE = 2,
  HTYPE_SOUND = 3,
  HTYPE_SOFT_SOUND = 4,
  HTYPE_MUSIC = 5,
  HTYPE_MOVIE = 6,
  HTYPE_MASK = 7,
  HTYPE_FONT = 8,
  HTYPE_KEY_INPUT = 9,
  HTYPE_NETWORK = 10,
  HTYPE_LIGHT = 11,
  HTYPE_SHADER = 12,
  HTYPE_MODEL = 13,
  HTYPE_MODEL_BASE = 14,
  HTYPE_VERTEX_BUFFER = 15,
  HTYPE_INDEX_BUFFER = 16,
  HTYPE_FILE = 17,
  HTYPE_COUNT = 32,
};

constexpr int HANDLE_TYPE_MASK = 0x7C000000;
constexpr int HANDLE_CHECK_MASK = 0x03FF0000;
constexpr int HANDLE_SLOT_MASK = 0x0000FFFF;
constexpr int HANDLE_TYPE_SHIFT = 26;
constexpr int HANDLE_CHECK_SHIFT = 16;

struct HandleHeader;

struct HandleListNode {
  int handle;
  HandleHeader* record;
  HandleListNode* prev;
  HandleListNode* next;
};

// First fields of every handle record; the type's own fields follow.
struct HandleHeader {
  int check;
  int handle;
  int recordSize;
  int* lostFlag;
  int pendingLoads;
  int reserved;
  void* loadRequest;
  HandleListNode node;
};

using HandleInitFn = void (*)(HandleHeader* record);
using HandleTermFn = int (*)(HandleHeader* record);   // 1 keeps the record alive
using HandleKeepFn = int (*)(HandleHeader* record);   // non-zero: keep

int RegisterHandleType(int type, int recordSize, int maxCount, HandleInitFn init,
                       HandleTermFn term, const char* displayName);
int UnregisterHandleType(int type);
int CreateHandle(int type, int recreate);
int DeleteHandle(int handle);
int DeleteAllHandles(int type, HandleKeepFn keep);
HandleHeader* GetHandleRecord(int handle);
int ResizeHandleRecord(int handle, int newSize);
int IsHandleLoading(int handle);
int BeginHandleLoad(int handle, void* request);
int EndHandleLoad(int handle);
int SetHandleLostFlag(int handle, int* flag);

// Validity test against a type, as every Part checks its own handles:
// returns the record or null. With allowLoading 0 a handle still being
// filled by an asynchronous load counts as unusable.
HandleHeader* CheckHandle(int handle, int type, int allowLoading = 0);
template <class T>
T* CheckHandleAs(int handle, int type, int allowLoading = 0) {
  return reinterpret_cast<T*>(CheckHandle(handle, type, allowLoading));
}

// The failure line of a call given a handle it cannot use (deleted, of
// another type, still loading, or no handle at all); returns -1.
int LogUnusableHandle(int handle);

// For tests and subsystem end steps.
int GetHandleCount(int type);
HandleListNode* GetHandleListHead(int type);   // walk node.next until node.record == nullptr
