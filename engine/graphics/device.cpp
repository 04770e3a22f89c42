// The device layer's choice between renderers. This platform has no
// Direct3D 9: the attempt is logged with the step that failed and the
// software renderer draws, paced by the platform's vertical-blank timing.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/graphics/graphics.h"
#include "platform/present.h"
#include "platform/system.h"

namespace {

struct DeviceObjectsRecord {
  PlatModule D3D9Module;
  int DisplayModeChanged;    // the software renderer changed the display mode
};
DeviceObjectsRecord DeviceObjects;

// The hardware attempt: nothing here provides Direct3D 9, so the first
// step reports which piece is missing.
int TryHardwareRenderer() {
  DeviceObjects.D3D9Module = PlatLoadModule("d3d9.dll");
  if (!DeviceObjects.D3D9Module) {
    LogWrite("d3d9.dll の読み込みに失敗しました\n");
    return -1;
  }
  LogWrite("IDirect3D9 オブジェクトを取得します.... ");
  LogWrite("Direct3DCreate9 APIのアドレス取得に失敗しました\n");
  PlatFreeModule(DeviceObjects.D3D9Module);
  DeviceObjects.D3D9Module = nullptr;
  return -1;
}

}  // namespace

int OpenGraphicsDevice() {
  // The vertical-blank object comes first: both renderers pace with it.
  LogWrite("DirectDraw オブジェクトの取得を行います....  ");
  if (PlatOpenVBlank(GetMainWindowHandle()) != 0) {
    LogWrite("オブジェクトの取得に失敗しました\n");
    RendererState.VBlankOpen = 0;
  } else {
    LogWrite("成功\n");
    LogWrite("引き続き初期化処理... ");
    LogWrite("初期化に成功しました\n");
    RendererState.VBlankOpen = 1;
  }
  RendererState.UseHardware = 0;
  if (!RendererState.ForceSoftware) TryHardwareRenderer();

  if (IsWindowedMode()) {
    MeasureRefreshInterval();
    return 0;
  }
  if (ChangeDisplayMode(ScreenSettings.Width, ScreenSettings.Height, ScreenSettings.ColorBits,
                        ScreenSettings.RefreshRate) != 0)
    return -1;
  DeviceObjects.DisplayModeChanged = 1;
  MeasureRefreshInterval();
  return 0;
}

int CloseGraphicsDevice() {
  if (DeviceObjects.DisplayModeChanged) {
    RestoreDesktopDisplayMode();
    DeviceObjects.DisplayModeChanged = 0;
  }
  if (DeviceObjects.D3D9Module) {
    PlatFreeModule(DeviceObjects.D3D9Module);
    DeviceObjects.D3D9Module = nullptr;
    LogWrite("Direct3D9 DLL の解放 1\n");
  }
  if (RendererState.VBlankOpen) {
    PlatCloseVBlank();
    RendererState.VBlankOpen = 0;
  }
  return 0;
}

// The software renderer's images live in ordinary memory and survive a
// lost display; only the device layer is closed and opened again.
void ReleaseGraphicsDevice() { CloseGraphicsDevice(); }

void RecoverGraphicsDevice() {
  OpenGraphicsDevice();
  if (RendererState.UseHardware) RestoreGraphicsContents();
}
