// The GL device's table and its test hooks (platform/gl/ only).
#pragma once
#include "platform/gpu.h"

const GpuDeviceService* GlDevice();
void GlMarkDeviceLost();
void GlSetForcedMaxTextureSize(int size);
void GlHideCompressedFormats(int hide);
void GlFailNextCreate(const char* reason);
