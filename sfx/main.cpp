// Entry point of the self-extractor: everything else is the application
// object's.
#include <windows.h>

#include "sfx/frontend/tarn_sfx_app.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow) {
  GetTarnSfxApp().RunApplication(hInstance, lpCmdLine, nCmdShow);
  return 0;
}
