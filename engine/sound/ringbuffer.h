// A growable byte ring: writes reserve room by growing half again; reads
// take (or peek at) the oldest bytes.
#pragma once

struct RingBuffer {
  unsigned char* data;
  int readOffset;
  int writeOffset;
  int length;      // bytes held
  int capacity;
};

int RingBufferWrite(RingBuffer* ring, const void* data, int n);
int RingBufferRead(RingBuffer* ring, void* dest, int n, int peek);
int RingBufferReserve(RingBuffer* ring, int n);
int RingBufferLength(const RingBuffer* ring);
void RingBufferClear(RingBuffer* ring);
